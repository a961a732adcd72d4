#pragma once

#include "SimdLevel.h"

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

// out[k] for k < count, read with the Catmull-Rom cubic through s[-1] ... s[2] at the
// fraction mu past s[0], y = ((c3 mu + c2) mu + c1) mu + s0 with
// c3 = 0.5 (s2 - s[-1]) + 1.5 (s0 - s1), c2 = s[-1] - 2.5 s0 + 2 s1 - 0.5 s2 and
// c1 = 0.5 (s1 - s[-1]). Every lane does this arithmetic in the same order, so every
// form gives the same floats: AVX-512 and AVX2 (with gathers) at the levels that have
// them (SimdLevel.h), else one sample at a time.
void grainContent (const GrainRead& read, float* out) noexcept;

// The form grainContent runs at a level: "scalar", "avx2" or "avx512".
const char* grainContentFormName (SimdLevel level) noexcept;
