#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Shared building blocks of the effect stages: one 64-bit second-order section,
// one cookbook coefficient designer, the one-pole coefficient, the denormal
// flush and the power-of-two ring sizing rule.

enum class BiquadType
{
    LowPass = 0,
    HighPass = 1,
    Peak = 2,
    LowShelf = 3,
    HighShelf = 4
};

// Transposed direct form II, coefficients already divided by a0.
struct Biquad
{
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
    double s1 = 0.0, s2 = 0.0;

    double process (double x) noexcept
    {
        const double y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept
    {
        s1 = 0.0;
        s2 = 0.0;
    }

    // Takes another section's design and keeps this section's own memories, so a
    // second channel follows the first without a jump.
    void copyCoefficients (const Biquad& other) noexcept
    {
        b0 = other.b0;
        b1 = other.b1;
        b2 = other.b2;
        a1 = other.a1;
        a2 = other.a2;
    }
};

#if defined(__SSE2__)
// Two sections (typically the left and the right channel's) run side by side, one in
// each lane of an SSE2 register, with the arithmetic of Biquad::process in each lane,
// so the results are the same bit for bit. Loaded from the sections before a block,
// stored back after it.
struct BiquadLanes
{
    __m128d b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};

    void load (const Biquad& lane0, const Biquad& lane1) noexcept
    {
        b0 = _mm_set_pd (lane1.b0, lane0.b0);
        b1 = _mm_set_pd (lane1.b1, lane0.b1);
        b2 = _mm_set_pd (lane1.b2, lane0.b2);
        a1 = _mm_set_pd (lane1.a1, lane0.a1);
        a2 = _mm_set_pd (lane1.a2, lane0.a2);
        s1 = _mm_set_pd (lane1.s1, lane0.s1);
        s2 = _mm_set_pd (lane1.s2, lane0.s2);
    }

    __m128d process (__m128d x) noexcept
    {
        const __m128d y = _mm_add_pd (_mm_mul_pd (b0, x), s1);
        s1 = _mm_add_pd (_mm_sub_pd (_mm_mul_pd (b1, x), _mm_mul_pd (a1, y)), s2);
        s2 = _mm_sub_pd (_mm_mul_pd (b2, x), _mm_mul_pd (a2, y));
        return y;
    }

    void storeMemories (Biquad& lane0, Biquad& lane1) const noexcept
    {
        _mm_storel_pd (&lane0.s1, s1);
        _mm_storeh_pd (&lane1.s1, s1);
        _mm_storel_pd (&lane0.s2, s2);
        _mm_storeh_pd (&lane1.s2, s2);
    }
};

// Both lanes rounded to float and widened again, as a 32-bit sample between two
// sections would be.
inline __m128d roundLanesToFloat (__m128d x) noexcept
{
    return _mm_cvtps_pd (_mm_cvtpd_ps (x));
}
#endif

constexpr double twoPi = 6.283185307179586;

// Cut filters of the effect chain are all Butterworth sections.
constexpr double butterworthQ = 0.7071;

// Audio EQ Cookbook formulas. The frequency is kept inside 10 Hz ... 0.45 x rate,
// Q is at least 0.1, shelves use slope 1. The state of the section is left alone,
// so redesigning a running filter does not reset it.
inline void designBiquad (Biquad& section, BiquadType type, double sampleRate,
                          double frequencyHz, double q, double gainDb) noexcept
{
    double f = std::max (frequencyHz, 10.0);
    f = std::min (0.45 * sampleRate, f);
    const double w0 = twoPi * f / sampleRate;
    const double cw = std::cos (w0);
    const double sw = std::sin (w0);
    const double alpha = sw / (2.0 * std::max (0.1, q));
    const double A = std::pow (10.0, gainDb / 40.0);

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

    switch (type)
    {
        case BiquadType::LowPass:
            b0 = (1.0 - cw) / 2.0;
            b1 = 1.0 - cw;
            b2 = (1.0 - cw) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::HighPass:
            b0 = (1.0 + cw) / 2.0;
            b1 = -(1.0 + cw);
            b2 = (1.0 + cw) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::Peak:
            b0 = 1.0 + alpha * A;
            b1 = -2.0 * cw;
            b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A;
            a1 = -2.0 * cw;
            a2 = 1.0 - alpha / A;
            break;

        case BiquadType::LowShelf:
        {
            const double beta = 2.0 * std::sqrt (A) * (sw / 2.0) * std::sqrt (2.0);
            b0 = A * ((A + 1.0) - (A - 1.0) * cw + beta);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
            b2 = A * ((A + 1.0) - (A - 1.0) * cw - beta);
            a0 = (A + 1.0) + (A - 1.0) * cw + beta;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
            a2 = (A + 1.0) + (A - 1.0) * cw - beta;
            break;
        }

        case BiquadType::HighShelf:
        {
            const double beta = 2.0 * std::sqrt (A) * (sw / 2.0) * std::sqrt (2.0);
            b0 = A * ((A + 1.0) + (A - 1.0) * cw + beta);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
            b2 = A * ((A + 1.0) + (A - 1.0) * cw - beta);
            a0 = (A + 1.0) - (A - 1.0) * cw + beta;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
            a2 = (A + 1.0) - (A - 1.0) * cw - beta;
            break;
        }
    }

    section.b0 = b0 / a0;
    section.b1 = b1 / a0;
    section.b2 = b2 / a0;
    section.a1 = a1 / a0;
    section.a2 = a2 / a0;
}

// y = target * (1 - c) + y * c reaches 1 - 1/e of a step after `seconds`.
inline float onePoleCoefficient (float seconds, float sampleRate) noexcept
{
    return std::exp (-1.0f / (seconds * sampleRate));
}

// Recursive 32-bit state below 1e-20 is set to zero so it never decays into subnormals.
inline float flushDenormal (float v) noexcept
{
    return std::fabs (v) < 1e-20f ? 0.0f : v;
}

// A subnormal value (below the smallest normal float) set to zero: for outputs that are
// not recursive but can still fall into that range.
inline float flushSubnormal (float v) noexcept
{
    return std::fabs (v) < std::numeric_limits<float>::min() ? 0.0f : v;
}

// Smallest power of two not below the required length (at least 2 above a length of 1).
inline uint64_t nextPowerOfTwo (double requiredLength) noexcept
{
    uint64_t size = 1;
    while (static_cast<double> (size) < requiredLength)
        size <<= 1;
    return size;
}

// A fractional read position in a power-of-two ring: the older of the two samples
// around it and the weight of the newer one.
struct RingReadPosition
{
    uint64_t index;
    float fraction;
};

// The position delaySamples behind writeIndex. Callers keep delaySamples at least 1, so
// index + 1 is a sample already written.
inline RingReadPosition ringReadPosition (uint64_t writeIndex, double delaySamples) noexcept
{
    // floor (pos) from a truncation: without SSE4.1, std::floor is a library call.
    const double pos = (double) writeIndex - delaySamples;
    const auto truncated = (int64_t) pos;
    const int64_t t = (double) truncated > pos ? truncated - 1 : truncated;
    return { (uint64_t) t, (float) (pos - (double) t) };
}

// Linear interpolation between the two ring samples around a read position.
inline float readInterpolated (const float* ring, uint64_t mask, RingReadPosition p) noexcept
{
    return (1.0f - p.fraction) * ring[p.index & mask] + p.fraction * ring[(p.index + 1) & mask];
}
