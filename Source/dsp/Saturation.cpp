#include "Saturation.h"

#include <cmath>

HalfbandFir::HalfbandFir()
{
    constexpr double pi = 3.141592653589793;
    double sum = 0.0;
    for (int i = 0; i < numTaps; ++i)
    {
        const int a = i - centre;
        const double s = a == 0 ? 0.5 : std::sin (a * pi / 2.0) / (a * pi);
        const double wnd = 0.42 - 0.5 * std::cos (2.0 * pi * i / 48.0) + 0.08 * std::cos (4.0 * pi * i / 48.0);
        h[(size_t) i] = s * wnd;
        sum += h[(size_t) i];
    }
    for (auto& v : h)
        v /= sum;
}

namespace
{
    // Four partial sums, so the multiply-adds do not wait for each other.
    template <int n>
    double dot (const double* a, const double* b) noexcept
    {
        static_assert (n % 4 == 0, "whole groups of four");
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (int k = 0; k < n; k += 4)
        {
            s0 += a[k] * b[k];
            s1 += a[k + 1] * b[k + 1];
            s2 += a[k + 2] * b[k + 2];
            s3 += a[k + 3] * b[k + 3];
        }
        return (s0 + s1) + (s2 + s3);
    }

    template <size_t size>
    void writeDoubled (std::array<double, size>& ring, int index, double value) noexcept
    {
        ring[(size_t) index] = value;
        ring[(size_t) index + size / 2] = value;
    }
}

void SaturationStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    for (int k = 0; k < oddTaps; ++k)
        oddTapsOldestFirst[(size_t) k] = fir.h[(size_t) (HalfbandFir::numTaps - 2 - 2 * k)];
    for (auto& c : channels)
        c = Channel {};
    shaperIndex = 0;
    dryIndex = 0;
    fade = 0.0f;
}

float SaturationStage::processSample (Channel& c, float x, bool runShaper, double k, double norm, double mix,
                                      double dryMix) noexcept
{
    c.dryDelay[(size_t) dryIndex] = x;
    const float delayed = c.dryDelay[(size_t) ((dryIndex - latencySamples) & (dryDelaySize - 1))];

    if (! runShaper)
        return delayed;

    const int i = shaperIndex;
    const double* h = oddTapsOldestFirst.data();

    // Zero-stuffed up-sampling: each output phase uses every other tap, times 2.
    writeDoubled (c.input, i, (double) x);
    const double u0 = 2.0 * (fir.h[HalfbandFir::centre] * c.input[(size_t) (i + ringSize - centreDelay)]);
    const double u1 = 2.0 * dot<oddTaps> (h, c.input.data() + i + ringSize - (oddTaps - 1));

    const double y0 = std::tanh (k * u0) * norm * mix + dryMix * u0;
    const double y1 = std::tanh (k * u1) * norm * mix + dryMix * u1;

    // The decimator's output is taken at the phase-0 instant: the centre tap meets the
    // phase-0 sample 12 steps back, the odd taps the phase-1 samples before this one.
    writeDoubled (c.shapedPhase0, i, y0);
    const double z = fir.h[HalfbandFir::centre] * c.shapedPhase0[(size_t) (i + ringSize - centreDelay)]
                     + dot<oddTaps> (h, c.shapedPhase1.data() + i + ringSize - oddTaps);
    writeDoubled (c.shapedPhase1, i, y1);

    return delayed + fade * ((float) z - delayed);
}

void SaturationStage::process (float* left, float* right, int numSamples)
{
    const bool active = on && drive01 > 0.0f;
    const double k = 9.0 * (double) drive01 + 1.0;
    const double norm = 1.0 / std::tanh (k);
    const double mix = mix01;
    const double dryMix = 1.0 - mix;
    constexpr float fadeStep = 1.0f / (float) fadeSamples;

    for (int n = 0; n < numSamples; ++n)
    {
        fade = active ? fade + fadeStep : fade - fadeStep;
        if (! (fade > 0.0f))
            fade = 0.0f;
        fade = std::fmin (fade, 1.0f);

        const bool runShaper = fade > 0.0f || active;
        if (runShaper)
            shaperIndex = (shaperIndex + 1) & ringMask;
        left[n] = processSample (channels[0], left[n], runShaper, k, norm, mix, dryMix);
        right[n] = processSample (channels[1], right[n], runShaper, k, norm, mix, dryMix);
        dryIndex = (dryIndex + 1) & (dryDelaySize - 1);
    }
}
