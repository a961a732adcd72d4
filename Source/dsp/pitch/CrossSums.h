#pragma once

// out[k] = sum over j < n of ref[j] y[k + j], for k = 0 ... count - 1.
//
// Every out[k] is one chain of products added in order of j, starting from 0, with
// the multiply and the add rounded separately: the value is the plain loop's to the
// last bit whichever of the kernels below runs. The lags go side by side in vector
// lanes, eight at a time in SSE2 (every x86-64 processor), up to 32 at a time in AVX
// and up to 64 in AVX-512 where the processor and the operating system support them,
// chosen once when the library loads.
void crossSumsInto (const double* ref, const double* y, int n, int count, double* out) noexcept;

enum class CrossSumsKernel
{
    scalar,
    sse2,
    avx,
    avx512
};

// The kernel crossSumsInto runs, and its name ("scalar", "sse2", "avx", "avx512").
CrossSumsKernel chosenCrossSumsKernel() noexcept;
const char* crossSumsKernelName (CrossSumsKernel kernel) noexcept;

// One given kernel, for tests and benchmarks: false (and nothing written) where this
// build or this processor cannot run it.
bool crossSumsWith (CrossSumsKernel kernel, const double* ref, const double* y, int n, int count,
                    double* out) noexcept;
