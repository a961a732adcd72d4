#include "CrossSums.h"

#include "CrossSumsBody.h"
#include "SimdLanes.h"
#include "WideKernels.h"

namespace
{
    using Form = void (*) (const double*, const double*, int, int, double*) noexcept;

    void scalarForm (const double* ref, const double* y, int n, int count, double* out) noexcept
    {
        crosssums::crossSums<ScalarLanes> (ref, y, n, count, out);
    }

#if defined(__SSE2__)
    void sse2Form (const double* ref, const double* y, int n, int count, double* out) noexcept
    {
        crosssums::crossSums<Sse2Lanes> (ref, y, n, count, out);
    }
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
        if (level >= SimdLevel::avx512)
            return { crossSumsAvx512, "avx512" };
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
    forms[(int) simd::level()](ref, y, n, count, out);
}

const char* crossSumsFormName (SimdLevel level) noexcept
{
    return formAt (level).name;
}
