#include "Delay.h"

#include "SimdLevel.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Line values are kept inside +-8 (about +18 dBFS), so a runaway feedback loop
    // stays bounded however hot the input.
    constexpr float lineLimit = 8.0f;

    // Shortest read distance: the interpolated read and the glide need a few samples
    // between the read and the write position.
    constexpr double minDelaySamples = 8.0;

    // Per-sample glide fraction of the delay time (time constant 2000 samples); a time
    // change bends the pitch of the echoes like a tape machine changing speed.
    constexpr double glide = 0.0005;
}

void DelayStage::setSettings (const Settings& newSettings) noexcept
{
    // A NaN counts as a change: it never compares equal.
    coefficientsDirty = coefficientsDirty || newSettings.toneHz != settings.toneHz
                     || newSettings.lowCutHz != settings.lowCutHz;
    settings = newSettings;
}

void DelayStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;

    // 2000 ms, the longest time, plus margin.
    const auto size = nextPowerOfTwo (2.2 * sampleRate);
    bufferL.assign ((size_t) size, 0.0f);
    bufferR.assign ((size_t) size, 0.0f);
    mask = size - 1;
    reset();
}

void DelayStage::reset() noexcept
{
    std::fill (bufferL.begin(), bufferL.end(), 0.0f);
    std::fill (bufferR.begin(), bufferR.end(), 0.0f);
    writeCounter = 0;
    coefficientsDirty = true;
    smoothedDelay = -1.0;
    for (auto& section : sections)
        section.clear();
}

void DelayStage::process (float* left, float* right, int numSamples) noexcept
{
    const auto& s = settings;
    // Silent: the lines are overwritten with silence as time passes. The feedback
    // filters forget their memories too; otherwise their ringing from the last echo
    // would re-enter the emptied lines and come back as a tick one delay time after
    // the delay becomes audible again.
    if (! s.on || s.mix01 <= 0.0f)
    {
        for (int k = 0; k < numSamples; ++k)
        {
            const auto i = writeCounter++ & mask;
            bufferL[i] = 0.0f;
            bufferR[i] = 0.0f;
        }
        for (auto& section : sections)
            section.clear();
        return;
    }

    if (coefficientsDirty)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            designBiquad (sections[ch], BiquadType::LowPass, sampleRate, s.toneHz, butterworthQ, 0.0);
            designBiquad (sections[2 + ch], BiquadType::HighPass, sampleRate, s.lowCutHz, butterworthQ, 0.0);
        }
        coefficientsDirty = false;
    }

    double target = std::max ((double) s.timeMs * 0.001 * sampleRate, minDelaySamples);
    target = std::min (target, (double) mask - minDelaySamples);
    if (smoothedDelay < 0.0)
        smoothedDelay = target;

    const float fb = std::min (0.95f, s.feedback01);
    const float mix01 = s.mix01;

#if defined(__SSE2__)
    // Left in lane 0, right in lane 1: the same operations as the sections one by one
    // (below the sse2 vector level, the sections one by one: the same numbers).
    const bool lanes = simd::level() >= SimdLevel::sse2;
    BiquadLanes tone, lowCut;
    if (lanes)
    {
        tone.load (sections[0], sections[1]);
        lowCut.load (sections[2], sections[3]);
    }
#endif

    for (int k = 0; k < numSamples; ++k)
    {
        const float inL = left[k];
        const float inR = right[k];

        smoothedDelay = smoothedDelay + (target - smoothedDelay) * glide;
        const auto readPosition = ringReadPosition (writeCounter, smoothedDelay);
        const float readL = readInterpolated (bufferL.data(), mask, readPosition);
        const float readR = readInterpolated (bufferR.data(), mask, readPosition);

        float fbL, fbR;
#if defined(__SSE2__)
        if (lanes)
        {
            const __m128d toned = roundLanesToFloat (tone.process (_mm_set_pd ((double) readR, (double) readL)));
            const __m128d filtered = roundLanesToFloat (lowCut.process (toned));
            fbL = (float) _mm_cvtsd_f64 (filtered) * fb;
            fbR = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (filtered, filtered)) * fb;
        }
        else
#endif
        {
            const float toneL = (float) sections[0].process (readL);
            const float toneR = (float) sections[1].process (readR);
            fbL = (float) sections[2].process (toneL) * fb;
            fbR = (float) sections[3].process (toneR) * fb;
        }

        // Ping-pong: only the mono sum enters, on the left line, and each line feeds the
        // other, so the echoes alternate left, right, left ...
        float writeL, writeR;
        if (s.pingPong)
        {
            writeL = (inL + inR) * 0.5f + fbR;
            writeR = fbL;
        }
        else
        {
            writeL = inL + fbL;
            writeR = inR + fbR;
        }

        const auto w = writeCounter & mask;
        bufferL[w] = flushDenormal (std::clamp (writeL, -lineLimit, lineLimit));
        bufferR[w] = flushDenormal (std::clamp (writeR, -lineLimit, lineLimit));
        ++writeCounter;

        left[k] = inL + readL * mix01;
        right[k] = inR + readR * mix01;
    }

#if defined(__SSE2__)
    if (lanes)
    {
        tone.storeMemories (sections[0], sections[1]);
        lowCut.storeMemories (sections[2], sections[3]);
    }
#endif
}
