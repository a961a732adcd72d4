#include "GrainContent.h"

#include "CpuFeatures.h"

#include <cmath>

#if ZG_X86_DISPATCH
#include <immintrin.h>
#endif

namespace
{
    using Kernel = void (*) (const GrainRead&, float*) noexcept;

    inline float scalarSample (const GrainRead& r, int k) noexcept
    {
        const double offset = (r.firstIndex + k) - r.centreFraction;
        const double weight = r.scaled ? r.gain * r.weights[k] : r.weights[k];
        const double position = r.analysisPosition + offset;
        const double positionFloor = std::floor (position);
        const double value = catmullRom (r.input + ((int64_t) positionFloor - r.firstRead), position - positionFloor);
        return (float) (value * weight);
    }

    void scalarKernel (const GrainRead& r, float* out) noexcept
    {
        for (int k = 0; k < r.count; ++k)
            out[k] = scalarSample (r, k);
    }

#if ZG_X86_DISPATCH
// GCC 12 warns about the deliberately undefined source operand inside its own gather,
// rounding and conversion intrinsics (a false alarm in its headers).
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    // Four lanes: the position's floor by rounding towards minus infinity (exact, as
    // floor is), its index relative to the run as a small integer, the four samples
    // gathered, then the cubic as in catmullRom.
    __attribute__ ((target ("avx2"))) void avx2Kernel (const GrainRead& r, float* out) noexcept
    {
        const __m256d lane = _mm256_set_pd (3.0, 2.0, 1.0, 0.0);
        const __m256d fraction = _mm256_set1_pd (r.centreFraction);
        const __m256d start = _mm256_set1_pd (r.analysisPosition);
        const __m256d firstRead = _mm256_set1_pd ((double) r.firstRead);
        const __m256d gain = _mm256_set1_pd (r.gain);
        const __m256d half = _mm256_set1_pd (0.5), oneHalf = _mm256_set1_pd (1.5);
        const __m256d twoHalf = _mm256_set1_pd (2.5), two = _mm256_set1_pd (2.0);
        const double* base = r.input;
        int k = 0;
        for (; k + 3 < r.count; k += 4)
        {
            const __m256d i = _mm256_add_pd (_mm256_set1_pd ((double) (r.firstIndex + k)), lane);
            const __m256d position = _mm256_add_pd (start, _mm256_sub_pd (i, fraction));
            const __m256d positionFloor = _mm256_round_pd (position, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m256d mu = _mm256_sub_pd (position, positionFloor);
            const __m128i index = _mm256_cvttpd_epi32 (_mm256_sub_pd (positionFloor, firstRead));
            const __m256d sm1 = _mm256_i32gather_pd (base - 1, index, 8);
            const __m256d s0 = _mm256_i32gather_pd (base, index, 8);
            const __m256d s1 = _mm256_i32gather_pd (base + 1, index, 8);
            const __m256d s2 = _mm256_i32gather_pd (base + 2, index, 8);
            const __m256d c3 = _mm256_add_pd (_mm256_mul_pd (half, _mm256_sub_pd (s2, sm1)),
                                              _mm256_mul_pd (oneHalf, _mm256_sub_pd (s0, s1)));
            const __m256d c2 = _mm256_sub_pd (
                _mm256_add_pd (_mm256_sub_pd (sm1, _mm256_mul_pd (twoHalf, s0)), _mm256_mul_pd (two, s1)),
                _mm256_mul_pd (half, s2));
            const __m256d c1 = _mm256_mul_pd (half, _mm256_sub_pd (s1, sm1));
            __m256d value = _mm256_add_pd (_mm256_mul_pd (c3, mu), c2);
            value = _mm256_add_pd (_mm256_mul_pd (value, mu), c1);
            value = _mm256_add_pd (_mm256_mul_pd (value, mu), s0);
            __m256d weight = _mm256_loadu_pd (r.weights + k);
            if (r.scaled)
                weight = _mm256_mul_pd (gain, weight);
            _mm_storeu_ps (out + k, _mm256_cvtpd_ps (_mm256_mul_pd (value, weight)));
        }
        _mm256_zeroupper();
        for (; k < r.count; ++k)
            out[k] = scalarSample (r, k);
    }

    // The same eight lanes at a time.
    __attribute__ ((target ("avx512f"))) void avx512Kernel (const GrainRead& r, float* out) noexcept
    {
        const __m512d lane = _mm512_set_pd (7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0);
        const __m512d fraction = _mm512_set1_pd (r.centreFraction);
        const __m512d start = _mm512_set1_pd (r.analysisPosition);
        const __m512d firstRead = _mm512_set1_pd ((double) r.firstRead);
        const __m512d gain = _mm512_set1_pd (r.gain);
        const __m512d half = _mm512_set1_pd (0.5), oneHalf = _mm512_set1_pd (1.5);
        const __m512d twoHalf = _mm512_set1_pd (2.5), two = _mm512_set1_pd (2.0);
        const double* base = r.input;
        int k = 0;
        for (; k + 7 < r.count; k += 8)
        {
            const __m512d i = _mm512_add_pd (_mm512_set1_pd ((double) (r.firstIndex + k)), lane);
            const __m512d position = _mm512_add_pd (start, _mm512_sub_pd (i, fraction));
            const __m512d positionFloor =
                _mm512_roundscale_pd (position, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
            const __m512d mu = _mm512_sub_pd (position, positionFloor);
            const __m256i index = _mm512_cvttpd_epi32 (_mm512_sub_pd (positionFloor, firstRead));
            const __m512d sm1 = _mm512_i32gather_pd (index, base - 1, 8);
            const __m512d s0 = _mm512_i32gather_pd (index, base, 8);
            const __m512d s1 = _mm512_i32gather_pd (index, base + 1, 8);
            const __m512d s2 = _mm512_i32gather_pd (index, base + 2, 8);
            const __m512d c3 = _mm512_add_pd (_mm512_mul_pd (half, _mm512_sub_pd (s2, sm1)),
                                              _mm512_mul_pd (oneHalf, _mm512_sub_pd (s0, s1)));
            const __m512d c2 = _mm512_sub_pd (
                _mm512_add_pd (_mm512_sub_pd (sm1, _mm512_mul_pd (twoHalf, s0)), _mm512_mul_pd (two, s1)),
                _mm512_mul_pd (half, s2));
            const __m512d c1 = _mm512_mul_pd (half, _mm512_sub_pd (s1, sm1));
            __m512d value = _mm512_add_pd (_mm512_mul_pd (c3, mu), c2);
            value = _mm512_add_pd (_mm512_mul_pd (value, mu), c1);
            value = _mm512_add_pd (_mm512_mul_pd (value, mu), s0);
            __m512d weight = _mm512_loadu_pd (r.weights + k);
            if (r.scaled)
                weight = _mm512_mul_pd (gain, weight);
            _mm256_storeu_ps (out + k, _mm512_cvtpd_ps (_mm512_mul_pd (value, weight)));
        }
        _mm256_zeroupper();
        for (; k < r.count; ++k)
            out[k] = scalarSample (r, k);
    }
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif
#endif

    Kernel kernelFor (GrainKernel which) noexcept
    {
        switch (which)
        {
            case GrainKernel::avx512:
#if ZG_X86_DISPATCH
                return cpu::hasAvx512f() ? avx512Kernel : nullptr;
#else
                return nullptr;
#endif
            case GrainKernel::avx2:
#if ZG_X86_DISPATCH
                return cpu::hasAvx2() ? avx2Kernel : nullptr;
#else
                return nullptr;
#endif
            case GrainKernel::scalar:
                return scalarKernel;
        }
        return nullptr;
    }

    Kernel bestKernel() noexcept
    {
        if (auto k = kernelFor (GrainKernel::avx512))
            return k;
        if (auto k = kernelFor (GrainKernel::avx2))
            return k;
        return scalarKernel;
    }

    // The portable kernel from the start (constant initialisation), the best one from
    // when the library's initialisers run, before any audio.
    Kernel chosen = scalarKernel;
    [[maybe_unused]] const bool choseAtLoad = [] {
        chosen = bestKernel();
        return true;
    }();
}

void grainContent (const GrainRead& read, float* out) noexcept
{
    chosen (read, out);
}

bool grainContentWith (GrainKernel kernel, const GrainRead& read, float* out) noexcept
{
    const Kernel k = kernelFor (kernel);
    if (k == nullptr)
        return false;
    k (read, out);
    return true;
}
