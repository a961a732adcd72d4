/*
 * Drives the limiter with noise, spikes and impulses to check its delay, its ceiling and the
 * course of its gain. Each test prepares a stage, changes settings if needed and sends the signal
 * through one process() call per run. The delay is one sample less than the look-ahead, so at 44.1
 * kHz expected outputs sit 65 samples after their inputs.
 */
#include "Limiter.h"
#include "BusyStages.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

namespace
{
    // Feeds the same signal to both channels. The buffers are copies, but the limiter is the
    // caller's, so its delay line and gain carry over to the next call.
    std::vector<float> runLimiter (LimiterStage& limiter, std::vector<float> left, std::vector<float>* rightOut = nullptr)
    {
        auto right = left;
        limiter.process (left.data(), right.data(), (int) left.size());
        if (rightOut != nullptr)
            *rightOut = right;
        return left;
    }
}

TEST (Limiter, LookaheadIsOnePointFiveMillisecondsAndAtLeastThree)
{
    // 1.5 ms at 44.1 kHz is 66.15 samples, giving 66; at 1 kHz it is only 1.5, so the minimum of 3
    // applies.
    const std::pair<double, int> cases[] { { 44100.0, 66 }, { 48000.0, 72 }, { 96000.0, 144 }, { 1000.0, 3 }, { 22050.0, 33 } };
    for (const auto& [rate, expected] : cases)
        EXPECT_EQ (LimiterStage::lookaheadFor (rate), expected) << rate;
}

TEST (Limiter, BelowTheCeilingItIsAPureDelayOfLookaheadMinusOne)
{
    for (bool on : { true, false })
    {
        LimiterStage limiter;
        limiter.prepare (44100.0, 512);
        busystages::change (limiter, [&] (LimiterStage::Settings& s) { s.on = on; });
        const auto input = testsignals::noise (3000, 0.9f, testsignals::testSeed());
        const auto out = runLimiter (limiter, input);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_EQ (out[i], i < 65 ? 0.0f : input[i - 65]) << i;
    }
}

TEST (Limiter, ASingleSampleSixDecibelsOverLeavesExactlyAtTheCeiling)
{
    LimiterStage limiter;
    limiter.prepare (48000.0, 512);
    const float ceiling = std::pow (10.0f, -0.3f * 0.05f);
    // 72 at 48 kHz: the spike enters at 1000 and leaves at 1071, halved to the ceiling.
    const int L = limiter.getLatencySamples() + 1;
    std::vector<float> input (48000, 0.25f);
    const int spike = 1000;
    input[(size_t) spike] = 2.0f * ceiling;
    const auto out = runLimiter (limiter, input);

    EXPECT_FLOAT_EQ (out[(size_t) (spike + L - 1)], ceiling);
    // The gain starts falling L - 1 samples before the peak leaves the delay...
    EXPECT_EQ (out[(size_t) (spike - 1)], 0.25f);
    EXPECT_LT (out[(size_t) spike], 0.25f);
    // ...and is held for the window, then released.
    EXPECT_LT (out[(size_t) (spike + 2 * L)], 0.25f);
    // Almost a second after the spike, the release must be practically complete.
    EXPECT_NEAR (out.back(), 0.25f, 1.0e-3f);
}

TEST (Limiter, NoOutputSampleEverExceedsTheCeiling)
{
    for (float ceilingDb : { 0.0f, -0.3f, -6.0f, -12.0f })
    {
        LimiterStage limiter;
        limiter.prepare (44100.0, 512);
        busystages::change (limiter, [&] (LimiterStage::Settings& s) { s.ceilingDb = ceilingDb; });
        const float ceiling = std::pow (10.0f, ceilingDb * 0.05f);
        std::vector<float> right;
        const auto left = runLimiter (limiter, testsignals::noise (20000, 4.0f, testsignals::testSeed()), &right);
        // No tolerance: even a rounding error above the ceiling fails.
        EXPECT_LE (testsignals::peakAbs (left), ceiling) << ceilingDb;
        EXPECT_LE (testsignals::peakAbs (right), ceiling) << ceilingDb;
    }
}

TEST (Limiter, ALowerCeilingSetBetweenBlocksHoldsFromTheNextBlock)
{
    LimiterStage limiter;
    limiter.prepare (48000.0, 512);
    const auto input = testsignals::noise (4000, 1.5f, testsignals::testSeed());
    // The stage isn't prepared again between rounds, so the first 71 outputs of each later round
    // are old samples still in the delay, and they must already obey the new ceiling.
    for (const float ceilingDb : { -1.0f, -6.0f, -12.0f, -3.0f })
    {
        SCOPED_TRACE (ceilingDb);
        busystages::change (limiter, [&] (LimiterStage::Settings& s) { s.ceilingDb = ceilingDb; });
        const auto out = runLimiter (limiter, input);
        const float ceiling = std::pow (10.0f, ceilingDb * 0.05f);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_LE (std::fabs (out[i]), ceiling) << i;
    }
}

TEST (Limiter, OffNeverClampsButKeepsTheDelay)
{
    LimiterStage limiter;
    limiter.prepare (44100.0, 512);
    busystages::change (limiter, [&] (LimiterStage::Settings& s) { s.on = false; });
    const auto out = runLimiter (limiter, testsignals::impulse (200, 10, 3.0f));
    EXPECT_EQ (out[10 + 65], 3.0f);
}
