#pragma once

#include <cmath>

// out[k] = 0.5 (1 + cos (pi (firstOffset + k) / halfWidth)) for k = 0 ... count - 1: a Hann
// window of half-width halfWidth sampled at unit steps, the same values as one cos per
// sample within rounding. Consecutive values come from a rotation by pi / halfWidth;
// every exactEvery values the cos and sin are taken afresh, so the rotation's rounding
// (about 1e-16 per step) never builds up beyond a few 1e-15.
inline void fillRaisedCosine (double* out, int count, double firstOffset, double halfWidth) noexcept
{
    constexpr double pi = 3.141592653589793;
    constexpr int exactEvery = 32;
    constexpr int lockstep = 4;
    const double step = pi / halfWidth;
    const double stepCos = std::cos (step);
    const double stepSin = std::sin (step);

    // The runs are independent recurrences: four complete ones step side by side so
    // their chains of dependent operations overlap; each still gives its own values.
    int start = 0;
    for (; start + lockstep * exactEvery <= count; start += lockstep * exactEvery)
    {
        double c[lockstep], s[lockstep];
        for (int b = 0; b < lockstep; ++b)
        {
            const double angle = pi * (firstOffset + (start + b * exactEvery)) / halfWidth;
            c[b] = std::cos (angle);
            s[b] = std::sin (angle);
        }
        for (int k = 0; k < exactEvery; ++k)
        {
            for (int b = 0; b < lockstep; ++b)
            {
                out[start + b * exactEvery + k] = 0.5 * (1.0 + c[b]);
                const double nextC = c[b] * stepCos - s[b] * stepSin;
                s[b] = s[b] * stepCos + c[b] * stepSin;
                c[b] = nextC;
            }
        }
    }
    for (; start < count; start += exactEvery)
    {
        const double angle = pi * (firstOffset + start) / halfWidth;
        double c = std::cos (angle);
        double s = std::sin (angle);
        const int end = count < start + exactEvery ? count : start + exactEvery;
        for (int k = start; k < end; ++k)
        {
            out[k] = 0.5 * (1.0 + c);
            const double nextC = c * stepCos - s * stepSin;
            s = s * stepCos + c * stepSin;
            c = nextC;
        }
    }
}
