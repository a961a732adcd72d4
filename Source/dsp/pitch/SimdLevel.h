#pragma once

// The one choice of vector code for the kernels that have several forms (the cross
// sums of the correlations, the grain content): an instruction-set level, the highest
// the processor and the operating system support unless the environment variable
// ZG_SIMD names a lower one ("scalar", "sse2", "avx", "avx2", "avx512"), read when the
// library loads. Each kernel family runs its best form at or below the level: the cross
// sums have SSE2, AVX and AVX-512 forms, the grain content AVX2 and AVX-512 forms, both
// a portable one. Every form gives the same numbers to the last bit; the level only
// changes the speed.
enum class SimdLevel
{
    scalar,
    sse2,
    avx,
    avx2,
    avx512
};

inline constexpr SimdLevel allSimdLevels[] { SimdLevel::scalar, SimdLevel::sse2, SimdLevel::avx, SimdLevel::avx2,
                                             SimdLevel::avx512 };

namespace simd
{
    // The highest level this build and this processor can run.
    SimdLevel machineLevel() noexcept;

    // The level the kernels run at now.
    SimdLevel level() noexcept;

    // Runs the kernels at `level` from now on (tests and benchmarks compare the levels):
    // false, and nothing changed, when the processor or this build cannot run it. Not
    // to be called while audio runs.
    bool setLevel (SimdLevel level) noexcept;

    // "scalar", "sse2", "avx", "avx2", "avx512".
    const char* levelName (SimdLevel level) noexcept;

    // A level's name as above; false for anything else.
    bool parseLevel (const char* text, SimdLevel& level) noexcept;

    // The level ZG_SIMD asks for capped at the machine's (the machine's when the
    // variable is unset or names no level): what the library starts with.
    SimdLevel levelFromEnvironment() noexcept;
}
