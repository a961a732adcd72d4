#pragma once

#include <cstdint>

// The content of one grain: the input read with a Catmull-Rom cubic at the positions
// analysisPosition + (i - centreFraction) for i = firstIndex ... firstIndex + count - 1,
// times its content weight, rounded to float. input[0] is the input sample at index
// firstRead, and the run covers the sample before the first position to the second
// after the last.
struct GrainRead
{
    const double* input = nullptr;
    int64_t firstRead = 0;
    double analysisPosition = 0.0;
    double centreFraction = 0.0;
    int firstIndex = 0;
    int count = 0;
    const double* weights = nullptr; // weights[k] belongs to i = firstIndex + k
    double gain = 1.0;               // applied to the weights when scaled
    bool scaled = false;
};

// Catmull-Rom cubic through s[-1] ... s[2] at the fraction mu past s[0]:
// y = ((c3 mu + c2) mu + c1) mu + s0.
inline double catmullRom (const double* s, double mu) noexcept
{
    const double sm1 = s[-1], s0 = s[0], s1 = s[1], s2 = s[2];
    const double c3 = 0.5 * (s2 - sm1) + 1.5 * (s0 - s1);
    const double c2 = sm1 - 2.5 * s0 + 2.0 * s1 - 0.5 * s2;
    const double c1 = 0.5 * (s1 - sm1);
    return ((c3 * mu + c2) * mu + c1) * mu + s0;
}

// out[k] for k < count. Every lane does the scalar arithmetic in the same order, so
// every kernel gives the same floats; the widest one the processor has runs (AVX-512
// or AVX2 with gathers, else SSE2), chosen when the library loads.
void grainContent (const GrainRead& read, float* out) noexcept;

enum class GrainKernel
{
    scalar,
    avx2,
    avx512
};

// One given kernel, for tests and benchmarks: false where it cannot run here.
bool grainContentWith (GrainKernel kernel, const GrainRead& read, float* out) noexcept;
