// Compiled with -mavx2 (no fused multiply-add). Nothing here may be shared with code
// built for less: only this file's own lane type is instantiated.
#include "WideKernels.h"

#if ZG_WIDE_KERNELS
// GCC 12 warns about the deliberately undefined source operand inside its own gather,
// rounding and conversion intrinsics (a false alarm in its headers).
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "GrainContentBody.h"
#include "SimdLanes.h"

void grainContentAvx2 (const GrainRead& read, float* out) noexcept
{
    graincontent::grainContent<Avx2Lanes> (read, out);
    _mm256_zeroupper();
}
#endif
