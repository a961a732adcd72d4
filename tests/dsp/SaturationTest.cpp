/*
 * Compares the saturation stage's output with closed formulas, using constants, noise and a sine,
 * after a look at the taps of its half-band filter. The expected curve is tanh (k x) / tanh (k)
 * with k = 9 x drive + 1, behind a delay of 24 samples and a fade of 256. Repeated runs on one
 * stage carry its state over, which the fade test relies on.
 */
#include "Saturation.h"
#include "Stereo.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
    using Settings = SaturationStage::Settings;
    using testsignals::Stereo;

    // The signal through the stage with these settings, in one block.
    Stereo run (SaturationStage& stage, const Settings& settings, std::vector<float> left, std::vector<float> right)
    {
        stage.setSettings (settings);
        // Read before left is moved from below, and at least 1 so that an empty signal does not
        // ask for blocks of no samples.
        const int n = std::max (1, (int) left.size());
        return testsignals::run (stage, { std::move (left), std::move (right) }, n);
    }
}

TEST (Saturation, HalfbandFilterHasUnityDcGainAndZeroEvenTaps)
{
    HalfbandFir fir;
    double sum = 0.0;
    for (double h : fir.h)
        sum += h;
    EXPECT_NEAR (sum, 1.0, 1.0e-15);
    // The centre tap 24 is itself an even index, hence the exemption; the other half of the gain
    // lies in the odd taps.
    for (int i = 0; i < 49; i += 2)
        EXPECT_TRUE (i == 24 || std::fabs (fir.h[(size_t) i]) < 1.0e-16) << i;
    EXPECT_NEAR (fir.h[24], 0.5, 0.01);
}

TEST (Saturation, OffOrAtZeroDriveIsTheInputTwentyFourSamplesLateBitExactly)
{
    const auto input = testsignals::noise (3000, 0.9f, testsignals::testSeed());
    for (const Settings settings : { Settings { false, 0.7f, 1.0f }, Settings { true, 0.0f, 1.0f } })
    {
        SaturationStage stage;
        const auto out = run (stage, settings, input, input);
        for (size_t i = 0; i < input.size(); ++i)
        {
            const float expected = i < 24 ? 0.0f : input[i - 24];
            ASSERT_EQ (out.left[i], expected) << i;
            ASSERT_EQ (out.right[i], expected) << i;
        }
    }
}

TEST (Saturation, SwitchingOnFadesLinearlyOverTwoHundredFiftySixSamples)
{
    SaturationStage stage;
    const Settings on { true, 1.0f, 1.0f }, off { false, 1.0f, 1.0f };
    const std::vector<float> dc (2000, 0.1f);

    // 2000 samples outlast the fade, so the last sample of this run and of the next is settled.
    const auto settled = run (stage, on, dc, dc);
    const float shaped = settled.left.back(); // tanh (10 * 0.1) / tanh (10)
    EXPECT_NEAR (shaped, std::tanh (1.0) / std::tanh (10.0), 2.0e-3);
    const auto faded = run (stage, off, dc, dc);
    EXPECT_EQ (faded.left.back(), 0.1f);

    // The shaper's histories resumed from the settled state, so only the fade moves.
    const auto rising = run (stage, on, std::vector<float> (300, 0.1f), std::vector<float> (300, 0.1f));
    for (int i = 0; i < 300; ++i)
    {
        // The first sample already moves by 1/256 and i = 255 reaches 1; halfway, at i = 127, 0.1
        // and about 0.762 give 0.431.
        const float fade = std::min (1.0f, (float) (i + 1) / 256.0f);
        EXPECT_NEAR (rising.left[(size_t) i], 0.1f + fade * (shaped - 0.1f), 1.0e-5f) << i;
    }
}

TEST (Saturation, FullScaleStaysAtFullScaleAndQuietSignalsGainByKOverTanhK)
{
    for (float drive : { 0.2f, 0.6f, 1.0f })
    {
        SaturationStage stage;
        const Settings settings { true, drive, 1.0f };
        const auto full = run (stage, settings, std::vector<float> (2000, 1.0f), std::vector<float> (2000, 1.0f));
        EXPECT_NEAR (full.left.back(), 1.0f, 2.0e-3f) << drive;

        SaturationStage quietStage;
        const auto quiet = testsignals::sine (500.0, 48000.0, 6000, 1.0e-4f);
        const auto out = run (quietStage, settings, quiet, quiet);
        // For small x, tanh (k x) is about k x: drive 0.2 gives k = 2.8 and a gain of about 2.82.
        const double k = 9.0 * drive + 1.0;
        EXPECT_NEAR (testsignals::peakAbs (out.left, 3000) / 1.0e-4, k / std::tanh (k), 0.01 * k) << drive;
    }
}

// Far beyond full scale, at full drive.
TEST (Saturation, ExtremeInputsGiveFiniteOutput)
{
    for (float level : { 0.0f, 1.0e-30f, 1.0f, -1.0f, 1000.0f })
    {
        SaturationStage stage;
        // The right channel gets the opposite sign, so each level is tried in both polarities.
        const auto out = run (stage, { true, 1.0f, 0.5f }, std::vector<float> (1000, level), std::vector<float> (1000, -level));
        EXPECT_TRUE (testsignals::allFinite (out.left) && testsignals::allFinite (out.right)) << level;
    }
}
