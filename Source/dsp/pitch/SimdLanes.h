#pragma once

// One register of double lanes per instruction set, with the few operations the
// vector kernels are written in, so that each kernel is one template body for every
// form. Each operation is the one rounding of the scalar operation in every lane (no
// fused multiply-add: the library is built with contraction off), so every form
// gives the scalar numbers to the bit.
//
// A type exists where the translation unit is compiled for its instruction set
// (__SSE2__, __AVX__, __AVX2__, __AVX512F__). The wider forms live in translation
// units of their own compiled with that instruction set; each instantiates only its
// own lane type, so no code built for a wider set is shared with a narrower one.
//
//   width                    lanes per register
//   Reg, Mask, Index         a register; the lanes a partial load or store touches;
//                            the lanes' sample indices for a gather
//   firstLanes (n)           the mask of lanes 0 ... n - 1 (1 <= n <= width)
//   zero, set1, laneNumbers  0; one value in every lane; 0, 1, 2 ... width - 1
//   load, loadFirst          width doubles; only the masked ones (no memory touched
//                            outside the mask, the other lanes 0)
//   store, storeFirst        the same for storing
//   add, sub, mul            lane by lane
//   floor                    rounding towards minus infinity (exact, as std::floor)
//   toIndex                  an integral value truncated to an index
//   gather, gatherFirst      base[index] in every lane; in the masked ones (0 elsewhere)
//   storeFloats, ...First    the lanes rounded to float and stored; the masked ones

#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX__) || defined(__AVX512F__)
#include <immintrin.h>
#endif

struct ScalarLanes
{
    static constexpr int width = 1;
    using Reg = double;
    using Mask = int;
    using Index = int64_t;

    static Mask firstLanes (int lanes) noexcept { return lanes; }
    static Reg zero() noexcept { return 0.0; }
    static Reg set1 (double v) noexcept { return v; }
    static Reg laneNumbers() noexcept { return 0.0; }
    static Reg load (const double* p) noexcept { return *p; }
    static Reg loadFirst (const double* p, Mask) noexcept { return *p; }
    static void store (double* p, Reg v) noexcept { *p = v; }
    static void storeFirst (double* p, Mask, Reg v) noexcept { *p = v; }
    static Reg add (Reg a, Reg b) noexcept { return a + b; }
    static Reg sub (Reg a, Reg b) noexcept { return a - b; }
    static Reg mul (Reg a, Reg b) noexcept { return a * b; }
    static Reg floor (Reg v) noexcept { return std::floor (v); }
    static Index toIndex (Reg v) noexcept { return (Index) v; }
    static Reg gather (const double* base, Index i) noexcept { return base[i]; }
    static Reg gatherFirst (const double* base, Index i, Mask) noexcept { return base[i]; }
    static void storeFloats (float* p, Reg v) noexcept { *p = (float) v; }
    static void storeFloatsFirst (float* p, Mask, Reg v) noexcept { *p = (float) v; }
};

#if defined(__SSE2__)
struct Sse2Lanes
{
    static constexpr int width = 2;
    using Reg = __m128d;
    using Mask = int; // how many lanes: 1 or 2

    static Mask firstLanes (int lanes) noexcept { return lanes; }
    static Reg zero() noexcept { return _mm_setzero_pd(); }
    static Reg set1 (double v) noexcept { return _mm_set1_pd (v); }
    static Reg load (const double* p) noexcept { return _mm_loadu_pd (p); }
    static Reg loadFirst (const double* p, Mask lanes) noexcept { return lanes > 1 ? _mm_loadu_pd (p) : _mm_load_sd (p); }
    static void store (double* p, Reg v) noexcept { _mm_storeu_pd (p, v); }
    static void storeFirst (double* p, Mask lanes, Reg v) noexcept
    {
        if (lanes > 1)
            _mm_storeu_pd (p, v);
        else
            _mm_store_sd (p, v);
    }
    static Reg add (Reg a, Reg b) noexcept { return _mm_add_pd (a, b); }
    static Reg sub (Reg a, Reg b) noexcept { return _mm_sub_pd (a, b); }
    static Reg mul (Reg a, Reg b) noexcept { return _mm_mul_pd (a, b); }
};
#endif

#if defined(__AVX__)
struct AvxLanes
{
    static constexpr int width = 4;
    using Reg = __m256d;
    using Mask = __m256i;

    static Mask firstLanes (int lanes) noexcept
    {
        return _mm256_set_epi64x (lanes > 3 ? -1 : 0, lanes > 2 ? -1 : 0, lanes > 1 ? -1 : 0, -1);
    }
    static Reg zero() noexcept { return _mm256_setzero_pd(); }
    static Reg set1 (double v) noexcept { return _mm256_set1_pd (v); }
    static Reg load (const double* p) noexcept { return _mm256_loadu_pd (p); }
    static Reg loadFirst (const double* p, Mask m) noexcept { return _mm256_maskload_pd (p, m); }
    static void store (double* p, Reg v) noexcept { _mm256_storeu_pd (p, v); }
    static void storeFirst (double* p, Mask m, Reg v) noexcept { _mm256_maskstore_pd (p, m, v); }
    static Reg add (Reg a, Reg b) noexcept { return _mm256_add_pd (a, b); }
    static Reg sub (Reg a, Reg b) noexcept { return _mm256_sub_pd (a, b); }
    static Reg mul (Reg a, Reg b) noexcept { return _mm256_mul_pd (a, b); }
};
#endif

#if defined(__AVX2__)
// AVX with gathers, for the grain content.
struct Avx2Lanes : AvxLanes
{
    using Index = __m128i;

    static Reg laneNumbers() noexcept { return _mm256_set_pd (3.0, 2.0, 1.0, 0.0); }
    static Reg floor (Reg v) noexcept { return _mm256_round_pd (v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static Index toIndex (Reg v) noexcept { return _mm256_cvttpd_epi32 (v); }
    static Reg gather (const double* base, Index i) noexcept { return _mm256_i32gather_pd (base, i, 8); }
    static Reg gatherFirst (const double* base, Index i, Mask m) noexcept
    {
        return _mm256_mask_i32gather_pd (_mm256_setzero_pd(), base, i, _mm256_castsi256_pd (m), 8);
    }
    static void storeFloats (float* p, Reg v) noexcept { _mm_storeu_ps (p, _mm256_cvtpd_ps (v)); }
    static void storeFloatsFirst (float* p, Mask m, Reg v) noexcept
    {
        // The four 64-bit lane masks narrowed to four 32-bit ones.
        const __m256i narrow = _mm256_permutevar8x32_epi32 (m, _mm256_set_epi32 (7, 5, 3, 1, 6, 4, 2, 0));
        _mm_maskstore_ps (p, _mm256_castsi256_si128 (narrow), _mm256_cvtpd_ps (v));
    }
};
#endif

#if defined(__AVX512F__)
struct Avx512Lanes
{
    static constexpr int width = 8;
    using Reg = __m512d;
    using Mask = __mmask8;
    using Index = __m256i;

    static Mask firstLanes (int lanes) noexcept { return (Mask) ((1u << lanes) - 1u); }
    static Reg zero() noexcept { return _mm512_setzero_pd(); }
    static Reg set1 (double v) noexcept { return _mm512_set1_pd (v); }
    static Reg laneNumbers() noexcept { return _mm512_set_pd (7.0, 6.0, 5.0, 4.0, 3.0, 2.0, 1.0, 0.0); }
    static Reg load (const double* p) noexcept { return _mm512_loadu_pd (p); }
    static Reg loadFirst (const double* p, Mask m) noexcept { return _mm512_maskz_loadu_pd (m, p); }
    static void store (double* p, Reg v) noexcept { _mm512_storeu_pd (p, v); }
    static void storeFirst (double* p, Mask m, Reg v) noexcept { _mm512_mask_storeu_pd (p, m, v); }
    static Reg add (Reg a, Reg b) noexcept { return _mm512_add_pd (a, b); }
    static Reg sub (Reg a, Reg b) noexcept { return _mm512_sub_pd (a, b); }
    static Reg mul (Reg a, Reg b) noexcept { return _mm512_mul_pd (a, b); }
    static Reg floor (Reg v) noexcept { return _mm512_roundscale_pd (v, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }
    static Index toIndex (Reg v) noexcept { return _mm512_cvttpd_epi32 (v); }
    static Reg gather (const double* base, Index i) noexcept { return _mm512_i32gather_pd (i, base, 8); }
    static Reg gatherFirst (const double* base, Index i, Mask m) noexcept
    {
        return _mm512_mask_i32gather_pd (_mm512_setzero_pd(), m, i, base, 8);
    }
    static void storeFloats (float* p, Reg v) noexcept { _mm256_storeu_ps (p, _mm512_cvtpd_ps (v)); }
    static void storeFloatsFirst (float* p, Mask m, Reg v) noexcept
    {
        // AVX-512F stores floats under a mask sixteen lanes wide only: the eight in the
        // low half, the mask's upper half empty.
        _mm512_mask_storeu_ps (p, (__mmask16) m, _mm512_castps256_ps512 (_mm512_cvtpd_ps (v)));
    }
};
#endif
