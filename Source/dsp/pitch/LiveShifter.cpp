#include "LiveShifter.h"

#include "Filters.h"
#include "PitchCorrelation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.141592653589793;
    // The four-tap interpolation reads two samples past the read position.
    constexpr double minDelay = 3.0;
    // Room on either side of the longest period's half, for the drift of the faded-out
    // read during a crossfade (up to a few percent of its length at a semitone or two).
    constexpr int centreMargin = 16;
    // Crossfade at a splice: half the period, within these limits.
    constexpr int shortestCrossfade = 32;
    constexpr double longestCrossfadeSeconds = 0.002;
    // The jump is searched within this share of the period on either side, over a window
    // of one period (at least minWindow samples) ending at the read position.
    constexpr double jumpReach = 0.15;
    constexpr int minWindow = 32;
}

int LiveShifter::centreDelayFor (double longestPeriodSamples) noexcept
{
    return (int) std::ceil (0.5 * longestPeriodSamples + minDelay) + centreMargin;
}

void LiveShifter::prepare (double newSampleRate, double longestPeriodSamples)
{
    sampleRate = newSampleRate;
    longestPeriod = longestPeriodSamples;
    centreDelay = centreDelayFor (longestPeriod);

    const double longestJump = std::ceil (longestPeriod * (1.0 + jumpReach)) + 2.0;
    maxDelay = centreDelay + 2.0 * longestJump;
    const auto window = (size_t) std::max ((double) minWindow, std::ceil (longestPeriod * (1.0 + jumpReach))) + 2;
    ring.assign ((size_t) nextPowerOfTwo (centreDelay + 3.0 * longestJump + (double) window + 64.0), 0.0f);
    mask = ring.size() - 1;
    reference.assign (window, 0.0);
    lagged.assign (window + (size_t) (2.0 * jumpReach * longestPeriod) + 8, 0.0);
    rho.assign ((size_t) (2.0 * jumpReach * longestPeriod) + 8, 0.0);
    reset();
}

void LiveShifter::reset()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    count = 0;
    delay = centreDelay;
    fadeDelay = centreDelay;
    fadeLength = fadeRemaining = 0;
    splices = 0;
}

void LiveShifter::push (float x) noexcept
{
    ring[(size_t) ((uint64_t) count & mask)] = x;
    ++count;
}

float LiveShifter::dry() const noexcept
{
    return ring[(size_t) ((uint64_t) (count - 1 - centreDelay) & mask)];
}

void LiveShifter::recentre() noexcept
{
    delay = centreDelay;
    fadeRemaining = 0;
}

float LiveShifter::readAt (double d) const noexcept
{
    // Catmull-Rom through the four samples around the read position.
    const double position = (double) (count - 1) - d;
    const double base = std::floor (position);
    const auto r = (int64_t) base;
    const double mu = position - base;
    auto at = [this] (int64_t i) { return (double) ring[(size_t) ((uint64_t) i & mask)]; };
    const double sm = at (r - 1), s0 = at (r), s1 = at (r + 1), s2 = at (r + 2);
    const double p = 0.5 * (s2 - sm) + 1.5 * (s0 - s1);
    const double q = sm - 2.5 * s0 + 2.0 * s1 - 0.5 * s2;
    const double u = 0.5 * (s1 - sm);
    return (float) (((p * mu + q) * mu + u) * mu + s0);
}

double LiveShifter::crossfadeLength (double period) const noexcept
{
    return std::clamp (0.5 * period, (double) shortestCrossfade, longestCrossfadeSeconds * sampleRate);
}

double LiveShifter::refinedJump (bool backwards, double period) noexcept
{
    // The jump whose read continues the current one best: the period of input just before
    // the read position against the same just before the position one jump away, over
    // jumps within jumpReach of the period. Backwards reads older input; forwards newer
    // input, never closer to the newest sample than the interpolation needs. 0: no jump
    // fits.
    const int m = std::clamp ((int) std::lround (period), minWindow, (int) reference.size());
    const auto a = (int64_t) std::floor ((double) (count - 1) - delay + 0.5);
    int lo = std::max (1, (int) std::floor (period * (1.0 - jumpReach)));
    int hi = (int) std::ceil (period * (1.0 + jumpReach));
    if (! backwards)
        hi = std::min (hi, (int) std::floor (delay - minDelay));
    hi = std::min (hi, lo + (int) rho.size() - 1);
    if (hi < lo)
        return 0.0;
    const int lags = hi - lo + 1;

    auto read = [this] (int64_t first, int n, double* out) {
        for (int j = 0; j < n; ++j)
            out[j] = ring[(size_t) ((uint64_t) (first + j) & mask)];
    };
    read (a - m + 1, m, reference.data());
    // lagged[k ... k + m - 1] is the window one candidate jump away: backwards the jump is
    // hi - k, forwards lo + k.
    read (backwards ? a - hi - m + 1 : a + lo - m + 1, m + lags - 1, lagged.data());
    normalisedCorrelations (reference.data(), lagged.data(), m, 0, lags, rho.data());
    const int best = indexOfLargest (rho.data(), lags);
    double offset = 0.0;
    if (best > 0 && best < lags - 1)
        offset = std::clamp (parabolicPeakOffset (rho[(size_t) best - 1], rho[(size_t) best], rho[(size_t) best + 1]), -0.5, 0.5);
    return backwards ? hi - (best + offset) : lo + best + offset;
}

void LiveShifter::startSplice (bool backwards, double period) noexcept
{
    const double jump = refinedJump (backwards, period);
    if (jump <= 0.0)
        return;
    fadeDelay = backwards ? delay + jump : delay - jump;
    fadeLength = (int) std::lround (crossfadeLength (period));
    fadeRemaining = fadeLength;
    ++splices;
}

float LiveShifter::shift (double ratio, double period) noexcept
{
    const double step = 1.0 - ratio;
    delay += step;
    if (fadeRemaining > 0)
        fadeDelay += step;

    if (fadeRemaining == 0 && period > 0.0)
    {
        // Shifting up, the delay shrinks: one period back once it is half a period under
        // the centre, or sooner where the faded-out read would otherwise come too close
        // to the newest input. Shifting down, one period on once it is half a period over.
        const double fade = crossfadeLength (period);
        const bool atLimit = delay - std::max (0.0, ratio - 1.0) * fade <= minDelay + 1.0;
        if (atLimit || (ratio > 1.0 && delay <= centreDelay - 0.5 * period))
            startSplice (true, period);
        else if ((ratio < 1.0 && delay >= centreDelay + 0.5 * period) || delay >= maxDelay - fade)
            startSplice (false, period);
    }
    // Limits that only a period outside the one prepared for reaches.
    delay = std::clamp (delay, minDelay, maxDelay);

    float out = readAt (delay);
    if (fadeRemaining > 0)
    {
        fadeDelay = std::clamp (fadeDelay, minDelay, maxDelay);
        const double progress = (double) (fadeLength - fadeRemaining + 1) / (double) (fadeLength + 1);
        const auto w = (float) (0.5 - 0.5 * std::cos (pi * progress));
        out += (readAt (fadeDelay) - out) * w;
        if (--fadeRemaining == 0)
            delay = fadeDelay;
    }
    return out;
}
