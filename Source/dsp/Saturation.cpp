#include "Saturation.h"

#include "Filters.h"
#include "SimdLevel.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
#if defined(__SSE2__)
    // dotStereo with one SSE2 lane per channel.
    template <int n>
    void dotStereoLanes (const double* hPairs, const double* x, double out[2]) noexcept
    {
        __m128d s0 = _mm_setzero_pd(), s1 = _mm_setzero_pd(), s2 = _mm_setzero_pd(), s3 = _mm_setzero_pd();
        for (int k = 0; k < 2 * n; k += 8)
        {
            s0 = _mm_add_pd (s0, _mm_mul_pd (_mm_load_pd (hPairs + k), _mm_load_pd (x + k)));
            s1 = _mm_add_pd (s1, _mm_mul_pd (_mm_load_pd (hPairs + k + 2), _mm_load_pd (x + k + 2)));
            s2 = _mm_add_pd (s2, _mm_mul_pd (_mm_load_pd (hPairs + k + 4), _mm_load_pd (x + k + 4)));
            s3 = _mm_add_pd (s3, _mm_mul_pd (_mm_load_pd (hPairs + k + 6), _mm_load_pd (x + k + 6)));
        }
        _mm_storeu_pd (out, _mm_add_pd (_mm_add_pd (s0, s1), _mm_add_pd (s2, s3)));
    }
#endif

    // Both channels' sums of h[k] x[k] over n interleaved pairs: four partial sums per
    // channel, so the multiply-adds do not wait for each other; one SSE2 lane per
    // channel with `lanes` (from the sse2 vector level up), the same arithmetic either
    // way.
    template <int n>
    void dotStereo (const double* hPairs, const double* x, double out[2], [[maybe_unused]] bool lanes) noexcept
    {
        static_assert (n % 4 == 0, "whole groups of four");
#if defined(__SSE2__)
        if (lanes)
        {
            dotStereoLanes<n> (hPairs, x, out);
            return;
        }
#endif
        for (int ch = 0; ch < 2; ++ch)
        {
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int k = 0; k < 2 * n; k += 8)
            {
                s0 += hPairs[k + ch] * x[k + ch];
                s1 += hPairs[k + 2 + ch] * x[k + 2 + ch];
                s2 += hPairs[k + 4 + ch] * x[k + 4 + ch];
                s3 += hPairs[k + 6 + ch] * x[k + 6 + ch];
            }
            out[ch] = (s0 + s1) + (s2 + s3);
        }
    }

    // tanh within 2 ulp of std::tanh (measured over 2^21 arguments from 1e-6 to 1.5) at
    // about a third of its cost. Near 0 it is the rational approximation
    // x + x z P(z) / Q(z), z = x^2, of the Cephes library (good to about 2.5e-16 for
    // |x| < 0.625); further out 1 - 2 / (e^2|x| + 1) with the sign of x, one exp where
    // the library's tanh needs an expm1.
    double shaperTanh (double x) noexcept
    {
        const double a = std::fabs (x);
        if (a < 0.625)
        {
            const double z = x * x;
            const double p = (-9.64399179425052238628e-1 * z - 9.92877231001918586564e1) * z
                           - 1.61468768441708447952e3;
            const double q = ((z + 1.12811678491632931402e2) * z + 2.23548839060100448583e3) * z
                           + 4.84406305325125486048e3;
            return x + x * z * p / q;
        }
        return std::copysign (1.0 - 2.0 / (std::exp (2.0 * a) + 1.0), x);
    }

    template <size_t size>
    void writeDoubled (std::array<double, size>& ring, int slot, const double value[2]) noexcept
    {
        for (size_t ch = 0; ch < 2; ++ch)
        {
            ring[2 * (size_t) slot + ch] = value[ch];
            ring[2 * (size_t) slot + size / 2 + ch] = value[ch];
        }
    }
}

SaturationStage::SaturationStage()
{
    for (int k = 0; k < oddTaps; ++k)
        for (int ch = 0; ch < 2; ++ch)
            oddTapPairs[(size_t) (2 * k + ch)] = fir.h[(size_t) (HalfbandFir::numTaps - 2 - 2 * k)];
}

void SaturationStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void SaturationStage::reset() noexcept
{
    input = StereoRing {};
    shapedPhase0 = StereoRing {};
    shapedPhase1 = StereoRing {};
    dryDelay = {};
    shaperIndex = 0;
    dryIndex = 0;
    fade = 0.0f;
}

void SaturationStage::shape (const double x[2], double z[2], double k, double norm, double mix, double dryMix,
                             bool lanes) noexcept
{
    const int i = shaperIndex;
    const double centreTap = fir.h[HalfbandFir::centre];
    auto pair = [] (StereoRing& ring, int slot) { return ring.values.data() + 2 * slot; };

    // Zero-stuffed up-sampling: each output phase uses every other tap, times 2.
    writeDoubled (input.values, i, x);
    const double* delayedInput = pair (input, i + ringSize - centreDelay);
    double odd[2];
    dotStereo<oddTaps> (oddTapPairs.data(), pair (input, i + ringSize - (oddTaps - 1)), odd, lanes);

    double y0[2], y1[2];
    for (int ch = 0; ch < 2; ++ch)
    {
        const double u0 = 2.0 * (centreTap * delayedInput[ch]);
        const double u1 = 2.0 * odd[ch];
        y0[ch] = shaperTanh (k * u0) * norm * mix + dryMix * u0;
        y1[ch] = shaperTanh (k * u1) * norm * mix + dryMix * u1;
    }

    // The decimator's output is taken at the phase-0 instant: the centre tap meets the
    // phase-0 sample 12 steps back, the odd taps the phase-1 samples before this one.
    writeDoubled (shapedPhase0.values, i, y0);
    const double* delayedShaped = pair (shapedPhase0, i + ringSize - centreDelay);
    dotStereo<oddTaps> (oddTapPairs.data(), pair (shapedPhase1, i + ringSize - oddTaps), odd, lanes);
    for (int ch = 0; ch < 2; ++ch)
        z[ch] = centreTap * delayedShaped[ch] + odd[ch];
    writeDoubled (shapedPhase1.values, i, y1);
}

void SaturationStage::process (float* left, float* right, int numSamples) noexcept
{
    const auto& s = settings;
    const bool active = s.on && s.drive01 > 0.0f;
    const double k = 9.0 * (double) s.drive01 + 1.0;
    const double norm = 1.0 / std::tanh (k);
    const double mix = s.mix01;
    const double dryMix = 1.0 - mix;
    constexpr float fadeStep = 1.0f / (float) fadeSamples;
    const bool lanes = simd::level() >= SimdLevel::sse2;

    for (int n = 0; n < numSamples; ++n)
    {
        fade = active ? fade + fadeStep : fade - fadeStep;
        if (! (fade > 0.0f))
            fade = 0.0f;
        fade = std::fmin (fade, 1.0f);

        const bool runShaper = fade > 0.0f || active;
        float* samples[2] { left + n, right + n };
        float delayed[2];
        for (size_t ch = 0; ch < 2; ++ch)
        {
            dryDelay[ch][(size_t) dryIndex] = *samples[ch];
            delayed[ch] = dryDelay[ch][(size_t) ((dryIndex - delaySamples) & (dryDelaySize - 1))];
        }
        dryIndex = (dryIndex + 1) & (dryDelaySize - 1);

        if (runShaper)
        {
            shaperIndex = (shaperIndex + 1) & ringMask;
            const double x[2] { (double) *samples[0], (double) *samples[1] };
            double z[2];
            shape (x, z, k, norm, mix, dryMix, lanes);
            // The filter's smallest taps on the last samples of a very quiet signal
            // would leave subnormal values for every stage after this one.
            for (size_t ch = 0; ch < 2; ++ch)
                *samples[ch] = flushSubnormal (delayed[ch] + fade * ((float) z[ch] - delayed[ch]));
        }
        else
        {
            *samples[0] = delayed[0];
            *samples[1] = delayed[1];
        }
    }
}
