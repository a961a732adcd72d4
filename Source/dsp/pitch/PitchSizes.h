#pragma once

#include <cstdint>

// Every size of the pitch corrector follows from the sample rate alone; the
// latency that the processor reports is derived from the same record.
struct PitchSizes
{
    int decimation = 1;      // D
    double analysisRate = 0; // Fd = sr / D
    int firHalf = 0;         // 4 D: the decimator has 8 D + 1 taps
    int maxLag = 0;          // decimated samples
    int minLag = 0;          // decimated samples
    int window = 0;          // W, decimated samples
    int hop = 0;             // analysis interval, input samples
    double maxPeriod = 0;    // sr / 80, input samples
    int maxGrainHalf = 0;    // input samples
    int latency = 0;         // input samples
};

PitchSizes computePitchSizes (double sampleRate);

// The corrector's delay in samples at this rate (1819 at 44.1 kHz).
int pitchLatencySamples (double sampleRate);
