/*
 * Limits stereo peaks to a ceiling by looking ahead. Each sample's required gain enters a
 * sliding-window minimum, which is smoothed with instant attack and slow release, then averaged
 * over the same window length and applied to the delayed audio. One gain serves both channels, so
 * the stereo image holds. Switched off, the delay keeps running and the gain recovers towards 1.
 */
#include "Limiter.h"

#include <algorithm>
#include <cmath>

int LimiterStage::lookaheadFor (double sampleRate)
{
    // At 48 kHz this is 72 samples; the floor of 3 covers very low rates.
    return std::max ((int) std::lround (sampleRate * 0.0015), 3);
}

void LimiterStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lookaheadSamples = lookaheadFor (sampleRate);
    const auto L = (size_t) lookaheadSamples;
    delayL.assign (L, 0.0f);
    delayR.assign (L, 0.0f);
    averageRing.assign (L, 1.0f);
    // The queue briefly holds L + 1 entries, between adding a sample and dropping the expired one,
    // so L + 2 slots keep it from overrunning.
    minimum.values.assign (L + 2, 1.0f);
    minimum.times.assign (L + 2, 0);
    releaseCoefficient = std::exp (-1.0f / ((float) sampleRate * 0.08f)); // 80 ms
    reset();
}

void LimiterStage::reset() noexcept
{
    std::fill (delayL.begin(), delayL.end(), 0.0f);
    std::fill (delayR.begin(), delayR.end(), 0.0f);
    std::fill (averageRing.begin(), averageRing.end(), 1.0f);
    // Must equal the sum of the ring, which was just filled with ones, or the running average
    // would stay offset.
    averageSum = (double) lookaheadSamples;
    std::fill (minimum.values.begin(), minimum.values.end(), 1.0f);
    std::fill (minimum.times.begin(), minimum.times.end(), int64_t { 0 });
    minimum.head = minimum.tail = minimum.count = 0;
    smoothedGain = 1.0f;
    sampleCounter = 0;
}

void LimiterStage::process (float* left, float* right, int numSamples) noexcept
{
    const bool on = settings.on;
    if (! (settings.ceilingDb == ceilingDbSeen))
    {
        ceilingDbSeen = settings.ceilingDb;
        ceilingGain = std::pow (10.0f, settings.ceilingDb * 0.05f);
    }
    const float ceiling = ceilingGain;
    const float release = releaseCoefficient;
    const int64_t L = lookaheadSamples;
    const int64_t queueSize = L + 2;
    auto& q = minimum;

    // Ring positions step by one and wrap, rather than a division per sample.
    auto before = [queueSize] (int64_t index) { return index == 0 ? queueSize - 1 : index - 1; };
    auto after = [queueSize] (int64_t index) { return index + 1 == queueSize ? 0 : index + 1; };
    int64_t slot = sampleCounter % L; // sampleCounter mod L

    for (int i = 0; i < numSamples; ++i)
    {
        const int64_t t = sampleCounter;
        const float l = left[i];
        const float r = right[i];

        const float peak = std::max (std::fabs (l), std::fabs (r));
        const float required = (on && peak > ceiling) ? ceiling / peak : 1.0f;

        // Older entries that need no less gain than the new one can never be the minimum again.
        // Removing them keeps the values rising from head to tail, so the head is the window's
        // minimum.
        while (q.count > 0 && q.values[(size_t) before (q.tail)] >= required)
        {
            q.tail = before (q.tail);
            --q.count;
        }
        q.values[(size_t) q.tail] = required;
        q.times[(size_t) q.tail] = t;
        q.tail = after (q.tail);
        ++q.count;
        // The entry just added has time t, so this loop stops before the queue is empty.
        while (q.times[(size_t) q.head] <= t - L)
        {
            q.head = after (q.head);
            --q.count;
        }
        const float windowMinimum = q.values[(size_t) q.head];

        // Falling at once and rising gradually keeps the smoothed gain at or below the window
        // minimum.
        if (smoothedGain > windowMinimum)
            smoothedGain = windowMinimum;
        else
            smoothedGain = smoothedGain + (windowMinimum - smoothedGain) * (1.0f - release);

        averageSum = averageSum + smoothedGain - averageRing[(size_t) slot];
        averageRing[(size_t) slot] = smoothedGain;
        const float gain = (float) (averageSum / (double) L);

        delayL[(size_t) slot] = l;
        delayR[(size_t) slot] = r;
        slot = slot + 1 == L ? 0 : slot + 1;
        // Reading after the step finds the oldest sample, L - 1 behind the input. All L gains in
        // the average had that sample in their window, so the average is low enough for its peak.
        const auto readSlot = (size_t) slot;
        float outL = gain * delayL[readSlot];
        float outR = gain * delayR[readSlot];
        if (on)
        {
            // Catches the small excess that rounding in the running sum can leave.
            outL = std::clamp (outL, -ceiling, ceiling);
            outR = std::clamp (outR, -ceiling, ceiling);
        }
        left[i] = outL;
        right[i] = outR;
        ++sampleCounter;
    }
}
