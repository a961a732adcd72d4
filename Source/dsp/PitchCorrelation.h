#pragma once

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Cross sums c(k) = sum ref[j] y[k + j] over j < n for k = 0 ... count - 1, handed to
// store (k, c(k)) in order of k. Eight lags per pass, two to an SSE2 register: each lane
// is one lag's chain, summed in index order, so every c(k) is the plain sum's value.
template <typename Store>
inline void crossSums (const double* ref, const double* y, int n, int count, Store&& store) noexcept
{
    int k = 0;
#if defined(__SSE2__)
    for (; k + 7 < count; k += 8)
    {
        __m128d c[4] { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
        for (int j = 0; j < n; ++j)
        {
            const __m128d r = _mm_set1_pd (ref[j]);
            for (int q = 0; q < 4; ++q)
                c[q] = _mm_add_pd (c[q], _mm_mul_pd (r, _mm_loadu_pd (y + k + j + 2 * q)));
        }
        double sums[8];
        for (int q = 0; q < 4; ++q)
            _mm_storeu_pd (sums + 2 * q, c[q]);
        for (int q = 0; q < 8; ++q)
            store (k + q, sums[q]);
    }
#endif
    for (; k + 3 < count; k += 4)
    {
        double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const double r = ref[j];
            c0 += r * y[k + j];
            c1 += r * y[k + j + 1];
            c2 += r * y[k + j + 2];
            c3 += r * y[k + j + 3];
        }
        store (k, c0);
        store (k + 1, c1);
        store (k + 2, c2);
        store (k + 3, c3);
    }
    for (; k < count; ++k)
    {
        double c = 0.0;
        for (int j = 0; j < n; ++j)
            c += ref[j] * y[k + j];
        store (k, c);
    }
}

// Normalised cross-correlation of ref[0 ... n-1] against lagged[lag ... lag + n - 1] for
// `count` consecutive lags from firstLag:
//   rho(lag) = sum ref[j] lagged[lag + j] / sqrt (refEnergy sum lagged[lag + j]^2 + 1e-20).
// The energies of the lagged windows are one sliding sum, which rounds differently from
// summing each window anew by a few 1e-16 of the largest one.
inline void normalisedCorrelations (const double* ref, const double* lagged, int n, int firstLag, int count,
                                    double refEnergy, double* rho) noexcept
{
    const double* y = lagged + firstLag;
    double energy = 0.0;
    for (int j = 0; j < n; ++j)
        energy += y[j] * y[j];

    crossSums (ref, y, n, count, [&] (int k, double cross) {
        if (k > 0)
            energy += y[k - 1 + n] * y[k - 1 + n] - y[k - 1] * y[k - 1];
        rho[k] = cross / std::sqrt (refEnergy * std::max (0.0, energy) + 1e-20);
    });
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
