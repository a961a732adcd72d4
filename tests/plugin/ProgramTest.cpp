// The programs hosts see. An LV2 host lists the six factory presets as programs and
// choosing one applies it as the preset box does at 100 %; every other format has the
// one program "Current settings", which changes nothing.
#include "FactoryPresets.h"
#include "ZelvoGruskProcessor.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace
{
    // A processor as the given wrapper creates it.
    std::unique_ptr<ZelvoGruskProcessor> processorFor (juce::AudioProcessor::WrapperType wrapper)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
        auto processor = std::make_unique<ZelvoGruskProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    }

    // A singer's own settings that no preset may touch, and a preset box left at 40 %.
    void setUpSession (ZelvoGruskProcessor& processor)
    {
        processor.applyFactoryPreset (2, 0.4f);
        processor.setParameterPlain (Param::key, 9.0f);
        processor.setParameterPlain (Param::scale, 2.0f);
        processor.setParameterPlain (Param::inGain, -4.0f);
        processor.setParameterPlain (Param::outGain, 3.0f);
        processor.setParameterPlain (Param::nOn0 + 1, 0.0f);
    }

    std::vector<float> plainValues (const ZelvoGruskProcessor& processor)
    {
        std::vector<float> values;
        for (int row = 0; row < numParams; ++row)
            values.push_back (processor.getParameterPlain (row));
        return values;
    }

    TEST (Programs, AnLv2HostListsTheSixFactoryPresetsByName)
    {
        auto processor = processorFor (juce::AudioProcessor::wrapperType_LV2);
        const auto& presets = getFactoryPresets();
        ASSERT_EQ (processor->getNumPrograms(), (int) presets.size());
        for (int i = 0; i < processor->getNumPrograms(); ++i)
            EXPECT_EQ (processor->getProgramName (i), juce::String (presets[(size_t) i].name));
    }

    TEST (Programs, ChoosingOneAppliesTheFactoryPresetAtFullAmountAsThePresetBoxDoes)
    {
        for (int program = 0; program < (int) getFactoryPresets().size(); ++program)
        {
            SCOPED_TRACE (program);
            auto hosted = processorFor (juce::AudioProcessor::wrapperType_LV2);
            auto viaPresetBox = processorFor (juce::AudioProcessor::wrapperType_LV2);
            setUpSession (*hosted);
            setUpSession (*viaPresetBox);
            const auto before = plainValues (*hosted);

            hosted->setCurrentProgram (program);
            viaPresetBox->applyFactoryPreset (program, 1.0f);

            EXPECT_EQ (plainValues (*hosted), plainValues (*viaPresetBox));
            EXPECT_EQ (hosted->getCurrentProgram(), program);
            EXPECT_EQ (hosted->getPresetIndex(), program);
            EXPECT_EQ (hosted->getPresetAmount(), 1.0f);
            // Key, scale, levels and the note map are the singer's.
            for (int row : { (int) Param::key, (int) Param::scale, (int) Param::inGain, (int) Param::outGain, Param::nOn0 + 1 })
                EXPECT_EQ (hosted->getParameterPlain (row), before[(size_t) row]) << paramTable[(size_t) row].id;
        }
    }

    TEST (Programs, AProgramNumberOutsideTheListChangesNothing)
    {
        auto processor = processorFor (juce::AudioProcessor::wrapperType_LV2);
        setUpSession (*processor);
        const auto before = plainValues (*processor);
        for (int index : { -1, 6, INT_MAX, INT_MIN })
        {
            processor->setCurrentProgram (index);
            EXPECT_EQ (plainValues (*processor), before) << index;
            EXPECT_EQ (processor->getPresetAmount(), 0.4f) << index;
        }
        EXPECT_TRUE (processor->getProgramName (6).isEmpty());
    }

    // A host's preset menu used while the plug-in's window is open: the preset box names
    // the program chosen, at full amount, as if it had been picked in the box.
    TEST (Programs, TheOpenEditorsPresetBoxNamesTheProgramTheHostChose)
    {
        auto processor = processorFor (juce::AudioProcessor::wrapperType_LV2);
        processor->applyFactoryPreset (1, 0.4f);
        std::unique_ptr<ZelvoGruskEditor> editor (static_cast<ZelvoGruskEditor*> (processor->createEditor()));
        editor->tick (1000.0);
        ASSERT_EQ (editor->getPresetBox().getText(), juce::String (getFactoryPresets()[1].name));

        processor->setCurrentProgram (3);
        editor->tick (1050.0);
        EXPECT_EQ (editor->getPresetBox().getText(), juce::String (getFactoryPresets()[3].name));
        EXPECT_TRUE (editor->getAmountSlider().isEnabled());
        EXPECT_EQ (editor->getAmountSlider().getValue(), 100.0);
    }

    // More than one program would make JUCE's VST3 wrapper add a program-change
    // parameter to the 99.
    TEST (Programs, EveryOtherFormatHasTheOneProgramCurrentSettings)
    {
        for (auto wrapper : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                              juce::AudioProcessor::wrapperType_Undefined })
        {
            SCOPED_TRACE ((int) wrapper);
            auto processor = processorFor (wrapper);
            setUpSession (*processor);
            const auto before = plainValues (*processor);
            EXPECT_EQ (processor->getNumPrograms(), 1);
            EXPECT_EQ (processor->getProgramName (0), "Current settings");
            EXPECT_EQ (processor->getCurrentProgram(), 0);
            processor->setCurrentProgram (0);
            processor->setCurrentProgram (3);
            EXPECT_EQ (plainValues (*processor), before);
        }
    }
} // namespace
