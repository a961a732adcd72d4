#pragma once

// The contract every effect stage of the chain keeps, checked the same way for each:
// the output does not depend on how a run is split into blocks, prepare gives the
// output of a new stage, and extreme inputs give finite output with no subnormals.

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace stagecontract
{
    template <typename Stage>
    struct Harness
    {
        std::function<void (Stage&)> configure;                               // settings that keep every part busy
        std::function<void (Stage&)> beforeBlock = [] (Stage&) {};            // what the engine does before each block
        std::function<void (const Stage&)> checkState = [] (const Stage&) {}; // extra checks after extreme inputs
    };

    template <typename Stage>
    Stage prepared (const Harness<Stage>& h, double sampleRate)
    {
        Stage s;
        h.configure (s);
        s.prepare (sampleRate);
        return s;
    }

    // Runs the whole signal through the stage in random blocks of 1 ... maxBlock samples.
    template <typename Stage>
    void runInBlocks (Stage& s, const Harness<Stage>& h, std::vector<float>& left, std::vector<float>& right,
                      int maxBlock, uint32_t seed)
    {
        testsignals::forEachRandomBlock ((int) left.size(), maxBlock, seed, [&] (int offset, int n) {
            h.beforeBlock (s);
            s.process (left.data() + offset, right.data() + offset, n);
        });
    }

    template <typename Stage>
    void expectSameOutputForAnyBlockSplit (const Harness<Stage>& h, double sampleRate,
                                           const std::vector<float>& left, const std::vector<float>& right)
    {
        auto whole = prepared (h, sampleRate);
        auto wl = left, wr = right;
        h.beforeBlock (whole);
        whole.process (wl.data(), wr.data(), (int) wl.size());
        EXPECT_TRUE (wl != left || wr != right) << "the stage should change the test signal";

        for (int maxBlock : { 1, 17, 700 })
        {
            SCOPED_TRACE ("blocks up to " + std::to_string (maxBlock));
            auto split = prepared (h, sampleRate);
            auto sl = left, sr = right;
            runInBlocks (split, h, sl, sr, maxBlock, testsignals::testSeed() + (uint32_t) maxBlock);
            EXPECT_EQ (sl, wl);
            EXPECT_EQ (sr, wr);
        }
    }

    // A stage that has run (at another rate too) and is prepared again behaves like a new one.
    template <typename Stage>
    void expectPrepareAgainGivesANewStage (const Harness<Stage>& h, double sampleRate,
                                           const std::vector<float>& history, const std::vector<float>& input,
                                           std::initializer_list<double> firstRates)
    {
        for (double firstRate : firstRates)
        {
            SCOPED_TRACE ("first prepared at " + std::to_string ((int) firstRate));
            auto used = prepared (h, firstRate);
            auto hl = history, hr = history;
            runInBlocks (used, h, hl, hr, 512, testsignals::testSeed());
            used.prepare (sampleRate);

            auto fresh = prepared (h, sampleRate);
            auto ul = input, ur = input, fl = input, fr = input;
            runInBlocks (used, h, ul, ur, 512, testsignals::testSeed() + 1);
            runInBlocks (fresh, h, fl, fr, 512, testsignals::testSeed() + 1);
            EXPECT_EQ (ul, fl);
            EXPECT_EQ (ur, fr);
        }
    }

    // One second of each signal, then silence for the tails: long enough for the filter
    // memories to decay towards the subnormal range.
    template <typename Stage>
    void expectFiniteOutputForExtremeInputs (const Harness<Stage>& h, std::initializer_list<double> sampleRates,
                                             double tailSeconds = 1.0)
    {
        struct Case
        {
            const char* name;
            std::function<float (int)> signal;
        };
        const auto noise = testsignals::noise (48000, 1.0f, testsignals::testSeed());
        const Case cases[] {
            { "silence", [] (int) { return 0.0f; } },
            { "DC", [] (int) { return 1.0f; } },
            { "full-scale noise", [&] (int i) { return noise[(size_t) i % noise.size()]; } },
            { "full-scale Nyquist", [] (int i) { return i % 2 == 0 ? 1.0f : -1.0f; } },
            { "full-scale square", [] (int i) { return (i / 50) % 2 == 0 ? 1.0f : -1.0f; } },
            { "tiny DC", [] (int) { return 1e-30f; } },
            { "tiny noise", [&] (int i) { return 1e-30f * noise[(size_t) i % noise.size()]; } },
        };

        for (double sampleRate : sampleRates)
            for (const auto& c : cases)
            {
                SCOPED_TRACE (std::string (c.name) + " at " + std::to_string ((int) sampleRate));
                auto stage = prepared (h, sampleRate);
                const int n = (int) sampleRate;
                std::vector<float> left ((size_t) (n + (int) (tailSeconds * sampleRate)), 0.0f);
                for (int i = 0; i < n; ++i)
                    left[(size_t) i] = c.signal (i);
                auto right = left;
                runInBlocks (stage, h, left, right, 512, testsignals::testSeed());

                EXPECT_TRUE (testsignals::allFinite (left));
                EXPECT_TRUE (testsignals::allFinite (right));
                EXPECT_FALSE (testsignals::hasSubnormal (left));
                EXPECT_FALSE (testsignals::hasSubnormal (right));
                h.checkState (stage);
            }
    }
}
