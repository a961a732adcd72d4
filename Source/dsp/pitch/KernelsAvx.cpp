// Compiled with -mavx. Nothing here may be shared with code built for less: only this
// file's own lane type is instantiated.
#include "WideKernels.h"

#if ZG_WIDE_KERNELS
#include "CrossSumsBody.h"
#include "SimdLanes.h"

void crossSumsAvx (const double* ref, const double* y, int n, int count, double* out,
                   CrossSumEnergies* energies) noexcept
{
    if (energies != nullptr)
        crosssums::crossSums<AvxLanes, true> (ref, y, n, count, out, energies);
    else
        crosssums::crossSums<AvxLanes, false> (ref, y, n, count, out, nullptr);
    // Code after this runs in SSE registers, several times slower while the upper
    // halves of the AVX registers are dirty.
    _mm256_zeroupper();
}
#endif
