#include "Reverb.h"

#include "SimdLevel.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Line lengths at 44.1 kHz, mutually prime-ish so the echo patterns do not line up
    // (Freeverb's tuning); they scale with the sample rate.
    constexpr int combTuning[ReverbStage::numCombs] { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    constexpr int allpassTuning[ReverbStage::numAllpasses] { 556, 441, 341, 225 };
    constexpr int diffuser1Tuning = 142;
    constexpr int diffuser2Tuning = 107;
    constexpr int stereoSpread = 23;

    // The send is scaled down before the 16 summed combs and back up at the output.
    constexpr float inputGain = 0.015f;
    constexpr float outputGain = 3.0f;
    constexpr float allpassFeedback = 0.5f;

    size_t lineLength (double scale, int tuning, int spread)
    {
        return (size_t) std::max ((int) (scale * tuning) + spread, 2);
    }

    // Schroeder all-pass in Freeverb's form: the stored value is fed back at 0.5 and
    // the output is the delayed value minus the input.
    template <typename LineType>
    float allpass (LineType& line, float input) noexcept
    {
        const float d = line.buffer[line.index];
        line.buffer[line.index] = flushDenormal (d * allpassFeedback + input);
        if (++line.index == line.buffer.size())
            line.index = 0;
        return d - input;
    }
}

void ReverbStage::setSettings (const Settings& newSettings) noexcept
{
    // A NaN counts as a change: it never compares equal.
    coefficientsDirty = coefficientsDirty || newSettings.lowCutHz != settings.lowCutHz
                     || newSettings.highCutHz != settings.highCutHz;
    settings = newSettings;
}

void ReverbStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const double z = sampleRate / 44100.0;
    const int spread = (int) (stereoSpread * z);

    for (int ch = 0; ch < 2; ++ch)
    {
        const int channelSpread = ch == 0 ? 0 : spread;
        for (int i = 0; i < numCombs; ++i)
            combs[ch][i].buffer.assign (lineLength (z, combTuning[i], channelSpread), 0.0f);
        for (int i = 0; i < numAllpasses; ++i)
            allpasses[ch][i].buffer.assign (lineLength (z, allpassTuning[i], channelSpread), 0.0f);
    }
    diffuser1.buffer.assign (lineLength (z, diffuser1Tuning, 0), 0.0f);
    diffuser2.buffer.assign (lineLength (z, diffuser2Tuning, 0), 0.0f);

    const auto preSize = nextPowerOfTwo (0.25 * sampleRate);
    preDelay.buffer.assign ((size_t) preSize, 0.0f);
    preDelay.mask = preSize - 1;
    reset();
}

void ReverbStage::reset() noexcept
{
    auto clear = [] (auto& line) {
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
        line.index = 0;
    };
    for (int ch = 0; ch < 2; ++ch)
    {
        for (auto& c : combs[ch])
        {
            clear (c);
            c.filterStore = 0.0f;
        }
        for (auto& a : allpasses[ch])
            clear (a);
    }
    clear (diffuser1);
    clear (diffuser2);
    std::fill (preDelay.buffer.begin(), preDelay.buffer.end(), 0.0f);
    preDelay.writeCounter = 0;

    coefficientsDirty = true;
    for (auto& section : sections)
        section.clear();
}

// Eight parallel damped combs summed, then four all-passes in series; the band limits
// follow in process. The one-pole in each comb's loop darkens every pass, so high
// frequencies die first.
float ReverbStage::channelTail (int channel, float x, float feedback, float damp) noexcept
{
    float sum = 0.0f;
    for (auto& c : combs[channel])
    {
        const float o = c.buffer[c.index];
        c.filterStore = flushDenormal (damp * c.filterStore + (1.0f - damp) * o);
        c.buffer[c.index] = flushDenormal (c.filterStore * feedback + x);
        if (++c.index == c.buffer.size())
            c.index = 0;
        sum += o;
    }

    for (auto& a : allpasses[channel])
        sum = allpass (a, sum);
    return sum;
}

void ReverbStage::process (float* left, float* right, int numSamples) noexcept
{
    const auto& s = settings;
    if (! s.on || s.mix01 <= 0.0f)
    {
        for (int k = 0; k < numSamples; ++k)
            preDelay.buffer[preDelay.writeCounter++ & preDelay.mask] = 0.0f;
        return;
    }

    if (coefficientsDirty)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            designBiquad (sections[ch], BiquadType::HighPass, sampleRate, s.lowCutHz, butterworthQ, 0.0);
            designBiquad (sections[2 + ch], BiquadType::LowPass, sampleRate, s.highCutHz, butterworthQ, 0.0);
        }
        coefficientsDirty = false;
    }

    const float feedback = std::min (std::max (s.size01, 0.0f), 1.0f) * 0.28f + 0.7f;
    const float damp = std::min (std::max (s.damping01, 0.0f), 1.0f) * 0.85f + 0.05f;
    const long maxPre = (long) preDelay.mask - 2;
    const long pre = std::clamp (std::lround ((double) s.preDelayMs * 0.001 * sampleRate), 0L, maxPre);
    const float wet1 = s.width01 * 0.5f + 0.5f;
    const float wet2 = (1.0f - s.width01) * 0.5f;
    const float mix01 = s.mix01;

#if defined(__SSE2__)
    // Left in lane 0, right in lane 1: the same operations as the sections one by one
    // (below the sse2 vector level, the sections one by one: the same numbers).
    const bool lanes = simd::level() >= SimdLevel::sse2;
    BiquadLanes lowCut, highCut;
    if (lanes)
    {
        lowCut.load (sections[0], sections[1]);
        highCut.load (sections[2], sections[3]);
    }
#endif

    for (int k = 0; k < numSamples; ++k)
    {
        const float inL = left[k];
        const float inR = right[k];

        // pre = 0 reads the value just written.
        preDelay.buffer[preDelay.writeCounter & preDelay.mask] = (inL + inR) * inputGain;
        const float g = preDelay.buffer[(preDelay.writeCounter - (uint64_t) pre) & preDelay.mask];
        ++preDelay.writeCounter;

        const float y1 = allpass (diffuser1, g);
        const float x = allpass (diffuser2, y1);

        const float sumL = channelTail (0, x, feedback, damp);
        const float sumR = channelTail (1, x, feedback, damp);

        // The 64-bit filter memories keep decaying after the lines have been flushed
        // to zero; rounded to 32 bits their dying tail would pass through the subnormal
        // range and reach the output, so the band-limited tail is flushed like the lines.
        float tailL, tailR;
#if defined(__SSE2__)
        if (lanes)
        {
            const __m128d lowCutOut = roundLanesToFloat (lowCut.process (_mm_set_pd (sumR, sumL)));
            const __m128d band = roundLanesToFloat (highCut.process (lowCutOut));
            tailL = flushDenormal ((float) _mm_cvtsd_f64 (band));
            tailR = flushDenormal ((float) _mm_cvtsd_f64 (_mm_unpackhi_pd (band, band)));
        }
        else
#endif
        {
            tailL = flushDenormal ((float) sections[2].process ((float) sections[0].process (sumL)));
            tailR = flushDenormal ((float) sections[3].process ((float) sections[1].process (sumR)));
        }

        left[k] = inL + (tailL * wet1 + tailR * wet2) * outputGain * mix01;
        right[k] = inR + (tailR * wet1 + tailL * wet2) * outputGain * mix01;
    }

#if defined(__SSE2__)
    if (lanes)
    {
        lowCut.storeMemories (sections[0], sections[1]);
        highCut.storeMemories (sections[2], sections[3]);
    }
#endif
}
