/*
 * Checks designBiquad() against analytic gains, its input limits, its 0 dB case and its treatment
 * of a section that is already running, then the small helpers for denormals, one-pole smoothing
 * and power-of-two sizes. The design tests mostly build a fresh section through designed() and
 * read its coefficients; only the redesign test runs samples through one.
 */
#include "Filters.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
    Biquad designed (BiquadType type, double sampleRate, double hz, double q, double db)
    {
        Biquad s;
        designBiquad (s, type, sampleRate, hz, q, db);
        return s;
    }

    // Exact equality is right here: when two inputs are limited to the same value, the same
    // arithmetic follows and gives identical doubles.
    void expectSameCoefficients (const Biquad& a, const Biquad& b)
    {
        EXPECT_EQ (testsignals::coefficients (a), testsignals::coefficients (b));
    }
}

TEST (DesignBiquad, MatchesTheCookbookMagnitudeAtDcCentreAndNyquist)
{
    struct Case
    {
        BiquadType type;
        double hz, q, db;
        double atDc, atCentre, atNyquist; // analytic gains
    };
    // About 1.413, the square root of the 6 dB gain; a * a is about 1.995.
    const double a = std::pow (10.0, 6.0 / 40.0);
    const Case cases[] {
        { BiquadType::LowPass, 1000.0, butterworthQ, 0.0, 1.0, butterworthQ, 0.0 },
        { BiquadType::HighPass, 1000.0, butterworthQ, 0.0, 0.0, butterworthQ, 1.0 },
        { BiquadType::Peak, 1000.0, 2.0, 6.0, 1.0, a * a, 1.0 },
        { BiquadType::LowShelf, 1000.0, 1.0, 6.0, a * a, a, 1.0 },
        { BiquadType::HighShelf, 1000.0, 1.0, 6.0, 1.0, a, a * a },
    };
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "type " << (int) c.type << " at " << rate);
            const auto s = designed (c.type, rate, c.hz, c.q, c.db);
            EXPECT_NEAR (testsignals::sectionMagnitude (s, 0.0, rate), c.atDc, 1.0e-9);
            EXPECT_NEAR (testsignals::sectionMagnitude (s, c.hz, rate), c.atCentre, 1.0e-9);
            EXPECT_NEAR (testsignals::sectionMagnitude (s, rate / 2.0, rate), c.atNyquist, 1.0e-9);
        }
}

// Each pair sets a value outside a limit against the limit itself: 3 Hz acts as 10 Hz, 20000 Hz as
// 0.45 x 44100 = 19845 Hz, and a Q of 0.01 as 0.1.
TEST (DesignBiquad, KeepsFrequencyAndQInsideTheirLimits)
{
    const double rate = 44100.0;
    expectSameCoefficients (designed (BiquadType::Peak, rate, 3.0, 1.0, 4.0), designed (BiquadType::Peak, rate, 10.0, 1.0, 4.0));
    expectSameCoefficients (designed (BiquadType::LowPass, rate, 20000.0, butterworthQ, 0.0),
                            designed (BiquadType::LowPass, rate, 19845.0, butterworthQ, 0.0));
    expectSameCoefficients (designed (BiquadType::Peak, rate, 1000.0, 0.01, 4.0), designed (BiquadType::Peak, rate, 1000.0, 0.1, 4.0));
}

// At 0 dB the numerator equals the denominator, whose leading coefficient is normalised to 1, so
// the section returns its input unchanged.
TEST (DesignBiquad, PeakAtZeroDecibelsIsAnExactIdentity)
{
    const auto s = designed (BiquadType::Peak, 48000.0, 2500.0, 1.7, 0.0);
    EXPECT_EQ (s.b0, 1.0);
    EXPECT_EQ (s.b1, s.a1);
    EXPECT_EQ (s.b2, s.a2);
}

TEST (DesignBiquad, RedesigningARunningSectionKeepsItsMemory)
{
    Biquad s = designed (BiquadType::LowPass, 48000.0, 500.0, butterworthQ, 0.0);
    // A hundred samples of DC bring the 500 Hz low pass close to its final value of 1.
    for (int i = 0; i < 100; ++i)
        s.process (1.0);
    const double s1 = s.s1, s2 = s.s2;
    designBiquad (s, BiquadType::LowPass, 48000.0, 800.0, butterworthQ, 0.0);
    EXPECT_EQ (s.s1, s1);
    EXPECT_EQ (s.s2, s2);
    // With cleared memory the first output would be just b0, about 0.0026 for this design.
    EXPECT_GT (s.process (1.0), 0.5); // continues from the charged state, no jump to zero
}

// The inputs lie just on either side of 1e-20, and both signs are tried because the test has to be
// on the magnitude.
TEST (FilterHelpers, FlushDenormalZeroesOnlyBelowTheThreshold)
{
    EXPECT_EQ (flushDenormal (9.9e-21f), 0.0f);
    EXPECT_EQ (flushDenormal (-9.9e-21f), 0.0f);
    EXPECT_EQ (flushDenormal (1.1e-20f), 1.1e-20f);
    EXPECT_EQ (flushDenormal (-0.5f), -0.5f);
}

TEST (FilterHelpers, OnePoleCoefficientReachesOneOverEAfterItsTime)
{
    const float c = onePoleCoefficient (0.01f, 48000.0f);
    float y = 0.0f;
    // 0.01 s at 48 kHz is 480 steps. Starting from 0, y after n steps is 1 - c^n, which must have
    // reached 1 - 1/e = 0.632 by then.
    for (int i = 0; i < 480; ++i)
        y = 1.0f * (1.0f - c) + y * c;
    EXPECT_NEAR (y, 1.0f - std::exp (-1.0f), 1.0e-4f);
}

TEST (NextPowerOfTwo, IsTheSmallestPowerNotBelowTheLength)
{
    EXPECT_EQ (nextPowerOfTwo (0.0), 1u);
    EXPECT_EQ (nextPowerOfTwo (1.0), 1u);
    EXPECT_EQ (nextPowerOfTwo (1.5), 2u);
    // 2.2 s at 44.1 kHz is 97020 samples, above 65536, so the result is 2^17 = 131072. The next
    // line checks that an exact power is returned as it is, not doubled.
    EXPECT_EQ (nextPowerOfTwo (2.2 * 44100.0), 131072u);
    EXPECT_EQ (nextPowerOfTwo (131072.0), 131072u);
}
