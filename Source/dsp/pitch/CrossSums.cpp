#include "CrossSums.h"

#include "CpuFeatures.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if ZG_X86_DISPATCH
#include <immintrin.h>
#endif

namespace
{
    using Kernel = void (*) (const double*, const double*, int, int, double*) noexcept;

    // Four independent lags at a time, then one: the portable form, and the tail of
    // the vector kernels.
    void scalarLags (const double* ref, const double* y, int n, int k, int count, double* out) noexcept
    {
        for (; k + 3 < count; k += 4)
        {
            double c0 = 0.0, c1 = 0.0, c2 = 0.0, c3 = 0.0;
            for (int j = 0; j < n; ++j)
            {
                const double r = ref[j];
                c0 += r * y[k + j];
                c1 += r * y[k + j + 1];
                c2 += r * y[k + j + 2];
                c3 += r * y[k + j + 3];
            }
            out[k] = c0;
            out[k + 1] = c1;
            out[k + 2] = c2;
            out[k + 3] = c3;
        }
        for (; k < count; ++k)
        {
            double c = 0.0;
            for (int j = 0; j < n; ++j)
                c += ref[j] * y[k + j];
            out[k] = c;
        }
    }

    void scalarKernel (const double* ref, const double* y, int n, int count, double* out) noexcept
    {
        scalarLags (ref, y, n, 0, count, out);
    }

#if defined(__SSE2__)
    // R registers of two lags each per pass over j.
    template <int R>
    inline int sse2Lags (const double* ref, const double* y, int n, int k, int count, double* out) noexcept
    {
        for (; k + 2 * R - 1 < count; k += 2 * R)
        {
            __m128d c[R];
            for (int q = 0; q < R; ++q)
                c[q] = _mm_setzero_pd();
            for (int j = 0; j < n; ++j)
            {
                const __m128d r = _mm_set1_pd (ref[j]);
                for (int q = 0; q < R; ++q)
                    c[q] = _mm_add_pd (c[q], _mm_mul_pd (r, _mm_loadu_pd (y + k + j + 2 * q)));
            }
            for (int q = 0; q < R; ++q)
                _mm_storeu_pd (out + k + 2 * q, c[q]);
        }
        return k;
    }

    void sse2Kernel (const double* ref, const double* y, int n, int count, double* out) noexcept
    {
        int k = sse2Lags<8> (ref, y, n, 0, count, out);
        k = sse2Lags<2> (ref, y, n, k, count, out);
        k = sse2Lags<1> (ref, y, n, k, count, out);
        scalarLags (ref, y, n, k, count, out);
    }
#endif

#if ZG_X86_DISPATCH
    // R registers of four lags each per pass over j. AVX has no fused multiply-add, so
    // product and sum round as in the scalar loop.
    template <int R>
    __attribute__ ((target ("avx"))) inline int avxLags (const double* ref, const double* y, int n, int k, int count,
                                                         double* out) noexcept
    {
        for (; k + 4 * R - 1 < count; k += 4 * R)
        {
            __m256d c[R];
            for (int q = 0; q < R; ++q)
                c[q] = _mm256_setzero_pd();
            for (int j = 0; j < n; ++j)
            {
                const __m256d r = _mm256_broadcast_sd (ref + j);
                for (int q = 0; q < R; ++q)
                    c[q] = _mm256_add_pd (c[q], _mm256_mul_pd (r, _mm256_loadu_pd (y + k + j + 4 * q)));
            }
            for (int q = 0; q < R; ++q)
                _mm256_storeu_pd (out + k + 4 * q, c[q]);
        }
        return k;
    }

    // The last 1 ... 4R - 1 lags in one pass: R registers, the last of them masked (a
    // masked load touches no memory outside its mask).
    template <int R>
    __attribute__ ((target ("avx"))) inline void avxLastLags (const double* ref, const double* y, int n, int k,
                                                              int count, double* out) noexcept
    {
        const int last = count - k - 4 * (R - 1); // lanes used in the last register, 1 ... 4
        const __m256i mask = _mm256_set_epi64x (last > 3 ? -1 : 0, last > 2 ? -1 : 0, last > 1 ? -1 : 0, -1);
        __m256d c[R];
        for (int q = 0; q < R; ++q)
            c[q] = _mm256_setzero_pd();
        for (int j = 0; j < n; ++j)
        {
            const __m256d r = _mm256_broadcast_sd (ref + j);
            for (int q = 0; q < R - 1; ++q)
                c[q] = _mm256_add_pd (c[q], _mm256_mul_pd (r, _mm256_loadu_pd (y + k + j + 4 * q)));
            c[R - 1] = _mm256_add_pd (c[R - 1],
                                      _mm256_mul_pd (r, _mm256_maskload_pd (y + k + j + 4 * (R - 1), mask)));
        }
        for (int q = 0; q < R - 1; ++q)
            _mm256_storeu_pd (out + k + 4 * q, c[q]);
        _mm256_maskstore_pd (out + k + 4 * (R - 1), mask, c[R - 1]);
    }

    __attribute__ ((target ("avx"))) void avxKernel (const double* ref, const double* y, int n, int count,
                                                     double* out) noexcept
    {
        // Eight registers keep enough independent additions in flight to cover their
        // latency; what is left takes one more pass with as many as it needs.
        const int k = avxLags<8> (ref, y, n, 0, count, out);
        switch ((count - k + 3) / 4)
        {
            case 1: avxLastLags<1> (ref, y, n, k, count, out); break;
            case 2: avxLastLags<2> (ref, y, n, k, count, out); break;
            case 3: avxLastLags<3> (ref, y, n, k, count, out); break;
            case 4: avxLastLags<4> (ref, y, n, k, count, out); break;
            case 5: avxLastLags<5> (ref, y, n, k, count, out); break;
            case 6: avxLastLags<6> (ref, y, n, k, count, out); break;
            case 7: avxLastLags<7> (ref, y, n, k, count, out); break;
            case 8: avxLastLags<8> (ref, y, n, k, count, out); break;
            default: break;
        }
        // Code after this runs in SSE registers: with the upper halves of the AVX
        // registers left dirty, every SSE instruction ran several times slower, and the
        // compiler does not clear them before every way out.
        _mm256_zeroupper();
    }

    // The same with eight lags to a register. AVX-512 has fused multiply-adds; this
    // library is built with contraction off, so they are not used.
    template <int R>
    __attribute__ ((target ("avx512f"))) inline int avx512Lags (const double* ref, const double* y, int n, int k,
                                                                int count, double* out) noexcept
    {
        for (; k + 8 * R - 1 < count; k += 8 * R)
        {
            __m512d c[R];
            for (int q = 0; q < R; ++q)
                c[q] = _mm512_setzero_pd();
            for (int j = 0; j < n; ++j)
            {
                const __m512d r = _mm512_set1_pd (ref[j]);
                for (int q = 0; q < R; ++q)
                    c[q] = _mm512_add_pd (c[q], _mm512_mul_pd (r, _mm512_loadu_pd (y + k + j + 8 * q)));
            }
            for (int q = 0; q < R; ++q)
                _mm512_storeu_pd (out + k + 8 * q, c[q]);
        }
        return k;
    }

    template <int R>
    __attribute__ ((target ("avx512f"))) inline void avx512LastLags (const double* ref, const double* y, int n,
                                                                     int k, int count, double* out) noexcept
    {
        const int last = count - k - 8 * (R - 1); // lanes used in the last register, 1 ... 8
        const auto mask = (__mmask8) ((1u << last) - 1u);
        __m512d c[R];
        for (int q = 0; q < R; ++q)
            c[q] = _mm512_setzero_pd();
        for (int j = 0; j < n; ++j)
        {
            const __m512d r = _mm512_set1_pd (ref[j]);
            for (int q = 0; q < R - 1; ++q)
                c[q] = _mm512_add_pd (c[q], _mm512_mul_pd (r, _mm512_loadu_pd (y + k + j + 8 * q)));
            c[R - 1] = _mm512_add_pd (c[R - 1],
                                      _mm512_mul_pd (r, _mm512_maskz_loadu_pd (mask, y + k + j + 8 * (R - 1))));
        }
        for (int q = 0; q < R - 1; ++q)
            _mm512_storeu_pd (out + k + 8 * q, c[q]);
        _mm512_mask_storeu_pd (out + k + 8 * (R - 1), mask, c[R - 1]);
    }

    __attribute__ ((target ("avx512f"))) void avx512Kernel (const double* ref, const double* y, int n, int count,
                                                            double* out) noexcept
    {
        const int k = avx512Lags<8> (ref, y, n, 0, count, out);
        switch ((count - k + 7) / 8)
        {
            case 1: avx512LastLags<1> (ref, y, n, k, count, out); break;
            case 2: avx512LastLags<2> (ref, y, n, k, count, out); break;
            case 3: avx512LastLags<3> (ref, y, n, k, count, out); break;
            case 4: avx512LastLags<4> (ref, y, n, k, count, out); break;
            case 5: avx512LastLags<5> (ref, y, n, k, count, out); break;
            case 6: avx512LastLags<6> (ref, y, n, k, count, out); break;
            case 7: avx512LastLags<7> (ref, y, n, k, count, out); break;
            case 8: avx512LastLags<8> (ref, y, n, k, count, out); break;
            default: break;
        }
        _mm256_zeroupper();
    }
#endif

    Kernel kernelFor (CrossSumsKernel which) noexcept
    {
        switch (which)
        {
            case CrossSumsKernel::avx512:
#if ZG_X86_DISPATCH
                return cpu::hasAvx512f() ? avx512Kernel : nullptr;
#else
                return nullptr;
#endif
            case CrossSumsKernel::avx:
#if ZG_X86_DISPATCH
                return cpu::hasAvx() ? avxKernel : nullptr;
#else
                return nullptr;
#endif
            case CrossSumsKernel::sse2:
#if defined(__SSE2__)
                return sse2Kernel;
#else
                return nullptr;
#endif
            case CrossSumsKernel::scalar:
                return scalarKernel;
        }
        return nullptr;
    }

    CrossSumsKernel bestKernel() noexcept
    {
        if (kernelFor (CrossSumsKernel::avx512) != nullptr)
            return CrossSumsKernel::avx512;
        if (kernelFor (CrossSumsKernel::avx) != nullptr)
            return CrossSumsKernel::avx;
        if (kernelFor (CrossSumsKernel::sse2) != nullptr)
            return CrossSumsKernel::sse2;
        return CrossSumsKernel::scalar;
    }

    // The portable kernel from the start (constant initialisation), the best one from
    // when the library's initialisers run, before any audio: a static initialiser
    // elsewhere that runs first still finds a kernel that works.
#if defined(__SSE2__)
    CrossSumsKernel chosenKind = CrossSumsKernel::sse2;
    Kernel chosen = sse2Kernel;
#else
    CrossSumsKernel chosenKind = CrossSumsKernel::scalar;
    Kernel chosen = scalarKernel;
#endif
    [[maybe_unused]] const bool choseAtLoad = [] {
        chosenKind = bestKernel();
        chosen = kernelFor (chosenKind);
        return true;
    }();
}

void crossSumsInto (const double* ref, const double* y, int n, int count, double* out) noexcept
{
    chosen (ref, y, n, count, out);
}

CrossSumsKernel chosenCrossSumsKernel() noexcept
{
    return chosenKind;
}

const char* crossSumsKernelName (CrossSumsKernel kernel) noexcept
{
    switch (kernel)
    {
        case CrossSumsKernel::avx512: return "avx512";
        case CrossSumsKernel::avx: return "avx";
        case CrossSumsKernel::sse2: return "sse2";
        case CrossSumsKernel::scalar: return "scalar";
    }
    return "scalar";
}

bool crossSumsWith (CrossSumsKernel kernel, const double* ref, const double* y, int n, int count,
                    double* out) noexcept
{
    const Kernel k = kernelFor (kernel);
    if (k == nullptr)
        return false;
    k (ref, y, n, count, out);
    return true;
}
