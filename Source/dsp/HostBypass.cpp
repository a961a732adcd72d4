/*
 * Keeps a delayed copy of the input beside the engine, so that bypassed and processed sound line
 * up in time. Each block is first written to the rings, before the engine overwrites the buffers
 * in place; the delayed copy is then mixed with the engine's output, replaces it, or goes unused.
 */
#include "HostBypass.h"

#include "Filters.h"
#include "VocalEngine.h"

#include <algorithm>
#include <cmath>

void HostBypass::prepare (double sampleRate, int latencySamples, int maxBlock, int longestLatency)
{
    latency = previousLatency = latencySamples;
    previousShare = 0.0f;
    latencyFadeStep = 1.0f / (float) std::max (1L, std::lround (sampleRate * AlignedCrossfade::fadeSeconds));
    // One slot more than the delay, because the current sample is written before the read: a
    // latency of 480 needs 481 slots, rounded up to 512 with mask 511.
    const auto ringSize = nextPowerOfTwo ((double) std::max (latency, longestLatency) + 1.0);
    ringMask = ringSize - 1;
    writePos = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        ring[ch].assign ((size_t) ringSize, 0.0f);
        delayed[ch].assign ((size_t) std::max (maxBlock, 1), 0.0f);
    }
    fade.prepare (sampleRate, latency);
}

void HostBypass::setLatency (int latencySamples) noexcept
{
    if (latencySamples == latency || previousShare > 0.0f)
        return;
    previousLatency = latency;
    latency = latencySamples;
    previousShare = 1.0f;
    fade.setWarmUp (latency);
}

void HostBypass::writeDelay (const float* left, const float* right, int numSamples) noexcept
{
    const float* in[2] { left, right };
    float share = previousShare;
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& line = ring[ch];
        auto& out = delayed[ch];
        uint64_t pos = writePos;
        // Each channel replays the fade from the same starting share, so left and right stay
        // matched.
        share = previousShare;
        for (int i = 0; i < numSamples; ++i)
        {
            line[pos & ringMask] = VocalEngine::sanitisedSample (in[ch][i]);
            // Early on the subtraction wraps below zero, but the mask still lands on a slot that
            // prepare zeroed, so silence comes out.
            out[(size_t) i] = line[(pos - (uint64_t) latency) & ringMask];
            if (share > 0.0f)
            {
                // A share of 1 gives purely the old delay, so the first sample after a change does
                // not jump.
                out[(size_t) i] += share * (line[(pos - (uint64_t) previousLatency) & ringMask] - out[(size_t) i]);
                share = std::max (0.0f, share - latencyFadeStep);
            }
            ++pos;
        }
    }
    previousShare = share;
    writePos += (uint64_t) numSamples;
}

void HostBypass::blendWithDelayed (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const float share = fade.nextShare();
        left[i] = AlignedCrossfade::blend (delayed[0][(size_t) i], left[i], share);
        right[i] = AlignedCrossfade::blend (delayed[1][(size_t) i], right[i], share);
    }
}

void HostBypass::copyDelayed (float* left, float* right, int numSamples) const noexcept
{
    std::copy (delayed[0].begin(), delayed[0].begin() + numSamples, left);
    std::copy (delayed[1].begin(), delayed[1].begin() + numSamples, right);
}
