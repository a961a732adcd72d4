#pragma once

#include "Filters.h"

#include <cstdint>
#include <vector>

// Stereo feedback delay with a glided, interpolated read, filtered feedback and a
// ping-pong mode; the echo is added to the full-level signal.
class DelayStage
{
public:
    void prepare (double newSampleRate);
    void process (float* left, float* right, int numSamples);

    double sampleRate = 48000.0;
    double smoothedDelay = -1.0;
    bool on = true;
    float timeMs = 350.0f;
    float feedback = 0.3f;
    float toneHz = 5000.0f;
    float lowCutHz = 150.0f;
    float mix = 0.0f;
    bool pingPong = true;
    bool coefficientsDirty = true;
};
