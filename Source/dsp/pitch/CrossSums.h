#pragma once

#include "SimdLevel.h"

// out[k] = sum over j < n of ref[j] y[k + j], for k = 0 ... count - 1.
//
// Every out[k] is one chain of products added in order of j, starting from 0, with
// the multiply and the add rounded separately: the value is the plain loop's to the
// last bit whichever form runs. The lags go side by side in vector lanes, up to eight
// registers at a time: SSE2 (2 lanes, every x86-64 processor), AVX (4) and AVX-512
// (8) at the levels that have them (SimdLevel.h), else one lag to a lane.
void crossSumsInto (const double* ref, const double* y, int n, int count, double* out) noexcept;

// The sums of ref[j]^2 (ref) and of y[j]^2 (first, the first lag's window) over j < n,
// each in order of j from 0, as the plain loop sums them.
struct CrossSumEnergies
{
    double ref = 0.0, first = 0.0;
};

// crossSumsInto, and the energies in the same pass over j: their chains of additions
// run beside the lags' instead of after them.
void crossSumsAndEnergiesInto (const double* ref, const double* y, int n, int count, double* out,
                               CrossSumEnergies& energies) noexcept;

// The form crossSumsInto runs at a level: "scalar", "sse2", "avx" (also at avx2) or
// "avx512".
const char* crossSumsFormName (SimdLevel level) noexcept;
