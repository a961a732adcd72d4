// Compiled with -mavx. Nothing here may be shared with code built for less: only this
// file's own lane type is instantiated.
#include "WideKernels.h"

#if ZG_WIDE_KERNELS
#include "CrossSumsBody.h"
#include "SimdLanes.h"

void crossSumsAvx (const double* ref, const double* y, int n, int count, double* out) noexcept
{
    crosssums::crossSums<AvxLanes> (ref, y, n, count, out);
    // Code after this runs in SSE registers, several times slower while the upper
    // halves of the AVX registers are dirty.
    _mm256_zeroupper();
}
#endif
