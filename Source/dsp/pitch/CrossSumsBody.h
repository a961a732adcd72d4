#pragma once

// The one body of the cross sums (CrossSums.h) for any lane type of SimdLanes.h:
// the lags side by side in the lanes, R registers of them per pass over j, every
// out[k] one chain of products added in order of j from 0.

namespace crosssums
{
    // Whole passes of R registers while they fit; returns the first lag left.
    template <class L, int R>
    inline int wholePasses (const double* ref, const double* y, int n, int k, int count, double* out) noexcept
    {
        constexpr int w = L::width;
        for (; k + w * R - 1 < count; k += w * R)
        {
            typename L::Reg c[R];
            for (int q = 0; q < R; ++q)
                c[q] = L::zero();
            for (int j = 0; j < n; ++j)
            {
                const auto r = L::set1 (ref[j]);
                for (int q = 0; q < R; ++q)
                    c[q] = L::add (c[q], L::mul (r, L::load (y + k + j + w * q)));
            }
            for (int q = 0; q < R; ++q)
                L::store (out + k + w * q, c[q]);
        }
        return k;
    }

    // The last lags, k ... count - 1 (more than w (R - 1), at most w R of them), in one
    // pass: R registers, the last of them masked (it reads and writes no lane past the
    // last lag).
    template <class L, int R>
    inline void lastPass (const double* ref, const double* y, int n, int k, int count, double* out) noexcept
    {
        constexpr int w = L::width;
        const auto mask = L::firstLanes (count - k - w * (R - 1));
        typename L::Reg c[R];
        for (int q = 0; q < R; ++q)
            c[q] = L::zero();
        for (int j = 0; j < n; ++j)
        {
            const auto r = L::set1 (ref[j]);
            for (int q = 0; q < R - 1; ++q)
                c[q] = L::add (c[q], L::mul (r, L::load (y + k + j + w * q)));
            c[R - 1] = L::add (c[R - 1], L::mul (r, L::loadFirst (y + k + j + w * (R - 1), mask)));
        }
        for (int q = 0; q < R - 1; ++q)
            L::store (out + k + w * q, c[q]);
        L::storeFirst (out + k + w * (R - 1), mask, c[R - 1]);
    }

    // lastPass with `registers` registers (1 ... R), a compile-time count for each.
    template <class L, int R>
    inline void lastPassWith (int registers, const double* ref, const double* y, int n, int k, int count,
                              double* out) noexcept
    {
        if (registers == R)
            lastPass<L, R> (ref, y, n, k, count, out);
        else if constexpr (R > 1)
            lastPassWith<L, R - 1> (registers, ref, y, n, k, count, out);
    }

    // Eight registers keep enough independent additions in flight to cover their
    // latency; what is left takes one more pass with as many as it needs.
    template <class L>
    inline void crossSums (const double* ref, const double* y, int n, int count, double* out) noexcept
    {
        constexpr int registers = 8;
        const int k = wholePasses<L, registers> (ref, y, n, 0, count, out);
        if (k < count)
            lastPassWith<L, registers> ((count - k + L::width - 1) / L::width, ref, y, n, k, count, out);
    }
}
