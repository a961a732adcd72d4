#pragma once

#include "Filters.h"

#include <vector>

// Up to four delayed, slowly wobbled, low-passed and panned copies of the mono sum,
// plus an octave-up copy, added to both channels.
class DoublerStage
{
public:
    void prepare (double newSampleRate);
    void process (float* left, float* right, int numSamples);

    float amount = 0.0f;       // 0 ... 1
    int voices = 2;
    float delayMs = 22.0f;
    float detuneCents = 10.0f;
    float width = 1.0f;        // 0 ... 1
    float toneHz = 9000.0f;
    float octave = 0.0f;       // 0 ... 1

private:
    double sampleRate = 48000.0;
};
