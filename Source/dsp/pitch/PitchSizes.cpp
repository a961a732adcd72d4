#include "PitchSizes.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Fixed reserves, in samples, on top of the terms of A and B below. A's terms are the
    // grain centre's lead (one longest period), the grain's half-width (one more), the
    // pulse search (half a period) and the alignment reach (under a tenth); its reserve
    // holds the four-tap interpolation's two samples past the read position, the one
    // sample by which centre and half-width exceed a period, and leaves the rest as
    // slack for rounding. B's reserve covers the rounding of mark times and of the
    // decimation grid, with slack.
    constexpr int synthesisReserve = 66;
    constexpr int analysisReserve = 65;
}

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
    const int a = 2 * longestPeriod + (int) std::trunc (0.1 * sr / 80.0) + (int) std::trunc (0.5 * sr / 80.0)
                + synthesisReserve;
    // B: how far the newest usable analysis lies behind the input.
    const int b = s.decimation * (s.window / 2 + s.maxLag) + s.firHalf + longestPeriod + 3 * s.hop + analysisReserve;
    s.latency = std::max (a, b);
    return s;
}

int pitchLatencySamples (double sampleRate)
{
    return computePitchSizes (sampleRate).latency;
}
