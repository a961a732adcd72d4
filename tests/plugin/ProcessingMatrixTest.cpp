// Every sample rate a host may run at, against every block size it may send (odd,
// tiny, larger than announced, empty, random), with random settings and random
// automation between blocks: the output stays finite and under the limiter's ceiling,
// the latency stays put, and with settings held still the block split changes nothing.

#include "ProcessorRuns.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <random>

using namespace processorruns;

namespace
{
    constexpr int randomBlocks = -1; // random sizes 1 ... 2048 after announcing 512
    constexpr int emptyBlocks = 0;   // announces 0, sends empty blocks between short ones
    const int blockSizes[] { emptyBlocks, 1, 2, 3, 7, 13, 64, 441, 512, 1024, 4096, 8192, randomBlocks };

    juce::String blockName (int block)
    {
        return block == randomBlocks ? juce::String ("random blocks") : "blocks of " + juce::String (block);
    }

    // Parameters the automation leaves alone, so that the ceiling check knows its bound.
    bool automatable (int row)
    {
        return row != Param::limOn && row != Param::limCeil;
    }

    void randomiseSettings (ZelvoGruskProcessor& p, std::mt19937& rng)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        for (auto* parameter : p.getParameters())
            parameter->setValueNotifyingHost (unit (rng));
    }

    // A voice-like level with noise on top, in both channels but not the same.
    Stereo matrixInput (double rate, uint32_t seed)
    {
        const int n = (int) (0.2 * rate);
        auto s = tone (196.0, rate, n, 0.4f);
        const auto left = testsignals::noise (n, 0.3f, seed);
        const auto right = testsignals::noise (n, 0.3f, seed + 1);
        for (size_t i = 0; i < (size_t) n; ++i)
        {
            s.left[i] += left[i];
            s.right[i] = 0.5f * s.right[i] + right[i];
        }
        return s;
    }

    struct Run
    {
        Stereo out;
        int latencyBefore, latencyAfter;
    };

    // Renders `input` with the processor's current settings in the block pattern `block`;
    // `automate` (if given) moves random parameters between blocks.
    Run runPattern (ZelvoGruskProcessor& p, double rate, int block, const Stereo& input, uint32_t seed, bool automate)
    {
        std::mt19937 rng (seed);
        p.prepareToPlay (rate, block == randomBlocks ? 512 : block);
        const int latency = p.getLatencySamples();

        std::uniform_int_distribution<int> randomSize (1, 2048);
        std::uniform_int_distribution<int> shortSize (1, 97);
        const auto nextBlockSize = [&] (int) {
            if (block == randomBlocks)
                return randomSize (rng);
            if (block == emptyBlocks)
                return shortSize (rng);
            return block;
        };

        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        std::uniform_int_distribution<int> anyRow (0, numParams - 1);
        juce::MidiBuffer midi;
        auto out = render (p, input, nextBlockSize, [&] (int, bool&) {
            if (block == emptyBlocks)
            {
                juce::AudioBuffer<float> empty (2, 0);
                p.processBlock (empty, midi);
            }
            if (automate && unit (rng) < 0.3f)
                for (int moves = 0; moves < 3; ++moves)
                    if (const int row = anyRow (rng); automatable (row))
                        p.getParameters()[row]->setValueNotifyingHost (unit (rng));
        });
        return { std::move (out), latency, p.getLatencySamples() };
    }

    float ceilingOf (const ZelvoGruskProcessor& p)
    {
        return std::pow (10.0f, p.getParameterPlain (Param::limCeil) / 20.0f);
    }
}

class ProcessingMatrix : public testing::TestWithParam<double>
{
};

TEST_P (ProcessingMatrix, StaysFiniteUnderTheCeilingAtAConstantLatencyAndIgnoresTheBlockSplit)
{
    const double rate = GetParam();
    const uint32_t seed = testsignals::testSeed() + (uint32_t) rate;
    const auto input = matrixInput (rate, seed);

    for (int limiter = 0; limiter < 2; ++limiter)
    {
        // One random setting per rate and limiter state, the reference in announced blocks
        // of 512. The gains stay at 0 dB: after prepare they ramp from unity over the
        // first block, whose length then shows.
        std::mt19937 settingsRng (seed + (uint32_t) limiter);
        const auto configure = [&] (ZelvoGruskProcessor& p) {
            auto rng = settingsRng;
            randomiseSettings (p, rng);
            p.setParameterPlain (Param::limOn, (float) limiter);
            p.setParameterPlain (Param::inGain, 0.0f);
            p.setParameterPlain (Param::outGain, 0.0f);
        };
        ZelvoGruskProcessor referenceProcessor;
        configure (referenceProcessor);
        const auto reference = runPattern (referenceProcessor, rate, 512, input, seed, false).out;

        for (int block : blockSizes)
            for (bool automate : { false, true })
            {
                SCOPED_TRACE (testing::Message() << rate << " Hz, " << blockName (block) << (automate ? ", automated" : "")
                                                 << ", limiter " << (limiter ? "on" : "off") << ", seed " << seed);
                ZelvoGruskProcessor p;
                configure (p);
                const auto run = runPattern (p, rate, block, input, seed + 7, automate);

                ASSERT_TRUE (allFinite (run.out));
                EXPECT_EQ (run.latencyAfter, run.latencyBefore);
                if (limiter == 1)
                {
                    EXPECT_LE (peakOf (run.out), ceilingOf (p));
                }
                if (! automate)
                {
                    EXPECT_EQ (run.out.left, reference.left);
                    EXPECT_EQ (run.out.right, reference.right);
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P (HostRates, ProcessingMatrix,
                          testing::Values (22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0),
                          [] (const testing::TestParamInfo<double>& rate) { return std::to_string ((int) rate.param) + "Hz"; });

// Rates far outside the usual ones still run: no crash, nothing but finite samples.
TEST (ProcessingMatrixSmoke, RunsAtEightAndThreeHundredEightyFourKilohertz)
{
    for (double rate : { 8000.0, 384000.0 })
        for (int block : { 1, 441, 4096, randomBlocks })
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, " << blockName (block));
            const uint32_t seed = testsignals::testSeed() + (uint32_t) block;
            ZelvoGruskProcessor p;
            std::mt19937 rng (seed);
            randomiseSettings (p, rng);
            const auto run = runPattern (p, rate, block, matrixInput (rate, seed), seed, true);
            EXPECT_TRUE (allFinite (run.out));
            EXPECT_EQ (run.latencyAfter, run.latencyBefore);
        }
}
