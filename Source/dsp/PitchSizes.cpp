#include "PitchSizes.h"

#include <algorithm>
#include <cmath>

PitchSizes computePitchSizes (double sr)
{
    PitchSizes s;
    s.decimation = std::max (1, (int) std::floor (sr / 11000.0));
    const double D = s.decimation;
    s.analysisRate = sr / D;
    s.firHalf = 4 * s.decimation;
    const int periodAt80 = (int) std::ceil (s.analysisRate / 80.0);
    s.maxLag = periodAt80 + 2;
    s.minLag = std::max (2, (int) std::floor (s.analysisRate / 1200.0));
    s.window = periodAt80 + 10;
    s.hop = std::max (s.decimation, (int) std::lround (sr * 0.0025));
    s.maxPeriod = sr / 80.0;
    const int longestPeriod = (int) std::ceil (sr / 80.0);
    s.maxGrainHalf = longestPeriod + 1;

    // A: how far the resynthesis reads ahead of the output.
    const int a = 2 * longestPeriod + (int) std::trunc (0.1 * sr / 80.0) + (int) std::trunc (0.5 * sr / 80.0) + 66;
    // B: how far the newest usable analysis lies behind the input.
    const int b = s.decimation * (s.window / 2 + s.maxLag) + s.firHalf + longestPeriod + 3 * s.hop + 65;
    s.latency = std::max (a, b);
    return s;
}

int pitchLatencySamples (double sampleRate)
{
    return computePitchSizes (sampleRate).latency;
}
