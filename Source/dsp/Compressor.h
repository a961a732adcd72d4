#pragma once

#include "Filters.h"

// Feed-forward, stereo-linked peak compressor with a quadratic soft knee, gain
// smoothing in dB, make-up gain and a parallel mix. Publishes its gain change.
class CompressorStage
{
public:
    void prepare (double newSampleRate);
    void process (float* left, float* right, int numSamples);

    double sampleRate = 48000.0;
    bool on = true;
    float thresholdDb = -18.0f;
    float ratio = 3.0f;
    float attackMs = 8.0f;
    float releaseMs = 120.0f;
    float kneeDb = 6.0f;
    float makeupDb = 0.0f;
    float mix = 1.0f;
    float gainDb = 0.0f;
    float gainChangeDb = 0.0f;
};
