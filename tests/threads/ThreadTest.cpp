// The processor's threads as a host drives them: the audio thread in processBlock while
// another thread saves and restores the state, applies presets and doubler modes and
// moves parameters. Run under ThreadSanitizer (the `tsan` preset) any unguarded shared
// access is a report; a lock taken on the audio thread that the other side holds shows
// as a hang (ctest's timeout) or a deadlock report.

#include "ZelvoGruskProcessor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace
{
    // One host-side call, chosen by `step`.
    void hostCall (ZelvoGruskProcessor& p, int step, juce::Random& random, juce::MemoryBlock& saved)
    {
        switch (step % 7)
        {
            case 0:
                p.getStateInformation (saved);
                break;
            case 1:
                if (saved.getSize() > 0)
                    p.setStateInformation (saved.getData(), (int) saved.getSize());
                break;
            case 2:
                p.applyFactoryPreset (random.nextInt (6), random.nextFloat());
                break;
            case 3:
                p.applyDoublerMode (random.nextInt (8));
                break;
            case 4:
                p.setParameterPlain (random.nextInt (numParams), paramTable[(size_t) random.nextInt (numParams)].defaultValue);
                break;
            case 5:
                p.getParameters()[random.nextInt (numParams)]->setValueNotifyingHost (random.nextFloat());
                break;
            default:
                if (auto xml = p.createPresetXml())
                    p.loadPresetXml (*xml);
                break;
        }
    }
}

TEST (Threads, StateAndPresetCallsWhileAudioRunsShareNothingUnguardedAndNeverBlock)
{
    ZelvoGruskProcessor p;
    const int block = 256;
    p.prepareToPlay (44100.0, block);

    std::atomic<bool> audioDone { false };
    std::atomic<int> hostCalls { 0 };
    const auto seed = testsignals::testSeed();
    auto host = std::async (std::launch::async, [&] {
        juce::Random random ((juce::int64) seed);
        juce::MemoryBlock saved;
        while (! audioDone.load())
        {
            hostCall (p, hostCalls.load(), random, saved);
            ++hostCalls;
        }
    });

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    const auto noise = testsignals::noise (block * 2, 0.5f, seed);
    bool finite = true;
    // A fixed amount of audio, and at least a few hundred host calls interleaved with it.
    for (int b = 0; b < 1500 || (hostCalls.load() < 300 && b < 200000); ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            buffer.copyFrom (ch, 0, noise.data() + ch * block, block);
        if (b % 50 == 49)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                finite = finite && std::isfinite (buffer.getSample (ch, i));
    }
    audioDone = true;

    ASSERT_EQ (host.wait_for (std::chrono::seconds (60)), std::future_status::ready) << "the host thread never finished its call";
    EXPECT_TRUE (finite);
    EXPECT_GE (hostCalls.load(), 300);
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
