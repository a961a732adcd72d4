#pragma once

#include "PitchConfig.h"

// Every size of the pitch corrector follows from the sample rate and the configuration;
// the latency that the processor reports is derived from the same record.
struct PitchSizes
{
    int decimation = 1;      // D
    double analysisRate = 0; // Fd = sr / D
    int firHalf = 0;         // the decimator has 2 firHalf + 1 taps
    int maxLag = 0;          // decimated samples
    int minLag = 0;          // decimated samples
    int window = 0;          // W, decimated samples
    int hop = 0;             // analysis interval, input samples
    double maxPeriod = 0;    // the longest period and synthesis hop, input samples
    int longestPeriod = 0;   // ceil (maxPeriod)
    int maxGrainHalf = 0;    // input samples

    // The two bounds the latency pays for (input samples): how far the resynthesis reads
    // ahead of the output (A), and how far the newest usable analysis lies behind the
    // input (B). Each is the sum of the searches' own reaches, computed from the fields
    // the searches use.
    int readAhead = 0;     // A
    int analysisDelay = 0; // B
    int latency = 0;       // max (A, B)
};

PitchSizes computePitchSizes (double sampleRate, const CorrectorConfig& config = {});
