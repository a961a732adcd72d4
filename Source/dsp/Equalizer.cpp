#include "Equalizer.h"

#include "SimdLevel.h"

namespace
{
    // The low-cut knob's bottom end (20 Hz) and the high-cut knob's top end (20 kHz)
    // mean "open": the half-hertz and ten-hertz margins keep a smoothed value that
    // is still gliding home from counting as a cut.
    constexpr float lowCutOpenBelowHz = 20.5f;
    constexpr float highCutOpenAboveHz = 19990.0f;
}

void EqStage::setSettings (const Settings& newSettings) noexcept
{
    // A NaN counts as a change: it never compares equal.
    const auto& o = settings;
    const auto& n = newSettings;
    bool changed = n.lowCutHz != o.lowCutHz || n.lowShelfHz != o.lowShelfHz || n.lowShelfDb != o.lowShelfDb
                || n.highShelfHz != o.highShelfHz || n.highShelfDb != o.highShelfDb || n.highCutHz != o.highCutHz;
    for (int b = 0; b < 3; ++b)
        changed = changed || n.bellHz[b] != o.bellHz[b] || n.bellDb[b] != o.bellDb[b] || n.bellQ[b] != o.bellQ[b];
    coefficientsDirty = coefficientsDirty || changed;
    settings = newSettings;
}

void EqStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void EqStage::reset() noexcept
{
    for (auto& channel : sections)
        for (auto& section : channel)
            section.clear();
    coefficientsDirty = true;
}

bool EqStage::bandRuns (int position) const noexcept
{
    const auto& s = settings;
    switch (position)
    {
        case lowCut: return lowCutActive;
        case lowShelf: return s.lowShelfDb != 0.0f;
        case bell1: return s.bellDb[0] != 0.0f;
        case bell2: return s.bellDb[1] != 0.0f;
        case bell3: return s.bellDb[2] != 0.0f;
        case highShelf: return s.highShelfDb != 0.0f;
        case highCut: return highCutActive;
        default: return false;
    }
}

void EqStage::recalculate() noexcept
{
    const auto& s = settings;
    lowCutActive = s.lowCutHz > lowCutOpenBelowHz;
    highCutActive = s.highCutHz < highCutOpenAboveHz;

    auto& l = sections[0];
    designBiquad (l[lowCut], BiquadType::HighPass, sampleRate, s.lowCutHz, butterworthQ, 0.0);
    // Shelves have slope 1 whatever the q argument says.
    designBiquad (l[lowShelf], BiquadType::LowShelf, sampleRate, s.lowShelfHz, butterworthQ, s.lowShelfDb);
    for (int b = 0; b < 3; ++b)
        designBiquad (l[bell1 + b], BiquadType::Peak, sampleRate, s.bellHz[b], s.bellQ[b], s.bellDb[b]);
    designBiquad (l[highShelf], BiquadType::HighShelf, sampleRate, s.highShelfHz, butterworthQ, s.highShelfDb);
    designBiquad (l[highCut], BiquadType::LowPass, sampleRate, s.highCutHz, butterworthQ, 0.0);

    // The right channel gets the same design; only the coefficients are copied so its
    // own memories carry on.
    for (int p = 0; p < numPositions; ++p)
        sections[1][p].copyCoefficients (l[p]);
}

void EqStage::process (float* left, float* right, int numSamples) noexcept
{
    if (! settings.on)
        return;

    if (coefficientsDirty)
    {
        recalculate();
        coefficientsDirty = false;
    }

    int running[numPositions];
    int numRunning = 0;
    for (int p = 0; p < numPositions; ++p)
        if (bandRuns (p))
            running[numRunning++] = p;

    if (numRunning == 0)
        return;

    auto& l = sections[0];
    auto& r = sections[1];

    // Each band rounds back to 32 bits before the next one, as separate sections in
    // series would. A decaying tail (a low cut settling after DC, ringing after the
    // input stops) would otherwise leave subnormal samples for every stage after this
    // one, hence the flush.
#if defined(__SSE2__)
    // Left in lane 0, right in lane 1: the same operations as the plain loop below,
    // from the sse2 vector level up. Loading the lanes costs more than it saves on the
    // shortest blocks.
    if (numSamples >= 4 && simd::level() >= SimdLevel::sse2)
    {
        BiquadLanes bands[numPositions];
        for (int k = 0; k < numRunning; ++k)
            bands[k].load (l[running[k]], r[running[k]]);
        for (int i = 0; i < numSamples; ++i)
        {
            __m128d x = _mm_set_pd ((double) right[i], (double) left[i]);
            for (int k = 0; k < numRunning; ++k)
                x = roundLanesToFloat (bands[k].process (x));
            left[i] = flushDenormal ((float) _mm_cvtsd_f64 (x));
            right[i] = flushDenormal ((float) _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x)));
        }
        for (int k = 0; k < numRunning; ++k)
            bands[k].storeMemories (l[running[k]], r[running[k]]);
        return;
    }
#endif
    for (int i = 0; i < numSamples; ++i)
    {
        float xl = left[i];
        float xr = right[i];
        for (int k = 0; k < numRunning; ++k)
        {
            const int p = running[k];
            xl = (float) l[p].process ((double) xl);
            xr = (float) r[p].process ((double) xr);
        }
        left[i] = flushDenormal (xl);
        right[i] = flushDenormal (xr);
    }
}
