/*
 * Runs the grain read in the widest form the processor level allows, through a table of function
 * pointers filled at compile time and indexed by simd::level().
 */
#include "GrainContent.h"

#include "GrainContentBody.h"
#include "SimdLanes.h"
#include "WideKernels.h"

namespace
{
    using Form = void (*) (const GrainRead&, float*) noexcept;

    void scalarForm (const GrainRead& read, float* out) noexcept
    {
        graincontent::grainContent<ScalarLanes> (read, out);
    }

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
            return { grainContentAvx512, "avx512" };
        if (level >= SimdLevel::avx2)
            return { grainContentAvx2, "avx2" };
#endif
        // The sse2 and avx levels end here too: the body reads its input through gathers, which
        // x86 has only from AVX2 on.
        return { scalarForm, "scalar" };
    }

    // Addresses only: constant-initialised, so a kernel called from another static
    // initialiser finds them.
    constexpr Form forms[] { formAt (SimdLevel::scalar).form, formAt (SimdLevel::sse2).form,
                             formAt (SimdLevel::avx).form, formAt (SimdLevel::avx2).form,
                             formAt (SimdLevel::avx512).form };
}

void grainContent (const GrainRead& read, float* out) noexcept
{
    forms[(int) simd::level()](read, out);
}

const char* grainContentFormName (SimdLevel level) noexcept
{
    // The table is filled from the same formAt, so the name matches the form run at that level.
    return formAt (level).name;
}
