/*
 * Chooses, by processor level, which compiled form of the cross sums a call runs. A table filled
 * at compile time holds one function pointer per level, and both entry points index it with
 * simd::level(). They differ only in whether they pass an energies pointer or null.
 */
#include "CrossSums.h"

#include "CrossSumsBody.h"
#include "SimdLanes.h"
#include "WideKernels.h"

namespace
{
    using Form = void (*) (const double*, const double*, int, int, double*, CrossSumEnergies*) noexcept;

    template <class L>
    void form (const double* ref, const double* y, int n, int count, double* out, CrossSumEnergies* energies) noexcept
    {
        // Tested once per call: the body is compiled with or without the energy chains, so its
        // loop over j carries no branch for them.
        if (energies != nullptr)
            crosssums::crossSums<L, true> (ref, y, n, count, out, energies);
        else
            crosssums::crossSums<L, false> (ref, y, n, count, out, nullptr);
    }

    constexpr Form scalarForm = form<ScalarLanes>;
#if defined(__SSE2__)
    constexpr Form sse2Form = form<Sse2Lanes>;
#endif

    struct FormAtLevel
    {
        Form form;
        const char* name;
    };

    // The best form at or below a level.
    constexpr FormAtLevel formAt (SimdLevel level) noexcept
    {
#if ZG_WIDE_KERNELS
        // Highest level first, because a higher level would pass the lower tests too.
        if (level >= SimdLevel::avx512)
            return { crossSumsAvx512, "avx512" };
        // The avx2 level also lands here, as index 3 of the table.
        if (level >= SimdLevel::avx)
            return { crossSumsAvx, "avx" };
#endif
#if defined(__SSE2__)
        if (level >= SimdLevel::sse2)
            return { sse2Form, "sse2" };
#endif
        return { scalarForm, "scalar" };
    }

    // Addresses only: constant-initialised, so a kernel called from another static
    // initialiser finds them.
    constexpr Form forms[] { formAt (SimdLevel::scalar).form, formAt (SimdLevel::sse2).form,
                             formAt (SimdLevel::avx).form, formAt (SimdLevel::avx2).form,
                             formAt (SimdLevel::avx512).form };
}

void crossSumsInto (const double* ref, const double* y, int n, int count, double* out) noexcept
{
    // The level's number is the index, so forms must keep the enumerators' order.
    forms[(int) simd::level()](ref, y, n, count, out, nullptr);
}

void crossSumsAndEnergiesInto (const double* ref, const double* y, int n, int count, double* out,
                               CrossSumEnergies& energies) noexcept
{
    forms[(int) simd::level()](ref, y, n, count, out, &energies);
}

const char* crossSumsFormName (SimdLevel level) noexcept
{
    return formAt (level).name;
}
