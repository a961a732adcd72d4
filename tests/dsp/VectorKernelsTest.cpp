#include "CrossSums.h"
#include "GrainContent.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
    // The plain loop every kernel must match to the last bit.
    double plainCrossSum (const double* ref, const double* y, int n)
    {
        double c = 0.0;
        for (int j = 0; j < n; ++j)
            c += ref[j] * y[j];
        return c;
    }

    bool sameBits (double a, double b)
    {
        return std::memcmp (&a, &b, sizeof (double)) == 0;
    }
}

// Values spread over many binary orders, so that any other order of the additions or
// a fused multiply-add changes the last bits. The lagged data ends exactly where the
// last lag stops reading, so a kernel reading past it (a vector load of lanes beyond
// the last lag) is caught by the address sanitizer.
TEST (CrossSums, EveryKernelGivesThePlainLoopsValueForEveryLagCountAndLength)
{
    std::mt19937 rng (testsignals::testSeed());
    std::uniform_real_distribution<double> mantissa (-1.0, 1.0);
    std::uniform_int_distribution<int> exponent (-30, 30);
    auto value = [&] { return std::ldexp (mantissa (rng), exponent (rng)); };

    const CrossSumsKernel kernels[] { CrossSumsKernel::scalar, CrossSumsKernel::sse2, CrossSumsKernel::avx,
                                      CrossSumsKernel::avx512 };
    int kernelsRun = 0;
    for (auto kernel : kernels)
    {
        bool ran = false;
        for (int n : { 1, 7, 160, 641 })
        {
            for (int count : { 1, 2, 3, 4, 5, 7, 8, 9, 13, 15, 16, 17, 31, 32, 33, 63, 64, 65, 77, 152, 256 })
            {
                std::vector<double> ref ((size_t) n), y ((size_t) (n + count - 1));
                for (auto& r : ref)
                    r = value();
                for (auto& v : y)
                    v = value();
                std::vector<double> out ((size_t) count + 1, -7.0);
                if (! crossSumsWith (kernel, ref.data(), y.data(), n, count, out.data()))
                    continue;
                ran = true;
                SCOPED_TRACE (testing::Message() << crossSumsKernelName (kernel) << " n " << n << " count " << count);
                for (int k = 0; k < count; ++k)
                    ASSERT_TRUE (sameBits (out[(size_t) k], plainCrossSum (ref.data(), y.data() + k, n)))
                        << "lag " << k << ": " << out[(size_t) k];
                EXPECT_EQ (out[(size_t) count], -7.0) << "wrote past the last lag";
            }
        }
        kernelsRun += ran ? 1 : 0;
    }
    // The portable kernel runs everywhere; the chosen one is among those that ran.
    EXPECT_GE (kernelsRun, 1);
    double probe[2] { 1.0, 2.0 };
    double out = 0.0;
    EXPECT_TRUE (crossSumsWith (chosenCrossSumsKernel(), probe, probe + 1, 1, 1, &out));
    EXPECT_EQ (out, 2.0);
}

// Grains read anywhere in a long take (positions up to 2^40 samples, where a position
// keeps only a few bits of fraction), with and without the content gain, of every
// length up to a long low-voice grain: every kernel gives the scalar floats bit for bit.
TEST (GrainContent, EveryKernelGivesTheScalarFloatsForAnyPositionAndLength)
{
    std::mt19937 rng (testsignals::testSeed() + 1);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const GrainKernel kernels[] { GrainKernel::scalar, GrainKernel::avx2, GrainKernel::avx512 };

    for (double origin : { 0.0, 48000.0 * 3600.0, 1099511627776.0 })
    {
        for (int count : { 1, 3, 4, 5, 7, 8, 9, 17, 64, 255, 1203 })
        {
            const double analysisPosition = origin + 5000.0 + 1000.0 * unit (rng);
            const double centreFraction = unit (rng);
            const int firstIndex = -(count / 2);
            const auto firstRead = (int64_t) std::floor (analysisPosition + (firstIndex - centreFraction)) - 1;
            const auto lastRead = (int64_t) std::floor (analysisPosition + (firstIndex + count - 1 - centreFraction)) + 2;
            std::vector<double> input ((size_t) (lastRead - firstRead + 1)), weights ((size_t) count);
            for (auto& x : input)
                x = (double) (float) (2.0 * unit (rng) - 1.0);
            for (auto& w : weights)
                w = unit (rng);

            for (bool scaled : { false, true })
            {
                GrainRead read;
                read.input = input.data();
                read.firstRead = firstRead;
                read.analysisPosition = analysisPosition;
                read.centreFraction = centreFraction;
                read.firstIndex = firstIndex;
                read.count = count;
                read.weights = weights.data();
                read.gain = 1.0 + 0.25 * unit (rng);
                read.scaled = scaled;

                std::vector<float> expected ((size_t) count);
                ASSERT_TRUE (grainContentWith (GrainKernel::scalar, read, expected.data()));
                for (auto kernel : kernels)
                {
                    std::vector<float> out ((size_t) count + 1, -7.0f);
                    if (! grainContentWith (kernel, read, out.data()))
                        continue;
                    SCOPED_TRACE (testing::Message() << "kernel " << (int) kernel << " origin " << origin << " count "
                                                     << count << (scaled ? " scaled" : ""));
                    for (int k = 0; k < count; ++k)
                        ASSERT_EQ (std::memcmp (&out[(size_t) k], &expected[(size_t) k], sizeof (float)), 0)
                            << "sample " << k << ": " << out[(size_t) k] << " vs " << expected[(size_t) k];
                    EXPECT_EQ (out[(size_t) count], -7.0f) << "wrote past the grain";
                }
            }
        }
    }
}
