#pragma once

#include "CrossSums.h"
#include "GrainContent.h"

// The kernels' forms for the wider instruction sets, each built from its kernel's one
// body in a translation unit compiled for that set (KernelsAvx.cpp, KernelsAvx2.cpp,
// KernelsAvx512.cpp; the build gives files so named the instruction set's flag). They
// exist with GCC and Clang on x86-64 and run only where simd::machineLevel() reaches
// their level.
#if defined(__GNUC__) && defined(__x86_64__)
#define ZG_WIDE_KERNELS 1
#else
#define ZG_WIDE_KERNELS 0
#endif

#if ZG_WIDE_KERNELS
// The energies too where `energies` is not null.
void crossSumsAvx (const double* ref, const double* y, int n, int count, double* out,
                   CrossSumEnergies* energies) noexcept;
void crossSumsAvx512 (const double* ref, const double* y, int n, int count, double* out,
                      CrossSumEnergies* energies) noexcept;
void grainContentAvx2 (const GrainRead& read, float* out) noexcept;
void grainContentAvx512 (const GrainRead& read, float* out) noexcept;
#endif
