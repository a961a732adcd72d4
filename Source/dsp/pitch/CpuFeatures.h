#pragma once

// What the processor (and the operating system, which must save the wider registers)
// offers beyond x86-64's SSE2, for the kernels that choose their code at load time.
// GCC and Clang on x86-64 build those kernels with per-function target attributes;
// elsewhere everything runs the portable code.
#if defined(__GNUC__) && defined(__x86_64__)
#define ZG_X86_DISPATCH 1
#else
#define ZG_X86_DISPATCH 0
#endif

namespace cpu
{
    inline bool hasAvx() noexcept
    {
#if ZG_X86_DISPATCH
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx");
#else
        return false;
#endif
    }

    inline bool hasAvx2() noexcept
    {
#if ZG_X86_DISPATCH
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx2");
#else
        return false;
#endif
    }

    inline bool hasAvx512f() noexcept
    {
#if ZG_X86_DISPATCH
        __builtin_cpu_init();
        return __builtin_cpu_supports ("avx512f");
#else
        return false;
#endif
    }
}
