#pragma once

// The contract every effect stage of the chain keeps, as one typed test
// (StageContractTest.cpp): settings set again before every block change nothing, and
// the output does not depend on how a run is split into blocks; prepare and reset give
// the output of a new stage; with its neutral settings a stage is a pure delay of the
// latency it reports; extreme inputs give finite output with no subnormals. A stage
// joins with a StageTraits specialisation and its name in the list of types (the pitch
// corrector, a mono object, through a stereo adapter of the same shape).

#include "BusyStages.h"
#include "Stereo.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace stagecontract
{
    using testsignals::Stereo;

    // Noise stepping between loud and a hundredth of that every 0.1 s, the right
    // channel out of step and quieter, with silent stretches, so envelopes attack and
    // release, cuts engage and let go, and lines fill and empty.
    inline Stereo steppedNoise (double sampleRate, int numSamples, uint32_t seed)
    {
        Stereo s { testsignals::noise (numSamples, 0.9f, seed), testsignals::noise (numSamples, 0.5f, seed + 1) };
        const int step = (int) (0.1 * sampleRate);
        for (int i = 0; i < numSamples; ++i)
        {
            const int k = i / step;
            s.left[(size_t) i] *= k % 2 == 0 ? 1.0f : 0.01f;
            s.right[(size_t) i] *= k % 3 == 2 ? 0.0f : 1.0f;
        }
        return s;
    }

    // What the contract needs to know of a stage, specialised for each:
    //   static Settings busy();      settings that keep every part of it at work
    //   static Settings neutral();   settings at which it only delays (off, or at zero)
    // and optionally (defaults in DefaultTraits):
    //   static Stereo signal (sampleRate, numSamples, seed)   what the block-split and
    //                                prepare checks run through it (steppedNoise)
    //   static Settings extreme();   for the extreme inputs (busy() unless given)
    //   extremeRates, tailSeconds    the rates of the extreme inputs, and the silence after them
    //   static void checkState (const Stage&)   more checks after the extreme inputs
    //   static void checkCleared (const Stage&) more checks right after prepare or reset
    //   hasNeutralSettings           false for a stage that has no setting at which it
    //                                only delays (neutral() is then not used)
    template <typename Stage>
    struct StageTraits;

    template <typename Stage>
    struct DefaultTraits
    {
        static Stereo signal (double sampleRate, int numSamples, uint32_t seed) { return steppedNoise (sampleRate, numSamples, seed); }
        static typename Stage::Settings extreme() { return StageTraits<Stage>::busy(); }
        static std::vector<double> extremeRates() { return { 44100.0, 48000.0, 96000.0 }; }
        static constexpr double tailSeconds = 1.0;
        static constexpr bool hasNeutralSettings = true;
        static void checkState (const Stage&) {}
        static void checkCleared (const Stage&) {}
    };

    template <typename Stage>
    Stage prepared (const typename Stage::Settings& settings, double sampleRate)
    {
        Stage stage;
        stage.prepare (sampleRate, 512);
        stage.setSettings (settings);
        return stage;
    }

    // Runs the signal through the stage in random blocks of 1 ... maxBlock samples, the
    // settings handed over again before each block as the engine does.
    template <typename Stage>
    void runInBlocks (Stage& stage, Stereo& io, int maxBlock, uint32_t seed)
    {
        const auto settings = stage.getSettings();
        testsignals::forEachRandomBlock ((int) io.left.size(), maxBlock, seed, [&] (int offset, int n) {
            stage.setSettings (settings);
            stage.process (io.left.data() + offset, io.right.data() + offset, n);
        });
    }

    template <typename Stage>
    Stereo runWhole (Stage& stage, Stereo io)
    {
        stage.setSettings (stage.getSettings());
        const int n = std::max (1, (int) io.size());
        return testsignals::run (stage, std::move (io), n);
    }

    template <typename Stage>
    void expectSameOutputForAnyBlockSplit (double sampleRate)
    {
        const auto settings = StageTraits<Stage>::busy();
        const auto input = StageTraits<Stage>::signal (sampleRate, (int) sampleRate, testsignals::testSeed());
        auto whole = prepared<Stage> (settings, sampleRate);
        const auto expected = runWhole (whole, input);
        EXPECT_TRUE (expected.left != input.left || expected.right != input.right) << "the stage should change the test signal";

        for (int maxBlock : { 1, 17, 700 })
        {
            SCOPED_TRACE ("blocks up to " + std::to_string (maxBlock));
            auto split = prepared<Stage> (settings, sampleRate);
            auto io = input;
            runInBlocks (split, io, maxBlock, testsignals::testSeed() + (uint32_t) maxBlock);
            EXPECT_EQ (io.left, expected.left);
            EXPECT_EQ (io.right, expected.right);
        }
    }

    // A stage that has run (at another rate too), and is then prepared again or reset,
    // behaves like a new one: after a history that ends loud (in the middle of a cut,
    // with full lines) and one that ends in silence.
    template <typename Stage>
    void expectPrepareAndResetGiveANewStage (double sampleRate)
    {
        const auto settings = StageTraits<Stage>::busy();
        // A short pause first, so that a reaction of the stage falls between the points
        // of anything it does at fixed intervals (such as redesigning a filter).
        auto input = StageTraits<Stage>::signal (sampleRate, (int) (0.5 * sampleRate), testsignals::testSeed() + 2);
        for (auto* channel : { &input.left, &input.right })
            channel->insert (channel->begin(), 1001, 0.0f);
        auto fresh = prepared<Stage> (settings, sampleRate);
        const auto expected = runWhole (fresh, input);

        for (double firstRate : { 44100.0, 48000.0, 96000.0 })
            for (const bool endsInSilence : { false, true })
            {
                SCOPED_TRACE (std::string ("history at ") + std::to_string ((int) firstRate)
                              + (endsInSilence ? ", ending in silence" : ", ending loud"));
                // Left loud, right silent at the end of the quarter second (and an odd length).
                auto history = StageTraits<Stage>::signal (firstRate, (int) (0.25 * firstRate) + 7, testsignals::testSeed() + 3);
                if (endsInSilence)
                    for (auto* channel : { &history.left, &history.right })
                        channel->resize ((size_t) (0.85 * firstRate), 0.0f);

                auto used = prepared<Stage> (settings, firstRate);
                runWhole (used, history);
                used.prepare (sampleRate, 512);
                StageTraits<Stage>::checkCleared (used);
                const auto afterPrepare = runWhole (used, input);
                EXPECT_EQ (afterPrepare.left, expected.left);
                EXPECT_EQ (afterPrepare.right, expected.right);

                if (firstRate == sampleRate)
                {
                    auto again = prepared<Stage> (settings, sampleRate);
                    runWhole (again, history);
                    again.reset();
                    StageTraits<Stage>::checkCleared (again);
                    const auto afterReset = runWhole (again, input);
                    EXPECT_EQ (afterReset.left, expected.left);
                    EXPECT_EQ (afterReset.right, expected.right);
                }
            }
    }

    // With its neutral settings the stage is a pure delay of getLatencySamples(), bit
    // for bit, in any block split: the latency it reports is the one it has.
    template <typename Stage>
    void expectNeutralSettingsDelayByTheReportedLatency (double sampleRate)
    {
        auto stage = prepared<Stage> (StageTraits<Stage>::neutral(), sampleRate);
        const int latency = stage.getLatencySamples();
        EXPECT_GE (latency, 0);
        const auto input = steppedNoise (sampleRate, (int) (0.3 * sampleRate), testsignals::testSeed() + 4);
        auto io = input;
        runInBlocks (stage, io, 300, testsignals::testSeed());
        for (size_t i = 0; i < io.left.size(); ++i)
        {
            const float left = i < (size_t) latency ? 0.0f : input.left[i - (size_t) latency];
            const float right = i < (size_t) latency ? 0.0f : input.right[i - (size_t) latency];
            ASSERT_EQ (io.left[i], left) << i;
            ASSERT_EQ (io.right[i], right) << i;
        }
    }

    // One second of each signal, then silence for the tails: long enough for the filter
    // memories to decay towards the subnormal range.
    template <typename Stage>
    void expectFiniteOutputForExtremeInputs()
    {
        using Traits = StageTraits<Stage>;
        struct Case
        {
            const char* name;
            float (*signal) (int, const std::vector<float>&);
        };
        const auto noise = testsignals::noise (48000, 1.0f, testsignals::testSeed());
        const Case cases[] {
            { "silence", [] (int, const std::vector<float>&) { return 0.0f; } },
            { "DC", [] (int, const std::vector<float>&) { return 1.0f; } },
            { "full-scale noise", [] (int i, const std::vector<float>& n) { return n[(size_t) i % n.size()]; } },
            { "full-scale Nyquist", [] (int i, const std::vector<float>&) { return i % 2 == 0 ? 1.0f : -1.0f; } },
            { "full-scale square", [] (int i, const std::vector<float>&) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; } },
            { "tiny DC", [] (int, const std::vector<float>&) { return 1e-30f; } },
            { "tiny noise", [] (int i, const std::vector<float>& n) { return 1e-30f * n[(size_t) i % n.size()]; } },
        };

        for (double sampleRate : Traits::extremeRates())
            for (const auto& c : cases)
            {
                SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) sampleRate));
                auto stage = prepared<Stage> (Traits::extreme(), sampleRate);
                const int n = (int) sampleRate;
                Stereo io;
                io.left.assign ((size_t) (n + (int) (Traits::tailSeconds * sampleRate)), 0.0f);
                for (int i = 0; i < n; ++i)
                    io.left[(size_t) i] = c.signal (i, noise);
                io.right = io.left;
                runInBlocks (stage, io, 512, testsignals::testSeed());

                EXPECT_TRUE (testsignals::allFinite (io.left));
                EXPECT_TRUE (testsignals::allFinite (io.right));
                EXPECT_FALSE (testsignals::hasSubnormal (io.left));
                EXPECT_FALSE (testsignals::hasSubnormal (io.right));
                Traits::checkState (stage);
            }
    }
}
