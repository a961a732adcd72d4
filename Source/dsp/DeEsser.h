#pragma once

#include "Filters.h"

// Stereo-linked dynamic bell: a high-passed copy of the voice drives a peak envelope,
// and the excess over the threshold, scaled by the amount, deepens one bell cut at
// 1.25 times the detection frequency (at most 15 dB). No band split and no latency:
// with no sibilance the signal bypasses the bells untouched.
class DeEsserStage
{
public:
    enum SectionIndex
    {
        detectorLeft = 0,
        detectorRight,
        bellLeft,
        bellRight
    };

    void prepare (double newSampleRate);
    void process (float* left, float* right, int numSamples);

    double sampleRate = 48000.0;
    bool on = true;
    float frequencyHz = 7000.0f;
    float thresholdDb = -30.0f;
    float amount01 = 0.5f;
    float envelope = 0.0f;
    float reductionDb = 0.0f;
    float appliedDb = 0.0f;
    bool coefficientsDirty = true;
    Biquad sections[4];

private:
    // Samples since the last bell redesign point, 0 ... 15. It runs on across blocks,
    // so the redesign points do not depend on how the host cuts the stream.
    int redesignPhase = 0;

    // Envelope one-poles for the rate they were computed at.
    double coefficientRate = 0.0;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
};
