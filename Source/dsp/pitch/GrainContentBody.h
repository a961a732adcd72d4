#pragma once

#include "GrainContent.h"

// The one body of the grain content (GrainContent.h) for any lane type of SimdLanes.h
// with floor, gathers and float stores: consecutive samples of the grain in the lanes.

namespace graincontent
{
    // The read's values in registers, taken once per grain (read through the record,
    // they were loaded again after every store).
    template <class L>
    struct Read
    {
        using Reg = typename L::Reg;

        explicit Read (const GrainRead& r) noexcept
            : input (r.input), weights (r.weights), firstIndex (r.firstIndex), scaled (r.scaled),
              start (L::set1 (r.analysisPosition)), fraction (L::set1 (r.centreFraction)),
              firstRead (L::set1 ((double) r.firstRead)), gain (L::set1 (r.gain))
        {
        }

        const double* input;
        const double* weights;
        int firstIndex;
        bool scaled;
        Reg start, fraction, firstRead, gain;
        Reg half = L::set1 (0.5), oneHalf = L::set1 (1.5), twoHalf = L::set1 (2.5), two = L::set1 (2.0);
    };

    // Samples k ... k + width - 1 of the grain, or with `partial` only those in the
    // lanes `mask` selects (the last ones; no memory read or written outside them).
    template <class L, bool partial>
    inline void lanesAt (const Read<L>& r, int k, typename L::Mask mask, float* out) noexcept
    {
        using Reg = typename L::Reg;
        auto gather = [&] (const double* base, auto index) {
            if constexpr (partial)
                return L::gatherFirst (base, index, mask);
            else
                return L::gather (base, index);
        };

        // The position's floor (exact), its index relative to the run, the four samples
        // around it; then the Catmull-Rom cubic through s[-1] ... s[2] at the fraction mu
        // past s[0]: y = ((c3 mu + c2) mu + c1) mu + s0.
        const Reg i = L::add (L::set1 ((double) (r.firstIndex + k)), L::laneNumbers());
        const Reg position = L::add (r.start, L::sub (i, r.fraction));
        const Reg positionFloor = L::floor (position);
        const Reg mu = L::sub (position, positionFloor);
        const auto index = L::toIndex (L::sub (positionFloor, r.firstRead));
        const Reg sm1 = gather (r.input - 1, index);
        const Reg s0 = gather (r.input, index);
        const Reg s1 = gather (r.input + 1, index);
        const Reg s2 = gather (r.input + 2, index);
        const Reg c3 = L::add (L::mul (r.half, L::sub (s2, sm1)), L::mul (r.oneHalf, L::sub (s0, s1)));
        const Reg c2 =
            L::sub (L::add (L::sub (sm1, L::mul (r.twoHalf, s0)), L::mul (r.two, s1)), L::mul (r.half, s2));
        const Reg c1 = L::mul (r.half, L::sub (s1, sm1));
        Reg value = L::add (L::mul (c3, mu), c2);
        value = L::add (L::mul (value, mu), c1);
        value = L::add (L::mul (value, mu), s0);

        Reg weight = partial ? L::loadFirst (r.weights + k, mask) : L::load (r.weights + k);
        if (r.scaled)
            weight = L::mul (r.gain, weight);
        if constexpr (partial)
            L::storeFloatsFirst (out + k, mask, L::mul (value, weight));
        else
            L::storeFloats (out + k, L::mul (value, weight));
    }

    template <class L>
    inline void grainContent (const GrainRead& read, float* out) noexcept
    {
        constexpr int w = L::width;
        const Read<L> r (read);
        const int count = read.count;
        const auto all = L::firstLanes (w);
        int k = 0;
        for (; k + w - 1 < count; k += w)
            lanesAt<L, false> (r, k, all, out);
        if (k < count)
            lanesAt<L, true> (r, k, L::firstLanes (count - k), out);
    }
}
