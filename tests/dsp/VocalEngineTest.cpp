/*
 * Drives a complete VocalEngine with impulses, noise and constant levels, and checks its latency,
 * gain smoothing, delay time and limits against values computed here. Signals go through
 * runBlocks, which hands them to the engine in place, block by block, under one snapshot. The
 * engine keeps its state between such calls, so the two gain tests first run a steady level and
 * only then change a parameter. Where a sample is compared, its index is shifted by the delay it
 * met on the way.
 */
#include "VocalEngine.h"
#include "ReportedLatency.h"
#include "Stereo.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <utility>

namespace
{
    // Every stage that would colour an impulse switched off; the limiter stays on.
    ParamSnapshot neutralSnapshot()
    {
        auto s = defaultSnapshot();
        s[Param::tuneOn] = 0.0f;
        s[Param::eqOn] = 0.0f;
        s[Param::dsOn] = 0.0f;
        s[Param::cpOn] = 0.0f;
        s[Param::satOn] = 0.0f;
        return s;
    }

    using testsignals::Stereo;

    // The signal is taken by value, so the caller's input stays as it was for later comparison.
    // The snapshot is fixed for the run: a parameter changed between two calls takes effect from
    // the first block of the second.
    Stereo runBlocks (VocalEngine& engine, Stereo signal, int blockSize, const ParamSnapshot& snapshot, double bpm = 120.0)
    {
        return testsignals::runBlocks (std::move (signal), blockSize, [&] (float* l, float* r, int n) {
            engine.process (l, r, n, snapshot, bpm);
        });
    }

}

TEST (VocalEngine, ReportsPitchLatencyPlusLookaheadPlusTwentyThree)
{
    for (const auto& [rate, expected] : reportedlatency::table)
    {
        VocalEngine engine;
        engine.prepare (rate, 512);
        EXPECT_EQ (engine.getReportedLatency(), expected) << rate;
        EXPECT_EQ (engine.getReportedLatency(),
                   engine.getPitchLatency() + LimiterStage::lookaheadFor (rate) + 23)
            << rate;
    }
}

TEST (VocalEngine, NeutralChainDelaysAnImpulseByExactlyTheReportedLatency)
{
    for (const auto& [rate, latency] : reportedlatency::table)
    {
        SCOPED_TRACE (rate);
        VocalEngine engine;
        engine.prepare (rate, 512);
        const int at = 37;
        // Different levels and signs per side make a swap or a leak between the channels show.
        // Both values are exact in float, so the loop can demand equality, zeros included.
        Stereo in { testsignals::impulse (latency + 2000, at, 0.5f), testsignals::impulse (latency + 2000, at, -0.25f) };
        const auto out = runBlocks (engine, in, 512, neutralSnapshot());
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            const bool hit = (int) i == at + latency;
            ASSERT_EQ (out.left[i], hit ? 0.5f : 0.0f) << i;
            ASSERT_EQ (out.right[i], hit ? -0.25f : 0.0f) << i;
        }
    }
}

TEST (VocalEngine, DryWetZeroIsTheGainedInputDelayedWhateverTheEffects)
{
    VocalEngine engine;
    engine.prepare (44100.0, 256);
    auto s = defaultSnapshot(); // tuning, EQ, de-esser and compressor on
    s[Param::mix] = 0.0f;
    s[Param::inGain] = 6.0f;
    s[Param::outGain] = -8.0f;
    s[Param::satDrive] = 80.0f;
    s[Param::dlMix] = 50.0f;
    s[Param::rvMix] = 50.0f;
    s[Param::dbl] = 60.0f;
    const auto left = testsignals::noise (8000, 0.5f, testsignals::testSeed());
    const auto right = testsignals::noise (8000, 0.5f, testsignals::testSeed() + 7);
    const auto out = runBlocks (engine, { left, right }, 256, s);

    // +6 dB and -8 dB make -2 dB in all, a factor of about 0.794.
    const float gain = std::pow (10.0f, 6.0f / 20.0f) * std::pow (10.0f, -8.0f / 20.0f);
    const int R = engine.getReportedLatency();
    // The first block ramps both gains up from unity; after it they hold.
    for (int i = R + 256; i < 8000; ++i)
    {
        ASSERT_NEAR (out.left[(size_t) i], left[(size_t) (i - R)] * gain, 1.0e-6f) << i;
        ASSERT_NEAR (out.right[(size_t) i], right[(size_t) (i - R)] * gain, 1.0e-6f) << i;
    }
}

// After a jump of the input gain, the smoothed value moves by (1 - y) of the
// remaining distance per block, and the last sample of each block uses exactly the
// gain reached in that block, whatever the block length.
TEST (VocalEngine, InputGainGlidesPerBlockAndReachesEachBlocksTargetOnItsLastSample)
{
    const double rate = 48000.0;
    for (int blockSize : { 1, 64, 480 })
    {
        SCOPED_TRACE (blockSize);
        VocalEngine engine;
        engine.prepare (rate, 512);
        auto s = neutralSnapshot();
        const int R = engine.getReportedLatency();
        const float level = 0.01f;
        // Settles the engine at 0 dB. Without this run the gain would reach its target within the
        // first block after prepare, and there would be no glide to measure.
        runBlocks (engine, { std::vector<float> ((size_t) R, level), std::vector<float> ((size_t) R, level) }, blockSize, s);

        s[Param::inGain] = 12.0f;
        // 2400 samples are 50 ms, two time constants of the glide: 2400, 37 or 5 blocks. The extra
        // R samples of input push the last block's output through the latency.
        const int blocks = std::max (4, 2400 / blockSize);
        std::vector<float> dc ((size_t) (blocks * blockSize + R), level);
        const auto out = runBlocks (engine, { dc, dc }, blockSize, s);

        // The share of the distance still left after one block. For 480 samples it is exp(-0.4),
        // about 0.67, so the first block moves the gain from 0 to about 3.96 dB. The smoothing
        // runs in dB; only the result is turned into a factor.
        const float y = std::exp (-(float) blockSize / ((float) rate * 0.025f));
        float smoothed = 0.0f;
        for (int b = 0; b < blocks; ++b)
        {
            smoothed += (12.0f - smoothed) * (1.0f - y);
            const float gain = std::pow (10.0f, smoothed / 20.0f);
            const int lastSample = (b + 1) * blockSize - 1;
            ASSERT_NEAR (out.left[(size_t) (lastSample + R)], level * gain, 2.0e-6f * gain) << "block " << b;
        }
    }
}

TEST (VocalEngine, OutputGainRampsLinearlyInsideTheBlock)
{
    VocalEngine engine;
    engine.prepare (48000.0, 512);
    auto s = neutralSnapshot();
    const int R = engine.getReportedLatency();
    std::vector<float> dc ((size_t) R + 512, 0.01f);
    // Fills the latency path with the steady level, so that in the next block only the output gain
    // can change what comes out.
    runBlocks (engine, { dc, dc }, (int) dc.size(), s);

    s[Param::outGain] = -12.0f;
    std::vector<float> block (512, 0.01f);
    const auto out = runBlocks (engine, { block, block }, 512, s);
    // One block of 512 covers about 35 % of the way to -12 dB, so the ramp ends near -4.17 dB, a
    // factor of about 0.619.
    const float y = std::exp (-512.0f / (48000.0f * 0.025f));
    const float target = std::pow (10.0f, (-12.0f * (1.0f - y)) / 20.0f);
    // The output gain acts after the rest of the latency, so its ramp is delayed by the limiter
    // alone, not by R. The samples before that still carry the old gain and are not compared.
    const int limiterDelay = LimiterStage::lookaheadFor (48000.0) - 1;
    for (int k = 0; k + limiterDelay < 512; ++k)
    {
        // With k + 1 the first sample already moves and sample 511 would land on the target
        // itself.
        const float g = 1.0f + (target - 1.0f) * (float) (k + 1) / 512.0f;
        ASSERT_NEAR (out.left[(size_t) (k + limiterDelay)], 0.01f * g, 5.0e-7f) << k; // float accumulation of the ramp
    }
}

TEST (VocalEngine, SyncedDelayTimeFollowsTempoAndDivision)
{
    auto s = defaultSnapshot();
    s[Param::dlSync] = 1.0f;
    // A beat lasts 60000 / bpm ms, 500 at 120 bpm, so divisions 2, 4, 1 and 7 are 1.5, 0.75, 1 and
    // 1/6 beats.
    const struct
    {
        double bpm;
        int division;
        float expectedMs;
    } cases[] {
        { 120.0, 2, 750.0f },
        { 120.0, 4, 375.0f },
        { 120.0, 1, 500.0f },
        { 120.0, 7, 500.0f / 6.0f },
        { 10.0, 0, 2000.0f },  // 12000 ms, limited
        { 0.0, 1, 2000.0f },   // plays as 20 bpm: 3000 ms, limited
        { 1000.0, 1, 150.0f }, // plays as 400 bpm
    };
    for (const auto& c : cases)
    {
        s[Param::dlDiv] = (float) c.division;
        EXPECT_FLOAT_EQ (VocalEngine::delayTimeMs (s, c.bpm), c.expectedMs) << c.bpm << " bpm, division " << c.division;
    }
    // With sync off, dlTime counts as it stands, although dlDiv still holds the last case's
    // division.
    s[Param::dlSync] = 0.0f;
    s[Param::dlTime] = 1234.0f;
    EXPECT_FLOAT_EQ (VocalEngine::delayTimeMs (s, 120.0), 1234.0f);
}

TEST (VocalEngine, SilenceAndExtremeInputsStayFiniteWithEveryStageActive)
{
    auto s = defaultSnapshot();
    s[Param::satDrive] = 100.0f;
    s[Param::dbl] = 100.0f;
    s[Param::dblOct] = 100.0f;
    s[Param::dlMix] = 100.0f;
    s[Param::dlFb] = 95.0f;
    s[Param::rvMix] = 100.0f;
    s[Param::rvSize] = 100.0f;
    // Silence, a level whose square underflows float, full scale, and about 18 dB above it.
    for (float level : { 0.0f, 1.0e-30f, 1.0f, 8.0f })
    {
        // A new engine for each level, so no delay or reverb tail carries over from the last.
        VocalEngine engine;
        engine.prepare (44100.0, 512);
        std::vector<float> dc (20000, level);
        const auto out = runBlocks (engine, { dc, dc }, 512, s);
        EXPECT_TRUE (testsignals::allFinite (out.left) && testsignals::allFinite (out.right)) << level;
        // The ceiling is -0.3 dB, about 0.966, and must hold even for an input of 8.
        EXPECT_LE (testsignals::peakAbs (out.left), std::pow (10.0f, -0.3f * 0.05f)) << level;
    }
}
