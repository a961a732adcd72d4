#pragma once

#include "Filters.h"

// Stereo-linked dynamic bell: a high-passed copy drives a peak envelope, and the
// excess over the threshold deepens a bell cut above the detection frequency.
class DeEsserStage
{
public:
    void prepare (double newSampleRate);
    void process (float* left, float* right, int numSamples);

    double sampleRate = 48000.0;
    bool on = true;
    float frequencyHz = 7000.0f;
    float thresholdDb = -30.0f;
    float amount = 0.5f;
    float envelope = 0.0f;
    float reductionDb = 0.0f;
    float appliedDb = 0.0f;
    bool coefficientsDirty = true;
    Biquad sections[4];
};
