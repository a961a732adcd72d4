#pragma once

// Signals and helpers shared by the DSP tests.

#include "Filters.h"
#include <algorithm>
#include <array>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

namespace testsignals
{
    constexpr double pi = 3.141592653589793;

    // Seed for random tests: ZG_TEST_SEED from the environment, else a fixed one.
    // Printed so a failing run can be repeated.
    inline uint32_t testSeed()
    {
        static const uint32_t seed = [] {
            const char* env = std::getenv ("ZG_TEST_SEED");
            const uint32_t s = env != nullptr ? (uint32_t) std::strtoul (env, nullptr, 10) : 20261221u;
            std::printf ("[ random seed %u (set ZG_TEST_SEED to repeat) ]\n", s);
            return s;
        }();
        return seed;
    }

    inline std::vector<float> sine (double frequencyHz, double sampleRate, int numSamples, float amplitude = 0.5f)
    {
        std::vector<float> out ((size_t) numSamples);
        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i] = amplitude * (float) std::sin (2.0 * pi * frequencyHz * i / sampleRate);
        return out;
    }

    inline std::vector<float> noise (int numSamples, float amplitude, uint32_t seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        std::vector<float> out ((size_t) numSamples);
        for (auto& v : out)
            v = dist (rng);
        return out;
    }

    inline std::vector<float> impulse (int numSamples, int position = 0, float value = 1.0f)
    {
        std::vector<float> out ((size_t) numSamples, 0.0f);
        out[(size_t) position] = value;
        return out;
    }

    // Calls fn (offset, length) for consecutive blocks of random length in 1 ... maxBlock
    // covering 0 ... total - 1.
    inline void forEachRandomBlock (int total, int maxBlock, uint32_t seed, const std::function<void (int, int)>& fn)
    {
        std::mt19937 rng (seed);
        std::uniform_int_distribution<int> dist (1, maxBlock);
        for (int offset = 0; offset < total;)
        {
            const int n = std::min (dist (rng), total - offset);
            fn (offset, n);
            offset += n;
        }
    }

    inline bool allFinite (const std::vector<float>& v)
    {
        for (float x : v)
            if (! std::isfinite (x))
                return false;
        return true;
    }

    // Steady-state amplitude of a tone in buffer[from ...]: least-squares fit of
    // a sin + b cos at the known frequency (DC and Nyquist are one-term fits).
    inline double toneAmplitude (const std::vector<float>& buffer, size_t from, double frequencyHz, double sampleRate)
    {
        const double w = 2.0 * pi * frequencyHz / sampleRate;
        double ss = 0.0, cc = 0.0, sc = 0.0, ys = 0.0, yc = 0.0;
        for (size_t n = from; n < buffer.size(); ++n)
        {
            const double s = std::sin (w * (double) n);
            const double c = std::cos (w * (double) n);
            ss += s * s;
            cc += c * c;
            sc += s * c;
            ys += buffer[n] * s;
            yc += buffer[n] * c;
        }
        if (ss < 1e-9 * cc) // DC or Nyquist: the sine term vanishes
            return std::fabs (yc / cc);
        const double det = ss * cc - sc * sc;
        const double a = (ys * cc - yc * sc) / det;
        const double b = (yc * ss - ys * sc) / det;
        return std::hypot (a, b);
    }

    // |H(e^jw)| of one designed section, from its coefficients.
    // A section's five coefficients, for comparing two designs in one expectation.
    inline std::array<double, 5> coefficients (const Biquad& s)
    {
        return { s.b0, s.b1, s.b2, s.a1, s.a2 };
    }

    inline double sectionMagnitude (const Biquad& s, double frequencyHz, double sampleRate)
    {
        const double w = 2.0 * pi * frequencyHz / sampleRate;
        const std::complex<double> z1 = std::polar (1.0, -w);
        const std::complex<double> z2 = z1 * z1;
        return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
    }

    inline bool hasSubnormal (const std::vector<float>& v)
    {
        return std::any_of (v.begin(), v.end(), [] (float x) { return std::fpclassify (x) == FP_SUBNORMAL; });
    }

    inline float peakAbs (const std::vector<float>& v, size_t from = 0, size_t to = SIZE_MAX)
    {
        float p = 0.0f;
        for (size_t i = from; i < std::min (to, v.size()); ++i)
            p = std::max (p, std::fabs (v[i]));
        return p;
    }
}
