/*
 * Checks that the latency a processor reports in each mode is what the host is told, what the
 * audio really has, and that changing it costs no allocation while processing. The first test
 * counts the listener's latency notifications, the second finds a single impulse in the output,
 * and the third switches modes between blocks while counting allocations inside processBlock().
 */
#include "AllocationCounter.h"
#include "ProcessorRuns.h"
#include "ZelvoGruskProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using processorruns::LatencyListener;
    using processorruns::runImpulse;

    constexpr LatencyMode allModes[] { LatencyMode::studio, LatencyMode::live, LatencyMode::liveHigh };

    // Turns off four stages that could change the impulse's level or shape, so the output can be
    // compared exactly, sample by sample.
    void setNeutral (ZelvoGruskProcessor& p)
    {
        for (int row : { Param::eqOn, Param::dsOn, Param::cpOn, Param::satOn })
            p.setParameterPlain (row, 0.0f);
    }
}

TEST (LatencyModeProcessor, TellsTheHostTheNewLatencyTheMomentTheModeChanges)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        ZelvoGruskProcessor p;
        LatencyListener listener;
        p.addListener (&listener);
        p.prepareToPlay (rate, 512);
        // Taken after prepareToPlay(), which may report a latency itself; only notifications
        // caused by the switches below are counted.
        const int before = listener.latencyChanges;
        int expectedChanges = before;
        // liveHigh comes twice in a row: the second call changes nothing and must not notify the
        // host again.
        for (const auto mode : { LatencyMode::live, LatencyMode::liveHigh, LatencyMode::liveHigh, LatencyMode::studio })
        {
            // Has to be read before setLatencyMode(), which makes the two modes equal.
            const bool change = mode != p.getLatencyMode();
            p.setLatencyMode (mode);
            expectedChanges += change ? 1 : 0;
            EXPECT_EQ (p.getLatencyMode(), mode);
            EXPECT_EQ (p.getLatencySamples(), VocalEngine::reportedLatencyFor (rate, mode)) << latencyModeName (mode);
            EXPECT_EQ (listener.latencyChanges, expectedChanges) << latencyModeName (mode);
        }
        // The listener is destroyed before the processor, as it was declared later, so it must be
        // taken off the list first.
        p.removeListener (&listener);
    }
}

TEST (LatencyModeProcessor, AnImpulseArrivesTheReportedLatencyLaterInEveryModeProcessedOrBypassed)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto mode : allModes)
            for (const bool bypassed : { false, true })
            {
                SCOPED_TRACE (::testing::Message() << rate << " Hz, " << latencyModeName (mode) << (bypassed ? ", bypassed" : ""));
                ZelvoGruskProcessor p;
                setNeutral (p); // tuning stays on: an impulse is unvoiced, and passes
                p.setLatencyMode (mode);
                p.prepareToPlay (rate, 480);
                // Read after prepareToPlay(), since the latency in samples depends on the rate.
                const int latency = p.getLatencySamples();
                const auto out = runImpulse (p, 480, latency + 2400, 123, [bypassed] (int) { return bypassed; });
                // The impulse goes in at sample 123 and must come out whole at 123 + latency, with
                // exact zeros elsewhere; a delay wrong by one sample fails.
                for (size_t i = 0; i < out.size(); ++i)
                    ASSERT_EQ (out[i], (int) i == 123 + latency ? 0.5f : 0.0f) << i;
            }
}

// A switch made while audio runs (as from the editor) allocates nothing on the audio
// thread: every mode's corrector and delay was sized in prepare.
TEST (LatencyModeProcessor, SwitchingModesWhileProcessingAllocatesNothing)
{
    ZelvoGruskProcessor p;
    p.prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    size_t allocations = 0;
    int switches = 0;
    for (int n = 0; n < 4 * 48000; n += 256)
    {
        // True for the first block that starts in each stretch of 12000 samples, such as n = 0 and
        // n = 12032. That makes 16 switches over the 192000 samples.
        if (n % 12000 < 256)
        {
            p.setLatencyMode (allModes[(size_t) (switches % 3)]);
            ++switches;
        }
        for (int i = 0; i < 256; ++i)
        {
            // A sawtooth-rich tone that glides, so every corrector has a voice to follow.
            const double t = (n + i) / 48000.0;
            // The phase 180t + 20t² gives a frequency of 180 + 40t Hz, rising from 180 to 340 Hz
            // over the four seconds.
            const float v = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (180.0 * t + 20.0 * t * t));
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        // Created after the switch and the filling of the buffer, so that only allocations made by
        // processBlock() are counted.
        ScopedAllocationCount counter;
        p.processBlock (buffer, midi);
        allocations += counter.count();
    }
    // Guards against a pass without meaning: zero allocations prove little if the modes hardly
    // changed.
    EXPECT_GT (switches, 10);
    EXPECT_EQ (allocations, 0u);
}
