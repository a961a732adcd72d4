#include "TestSignals.h"
#include "ZelvoGruskProcessor.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

// A/B compare: two whole settings held by the processor, switched through the host's path.
namespace
{
    // Every row at a random legal value (through the host's setter, so on the row's grid).
    void randomise (ZelvoGruskProcessor& processor, std::mt19937& random)
    {
        for (int row = 0; row < numParams; ++row)
        {
            const auto& r = paramTable[(size_t) row];
            std::uniform_real_distribution<float> pick (r.minValue, r.maxValue);
            processor.setParameterPlain (row, pick (random));
        }
    }

    std::vector<juce::uint32> bits (const ZelvoGruskProcessor& processor)
    {
        std::vector<juce::uint32> out;
        for (int row = 0; row < numParams; ++row)
        {
            const float value = processor.getParameterPlain (row);
            juce::uint32 b;
            std::memcpy (&b, &value, sizeof (b));
            out.push_back (b);
        }
        return out;
    }

    // Counts what a host learns: value changes and the gestures around them.
    struct HostView : public juce::AudioProcessorListener
    {
        int changes = 0, begins = 0, ends = 0;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
    };

    // Each switch brings back the other slot's every value bit for bit, however often.
    TEST (Compare, SwitchingRestoresEveryValueBitForBit)
    {
        const auto seed = testsignals::testSeed();
        std::mt19937 random (seed);
        ZelvoGruskProcessor processor;
        randomise (processor, random);
        processor.applyFactoryPreset (3, 0.7f);
        processor.setParameterPlain (Param::retune, 123.4f); // a skewed row
        const auto a = bits (processor);

        processor.switchCompareSlot (1); // B starts as a copy
        EXPECT_EQ (bits (processor), a);
        randomise (processor, random);
        const auto b = bits (processor);
        ASSERT_NE (b, a);

        for (int round = 0; round < 3; ++round)
        {
            SCOPED_TRACE (round);
            processor.switchCompareSlot (0);
            EXPECT_EQ (bits (processor), a);
            EXPECT_EQ (processor.getPresetIndex(), 3);
            EXPECT_FLOAT_EQ (processor.getPresetAmount(), 0.7f);
            processor.switchCompareSlot (1);
            EXPECT_EQ (bits (processor), b);
        }
    }

    // The host sees every switched value as a change inside its own gesture (so its
    // automation and undo record it), and nothing for the values the slots share.
    TEST (Compare, TheHostSeesEverySwitchedValueInAGesture)
    {
        ZelvoGruskProcessor processor;
        processor.switchCompareSlot (1);
        processor.setParameterPlain (Param::cpThr, -40.0f);
        processor.setParameterPlain (Param::rvMix, 35.0f);
        processor.setParameterPlain (Param::transpose, -5.0f);

        HostView host;
        processor.addListener (&host);
        processor.switchCompareSlot (0);
        processor.removeListener (&host);

        EXPECT_EQ (host.changes, 3);
        EXPECT_EQ (host.begins, 3);
        EXPECT_EQ (host.ends, 3);
        EXPECT_FLOAT_EQ (processor.getParameterPlain (Param::cpThr), paramTable[Param::cpThr].defaultValue);
    }

    // The slots live with the processor, not the window, and never in the saved state:
    // a state saved on B is B's settings alone, and restores with the slots untouched.
    TEST (Compare, SlotsOutliveTheWindowAndStayOutOfTheState)
    {
        ZelvoGruskProcessor processor;
        {
            std::unique_ptr<ZelvoGruskEditor> editor (static_cast<ZelvoGruskEditor*> (processor.createEditor()));
            editor->getCompareButton (1).onClick();
            processor.setParameterPlain (Param::dlMix, 44.0f);
        }
        std::unique_ptr<ZelvoGruskEditor> editor (static_cast<ZelvoGruskEditor*> (processor.createEditor()));
        EXPECT_EQ (processor.getCompareSlot(), 1);
        EXPECT_TRUE (editor->getCompareButton (1).getToggleState());
        EXPECT_EQ (editor->getCompareCopyButton().getButtonText(), "B>A");

        juce::MemoryBlock onB;
        processor.getStateInformation (onB);
        ZelvoGruskProcessor plain;
        plain.setParameterPlain (Param::dlMix, 44.0f);
        juce::MemoryBlock same;
        plain.getStateInformation (same);
        EXPECT_EQ (onB, same);

        editor->getCompareButton (0).onClick();
        EXPECT_FLOAT_EQ (processor.getParameterPlain (Param::dlMix), 0.0f);
        editor->tick (1000.0);
        EXPECT_TRUE (editor->getCompareButton (0).getToggleState());
    }

    // Copy puts the current settings into the other slot: switching then changes nothing.
    TEST (Compare, CopyMakesTheOtherSlotTheSame)
    {
        ZelvoGruskProcessor processor;
        processor.switchCompareSlot (1);
        processor.setParameterPlain (Param::hsGain, 4.5f);
        processor.switchCompareSlot (0);
        processor.setParameterPlain (Param::lsGain, -3.0f);
        processor.copyCompareSlotToOther();
        const auto current = bits (processor);
        processor.switchCompareSlot (1);
        EXPECT_EQ (bits (processor), current);
        EXPECT_FLOAT_EQ (processor.getParameterPlain (Param::hsGain), 0.0f);
    }
} // namespace
