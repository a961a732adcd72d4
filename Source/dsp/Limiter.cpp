#include "Limiter.h"

#include <algorithm>
#include <cmath>

int LimiterStage::lookaheadFor (double sampleRate)
{
    return std::max ((int) std::lround (sampleRate * 0.0015), 3);
}

void LimiterStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    lookaheadSamples = lookaheadFor (sampleRate);
    const auto L = (size_t) lookaheadSamples;
    delayL.assign (L, 0.0f);
    delayR.assign (L, 0.0f);
    averageRing.assign (L, 1.0f);
    averageSum = (double) lookaheadSamples;
    minimum.values.assign (L + 2, 1.0f);
    minimum.times.assign (L + 2, 0);
    minimum.head = minimum.tail = minimum.count = 0;
    smoothedGain = 1.0f;
    sampleCounter = 0;
    releaseCoefficient = std::exp (-1.0f / ((float) sampleRate * 0.08f)); // 80 ms
}

void LimiterStage::process (float* left, float* right, int numSamples)
{
    if (! (ceilingDb == ceilingDbSeen))
    {
        ceilingDbSeen = ceilingDb;
        ceilingGain = std::pow (10.0f, ceilingDb * 0.05f);
    }
    const float ceiling = ceilingGain;
    const float release = releaseCoefficient;
    const int64_t L = lookaheadSamples;
    const int64_t queueSize = L + 2;
    auto& q = minimum;

    for (int i = 0; i < numSamples; ++i)
    {
        const int64_t t = sampleCounter;
        const float l = left[i];
        const float r = right[i];

        const float peak = std::max (std::fabs (l), std::fabs (r));
        const float required = (on && peak > ceiling) ? ceiling / peak : 1.0f;

        while (q.count > 0 && q.values[(size_t) ((q.tail - 1 + queueSize) % queueSize)] >= required)
        {
            q.tail = (q.tail - 1 + queueSize) % queueSize;
            --q.count;
        }
        q.values[(size_t) q.tail] = required;
        q.times[(size_t) q.tail] = t;
        q.tail = (q.tail + 1) % queueSize;
        ++q.count;
        while (q.times[(size_t) q.head] <= t - L)
        {
            q.head = (q.head + 1) % queueSize;
            --q.count;
        }
        const float windowMinimum = q.values[(size_t) q.head];

        if (smoothedGain > windowMinimum)
            smoothedGain = windowMinimum;
        else
            smoothedGain = smoothedGain + (windowMinimum - smoothedGain) * (1.0f - release);

        const auto slot = (size_t) (t % L);
        averageSum = averageSum + smoothedGain - averageRing[slot];
        averageRing[slot] = smoothedGain;
        const float gain = (float) (averageSum / (double) L);

        delayL[slot] = l;
        delayR[slot] = r;
        const auto readSlot = (size_t) ((t + 1) % L);
        float outL = gain * delayL[readSlot];
        float outR = gain * delayR[readSlot];
        if (on)
        {
            outL = std::clamp (outL, -ceiling, ceiling);
            outR = std::clamp (outR, -ceiling, ceiling);
        }
        left[i] = outL;
        right[i] = outR;
        ++sampleCounter;
    }
}
