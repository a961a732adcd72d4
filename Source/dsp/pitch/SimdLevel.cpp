/*
 * Finds the highest vector level the processor can run, lowers it if the environment asks for
 * less, and keeps the result in one atomic that level() reads. Levels are compared as integers, so
 * the enum must stay ordered from narrowest to widest.
 */
#include "SimdLevel.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
#if defined(__GNUC__) && defined(__x86_64__)
    SimdLevel detectMachineLevel() noexcept
    {
        // GCC's and Clang's checks include the operating system's support for saving
        // the wider registers.
        __builtin_cpu_init();
        // Tested from widest to narrowest, since a processor with AVX-512 also passes the later
        // checks and the first match wins.
        if (__builtin_cpu_supports ("avx512f"))
            return SimdLevel::avx512;
        if (__builtin_cpu_supports ("avx2"))
            return SimdLevel::avx2;
        if (__builtin_cpu_supports ("avx"))
            return SimdLevel::avx;
        // No check is needed here: SSE2 is part of the x86-64 baseline.
        return SimdLevel::sse2;
    }
#else
    SimdLevel detectMachineLevel() noexcept
    {
        return SimdLevel::scalar;
    }
#endif

    // The portable level from the start (constant initialisation), the chosen one from
    // when the library's initialisers run, before any audio: a static initialiser
    // elsewhere that runs first still finds kernels that work.
    std::atomic<int> current { (int) SimdLevel::scalar };

    // The variable exists only for its initialiser, which replaces the scalar start value during
    // static initialisation.
    [[maybe_unused]] const bool choseAtLoad = [] {
        current.store ((int) simd::levelFromEnvironment(), std::memory_order_relaxed);
        return true;
    }();
}

namespace simd
{
    SimdLevel machineLevel() noexcept
    {
        // A function-local static, so detection runs once on first use and works even when another
        // static initialiser calls in early.
        static const SimdLevel machine = detectMachineLevel();
        return machine;
    }

    SimdLevel level() noexcept
    {
        return (SimdLevel) current.load (std::memory_order_relaxed);
    }

    bool setLevel (SimdLevel wanted) noexcept
    {
        // The lower bound catches integers cast to the enum that match no level.
        if ((int) wanted < 0 || (int) wanted > (int) machineLevel())
            return false;
        current.store ((int) wanted, std::memory_order_relaxed);
        return true;
    }

    const char* levelName (SimdLevel level) noexcept
    {
        switch (level)
        {
            case SimdLevel::scalar: return "scalar";
            case SimdLevel::sse2: return "sse2";
            case SimdLevel::avx: return "avx";
            case SimdLevel::avx2: return "avx2";
            case SimdLevel::avx512: return "avx512";
        }
        return "scalar";
    }

    bool parseLevel (const char* text, SimdLevel& level) noexcept
    {
        if (text == nullptr)
            return false;
        for (auto candidate : allSimdLevels)
        {
            // The match is exact and case-sensitive; on failure the caller's level keeps its
            // value.
            if (std::strcmp (text, levelName (candidate)) == 0)
            {
                level = candidate;
                return true;
            }
        }
        return false;
    }

    SimdLevel levelFromEnvironment() noexcept
    {
        const SimdLevel machine = machineLevel();
        SimdLevel asked = machine;
        if (! parseLevel (std::getenv ("ZG_SIMD"), asked))
            return machine;
        // On an AVX2 machine "avx" gives 2 < 3 and is used, while "avx512" gives 4 and falls back
        // to avx2.
        return (int) asked < (int) machine ? asked : machine;
    }
}
