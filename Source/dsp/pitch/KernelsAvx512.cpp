// Compiled with -mavx512f. AVX-512 has fused multiply-adds; with contraction off the
// compiler does not use them. Nothing here may be shared with code built for less: only
// this file's own lane type is instantiated.
#include "WideKernels.h"

#if ZG_WIDE_KERNELS
// GCC 12 warns about the deliberately undefined source operand inside its own gather,
// rounding and conversion intrinsics (a false alarm in its headers).
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "CrossSumsBody.h"
#include "GrainContentBody.h"
#include "SimdLanes.h"

void crossSumsAvx512 (const double* ref, const double* y, int n, int count, double* out,
                      CrossSumEnergies* energies) noexcept
{
    if (energies != nullptr)
        crosssums::crossSums<Avx512Lanes, true> (ref, y, n, count, out, energies);
    else
        crosssums::crossSums<Avx512Lanes, false> (ref, y, n, count, out, nullptr);
    _mm256_zeroupper();
}

void grainContentAvx512 (const GrainRead& read, float* out) noexcept
{
    graincontent::grainContent<Avx512Lanes> (read, out);
    _mm256_zeroupper();
}
#endif
