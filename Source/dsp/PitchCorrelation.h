#pragma once

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Normalised cross-correlation of ref[0 ... n-1] against lagged[lag ... lag + n - 1] for
// `count` consecutive lags from firstLag:
//   rho(lag) = sum ref[j] lagged[lag + j] / sqrt (refEnergy sum lagged[lag + j]^2 + 1e-20).
// Several lags share one pass over the data; each lag's sums still run in index order,
// so the result does not depend on the grouping.
inline void normalisedCorrelations (const double* ref, const double* lagged, int n, int firstLag, int count,
                                    double refEnergy, double* rho) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    // Eight lags per pass, two to a register: each lane is one lag's chain.
    for (; k + 7 < count; k += 8)
    {
        const double* y = lagged + firstLag + k;
        __m128d c[4] { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
        __m128d e[4] { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
        for (int j = 0; j < n; ++j)
        {
            const __m128d r = _mm_set1_pd (ref[j]);
            for (int q = 0; q < 4; ++q)
            {
                const __m128d a = _mm_loadu_pd (y + j + 2 * q);
                c[q] = _mm_add_pd (c[q], _mm_mul_pd (r, a));
                e[q] = _mm_add_pd (e[q], _mm_mul_pd (a, a));
            }
        }
        double cs[8], es[8];
        for (int q = 0; q < 4; ++q)
        {
            _mm_storeu_pd (cs + 2 * q, c[q]);
            _mm_storeu_pd (es + 2 * q, e[q]);
        }
        for (int q = 0; q < 8; ++q)
            rho[k + q] = cs[q] / std::sqrt (refEnergy * es[q] + 1e-20);
    }
#endif
    for (; k + 3 < count; k += 4)
    {
        const double* y = lagged + firstLag + k;
        double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;
        double e0 = 0.0, e1 = 0.0, e2 = 0.0, e3 = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const double r = ref[j];
            const double a0 = y[j], a1 = y[j + 1], a2 = y[j + 2], a3 = y[j + 3];
            c0 += r * a0;
            c1 += r * a1;
            c2 += r * a2;
            c3 += r * a3;
            e0 += a0 * a0;
            e1 += a1 * a1;
            e2 += a2 * a2;
            e3 += a3 * a3;
        }
        rho[k] = c0 / std::sqrt (refEnergy * e0 + 1e-20);
        rho[k + 1] = c1 / std::sqrt (refEnergy * e1 + 1e-20);
        rho[k + 2] = c2 / std::sqrt (refEnergy * e2 + 1e-20);
        rho[k + 3] = c3 / std::sqrt (refEnergy * e3 + 1e-20);
    }
    for (; k < count; ++k)
    {
        const double* y = lagged + firstLag + k;
        double c = 0.0, e = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const double a = y[j];
            c += ref[j] * a;
            e += a * a;
        }
        rho[k] = c / std::sqrt (refEnergy * e + 1e-20);
    }
}

// Index of the largest of count correlations. The search starts from -2 with a strict
// greater-than, so on a tie the first (shortest) lag wins.
inline int indexOfLargest (const double* rho, int count) noexcept
{
    double best = -2.0;
    int bestIndex = 0;
    for (int k = 0; k < count; ++k)
    {
        if (rho[k] > best)
        {
            best = rho[k];
            bestIndex = k;
        }
    }
    return bestIndex;
}

// Offset of the vertex of the parabola through three neighbouring correlations around a
// peak, or 0 when they do not bend downwards.
inline double parabolicPeakOffset (double before, double peak, double after) noexcept
{
    const double den = before - 2.0 * peak + after;
    return den < -1e-20 ? 0.5 * (before - after) / den : 0.0;
}
