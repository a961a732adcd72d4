#pragma once

#include "CrossSums.h"

// The one body of the cross sums (CrossSums.h) for any lane type of SimdLanes.h:
// the lags side by side in the lanes, R registers of them per pass over j, every
// out[k] one chain of products added in order of j from 0.

namespace crosssums
{
    // One pass over j for the lags k ... k + w R - 1, or with `partial` for k ... count - 1
    // (more than w (R - 1) of them), the last register masked (it reads and writes no
    // lane past the last lag). With `energies` the pass also sums both energies, in two
    // more chains whose additions overlap with the lags' (the first pass only, k = 0).
    template <class L, int R, bool partial, bool energies>
    inline void pass (const double* ref, const double* y, int n, int k, int count, double* out,
                      CrossSumEnergies* e) noexcept
    {
        constexpr int w = L::width;
        const auto mask = L::firstLanes (partial ? count - k - w * (R - 1) : w);
        typename L::Reg c[R];
        for (int q = 0; q < R; ++q)
            c[q] = L::zero();
        double refEnergy = 0.0, firstEnergy = 0.0;
        for (int j = 0; j < n; ++j)
        {
            const auto r = L::set1 (ref[j]);
            for (int q = 0; q < R - 1; ++q)
                c[q] = L::add (c[q], L::mul (r, L::load (y + k + j + w * q)));
            const double* last = y + k + j + w * (R - 1);
            c[R - 1] = L::add (c[R - 1], L::mul (r, partial ? L::loadFirst (last, mask) : L::load (last)));
            if constexpr (energies)
            {
                refEnergy += ref[j] * ref[j];
                firstEnergy += y[j] * y[j];
            }
        }
        for (int q = 0; q < R - 1; ++q)
            L::store (out + k + w * q, c[q]);
        if constexpr (partial)
            L::storeFirst (out + k + w * (R - 1), mask, c[R - 1]);
        else
            L::store (out + k + w * (R - 1), c[R - 1]);
        if constexpr (energies)
            *e = { refEnergy, firstEnergy };
    }

    // The partial pass with `registers` registers (1 ... R), a compile-time count for each.
    template <class L, int R, bool energies>
    inline void lastPassWith (int registers, const double* ref, const double* y, int n, int k, int count,
                              double* out, CrossSumEnergies* e) noexcept
    {
        if (registers == R)
            pass<L, R, true, energies> (ref, y, n, k, count, out, e);
        else if constexpr (R > 1)
            lastPassWith<L, R - 1, energies> (registers, ref, y, n, k, count, out, e);
    }

    // Eight registers keep enough independent additions in flight to cover their
    // latency; what is left takes one more pass with as many as it needs. With
    // `energies`, *e gets the energies of ref and of the first lag's window.
    template <class L, bool energies>
    inline void crossSums (const double* ref, const double* y, int n, int count, double* out,
                           CrossSumEnergies* e) noexcept
    {
        constexpr int R = 8, w = L::width;
        int k = 0;
        if constexpr (energies)
        {
            if (count < w * R)
            {
                lastPassWith<L, R, true> ((count + w - 1) / w, ref, y, n, 0, count, out, e);
                return;
            }
            pass<L, R, false, true> (ref, y, n, 0, count, out, e);
            k = w * R;
        }
        for (; k + w * R - 1 < count; k += w * R)
            pass<L, R, false, false> (ref, y, n, k, count, out, e);
        if (k < count)
            lastPassWith<L, R, false> ((count - k + w - 1) / w, ref, y, n, k, count, out, e);
    }
}
