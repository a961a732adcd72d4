#pragma once

#include "CrossSums.h"

#include <algorithm>
#include <cmath>

// Normalised cross-correlation of ref[0 ... n-1] against lagged[lag ... lag + n - 1] for
// `count` consecutive lags from firstLag:
//   rho(lag) = sum ref[j] lagged[lag + j] / sqrt (sum ref[j]^2 sum lagged[lag + j]^2 + 1e-20).
// The energies of the lagged windows are one sliding sum, which rounds differently from
// summing each window anew by a few 1e-16 of the largest one. The energies of ref and
// of the first lagged window are summed in the cross sums' pass, each in its own order:
// their chains of additions overlap with the lags' instead of following them.
inline void normalisedCorrelations (const double* ref, const double* lagged, int n, int firstLag, int count,
                                    double* rho) noexcept
{
    const double* y = lagged + firstLag;
    // The cross sums go into rho first and are normalised in place.
    CrossSumEnergies energies;
    crossSumsAndEnergiesInto (ref, y, n, count, rho, energies);
    const double refEnergy = energies.ref;
    double energy = energies.first;
    for (int k = 0; k < count; ++k)
    {
        if (k > 0)
            energy += y[k - 1 + n] * y[k - 1 + n] - y[k - 1] * y[k - 1];
        rho[k] = rho[k] / std::sqrt (refEnergy * std::max (0.0, energy) + 1e-20);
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
