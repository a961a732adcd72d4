#pragma once

#include "Filters.h"

#include <cstdint>
#include <vector>

// Stereo comb/all-pass reverberator with pre-delay, diffusion, tail filters and width;
// the tail is added to the full-level signal.
class ReverbStage
{
public:
    void prepare (double newSampleRate);
    void process (float* left, float* right, int numSamples);

    double sampleRate = 48000.0;
    bool on = true;
    float size = 0.55f;
    float damping = 0.5f;
    float preDelayMs = 20.0f;
    float width = 1.0f;
    float lowCutHz = 200.0f;
    float highCutHz = 10000.0f;
    float mix = 0.0f;
    bool coefficientsDirty = true;
};
