/*
 * Drives the plug-in editor's widgets directly and compares what they show with the processor's
 * parameters, in both directions. A test either sets a slider, toggle or combo box with a
 * synchronous notification and reads the parameter back, or writes to the processor and calls
 * timerCallback() to bring the widget up to date. Captions, row order and value texts are checked
 * against literal tables. The preset tests change the processor first and then build a new editor,
 * since the bar takes its starting state from it. The last test binds widgets to a state that
 * holds no parameters.
 */
#include "EditorPictures.h"
#include "ZelvoGruskProcessor.h"
#include "gui/Palette.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

namespace
{
    using editorlayout::PanelId;

    // GoogleTest builds a new fixture for each test, so a parameter, page or preset changed in one
    // test is back at its starting value in the next.
    class EditorWidgets : public ::testing::Test
    {
    protected:
        ZelvoGruskProcessor processor;
        // Declared after the processor so that it is destroyed before it; the editor works on that
        // processor for its whole life. The unique_ptr takes ownership of what createEditor()
        // returns.
        std::unique_ptr<ZelvoGruskEditor> editor { static_cast<ZelvoGruskEditor*> (processor.createEditor()) };

        float plain (int row) const { return processor.getParameterPlain (row); }
    };

    // Turns a row item into its kind plus its caption, so one string comparison checks both. An
    // item of another kind gives "?", which matches no entry of the expected table and so fails
    // the test.
    juce::String rowText (juce::Component& item)
    {
        if (auto* toggle = dynamic_cast<ToggleComp*> (&item))
            return "toggle " + toggle->button.getButtonText();
        if (auto* choice = dynamic_cast<ComboComp*> (&item))
            return "choice " + choice->label.getText();
        return "?";
    }

    TEST_F (EditorWidgets, PanelsHoldTheirTitlesRowsAndKnobCaptionsInOrder)
    {
        struct Expected
        {
            const char* title;
            std::vector<juce::String> row;
            std::vector<juce::String> knobs;
        };
        // One entry per panel in display order; the position in each inner list is the index that
        // getRowItem() and getKnob() take. Other tests lean on these positions, such as row item 2
        // of AUTO-TUNE being the Scale choice.
        const std::vector<Expected> expected {
            { "AUTO-TUNE",
              { "toggle TUNE ON", "choice Key", "choice Scale" },
              { "Correction", "Retune", "Humanize", "Stickiness", "Transpose", "Fine Tune" } },
            { "DOUBLER", { "choice Mode" }, { "DOUBLER", "Voices", "Delay", "Detune", "Width", "Tone", "Octave Up" } },
            { "COMPRESSOR", { "toggle ON" }, { "Threshold", "Ratio", "Attack", "Release", "Makeup", "Mix" } },
            { "EQUALIZER", { "toggle ON" }, { "Low Cut", "Low Shelf", "Bell 1", "Bell 2", "Bell 3", "High Shelf" } },
            { "DE-ESSER", { "toggle ON" }, { "Freq", "Threshold", "Amount" } },
            { "SATURATION", { "toggle ON" }, { "Drive", "Mix" } },
            { "DELAY", { "toggle ON", "toggle SYNC", "toggle PING-PONG" }, { "Mix", "Time", "Feedback", "Tone" } },
            { "REVERB", { "toggle ON" }, { "Mix", "Size", "Damping", "Pre-Delay", "Width" } },
            { "OUTPUT", { "toggle LIMITER" }, { "Input", "Output", "Dry/Wet" } },
        };
        const auto& panels = editor->getPanels();
        // The counts are asserted, not just expected, here and for rows and knobs below: the loops
        // index the expected lists by the panel's own counts, so a mismatch has to end the test
        // before an index runs past the end.
        ASSERT_EQ (panels.size(), expected.size());
        for (size_t p = 0; p < panels.size(); ++p)
        {
            SCOPED_TRACE (expected[p].title);
            EXPECT_EQ (panels[p]->getTitle(), expected[p].title);
            EXPECT_EQ (panels[p]->getParentComponent(), &editor->getProPage());
            ASSERT_EQ (panels[p]->getNumRowItems(), (int) expected[p].row.size());
            for (int i = 0; i < panels[p]->getNumRowItems(); ++i)
                EXPECT_EQ (rowText (panels[p]->getRowItem (i)), expected[p].row[(size_t) i]);
            ASSERT_EQ (panels[p]->getNumKnobs(), (int) expected[p].knobs.size());
            for (int i = 0; i < panels[p]->getNumKnobs(); ++i)
                EXPECT_EQ (panels[p]->getKnob (i).label.getText(), expected[p].knobs[(size_t) i]);
        }
        // Compares addresses: the shortcut must hand out the very panel that the id finds, not a
        // similar one. The loop below then requires the info label to be visible on that panel and
        // hidden on the other eight.
        EXPECT_EQ (editor->getCompressorPanel(), &editor->getPanel (PanelId::compressor));
        EXPECT_EQ (editor->getPanel (PanelId::compressor).getTitle(), "COMPRESSOR");
        for (const auto& panel : panels)
            EXPECT_EQ (panel->infoLabel.isVisible(), panel.get() == editor->getCompressorPanel()) << panel->getTitle();
    }

    // The text a knob shows is the parameter's own, with the unit after a blank.
    TEST_F (EditorWidgets, KnobsShowTheParametersTextAndUnit)
    {
        auto& autoTune = editor->getPanel (PanelId::autoTune);
        auto& doubler = editor->getPanel (PanelId::doubler);
        auto& compressor = editor->getPanel (PanelId::compressor);
        // These are the values a new processor starts with, read from the slider rather than typed
        // in. A parameter without a unit keeps the separating blank, hence "2 " for the voices.
        const std::pair<juce::Slider*, juce::String> cases[] {
            { &autoTune.getKnob (1).slider, "15.0 ms" },   // retune, tenths
            { &doubler.getKnob (1).slider, "2 " },         // voices, no unit
            { &compressor.getKnob (1).slider, "3.0 :1" },  // ratio
            { &compressor.getKnob (0).slider, "-18.0 dB" } // threshold
        };
        for (const auto& [slider, text] : cases)
            EXPECT_EQ (slider->getTextFromValue (slider->getValue()), text);
        // The main page's knobs have no text box: their hover bubble names the parameter.
        EXPECT_EQ (editor->getBigKnobs()[0]->slider.getValueText (35.0), "35 %");
        // The same value has two texts: getValueText() gives the value alone, while
        // getTextFromValue() puts the parameter's name and two blanks in front of it.
        EXPECT_EQ (editor->getBigKnobs()[0]->slider.getTextFromValue (35.0), "Doubler  35 %");
        EXPECT_EQ (editor->getBigKnobs()[2]->slider.getTextFromValue (35.0), "Reverb Mix  35 %");
    }

    TEST_F (EditorWidgets, PanelWidgetsMoveTheirParameters)
    {
        auto& compressor = editor->getPanel (PanelId::compressor);
        // With sendNotificationSync the slider's listeners run before setValue() returns, so the
        // parameter can be read on the next line without a message loop.
        compressor.getKnob (0).slider.setValue (-30.0, juce::sendNotificationSync);
        EXPECT_FLOAT_EQ (plain (Param::cpThr), -30.0f);
        dynamic_cast<ToggleComp&> (compressor.getRowItem (0)).button.setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (plain (Param::cpOn), 0.0f);
        // Combo box ids start at 1 because JUCE keeps 0 for "nothing selected", so id 3 is the
        // choice with plain value 2. The cast to a reference throws if the row item is not a
        // ComboComp.
        dynamic_cast<ComboComp&> (editor->getPanel (PanelId::autoTune).getRowItem (2))
            .box.setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (plain (Param::scale), 2.0f);
    }

    TEST_F (EditorWidgets, MixerListHasEveryParameterUnderItsGroup)
    {
        const auto& rows = editor->getMixerContent().getRows();
        // 99 parameter rows plus 10 group headers. Asserted because the lines below index into the
        // list.
        ASSERT_EQ (rows.size(), 109u);
        EXPECT_EQ (editor->getMixerContent().getContentHeight(), 3068);
        EXPECT_EQ (rows[0]->isHeader, 1);
        EXPECT_EQ (rows[0]->label->getText(), "GLOBAL");
        EXPECT_EQ (rows[1]->label->getText(), "Input Gain");

        juce::StringArray headers;
        int parameterRows = 0;
        for (const auto& row : rows)
        {
            if (row->isHeader != 0)
                headers.add (row->group);
            else
                ++parameterRows;
        }
        EXPECT_EQ (parameterRows, 99);
        EXPECT_EQ (headers.joinIntoString (","),
                   "GLOBAL,AUTO-TUNE,NOTE MAP,EQUALIZER,DE-ESSER,COMPRESSOR,SATURATION,DOUBLER,DELAY,REVERB");

        const char* notes[] { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
        size_t noteMap = 0;
        // Header rows carry their group's name too, so the scan stops on the NOTE MAP header
        // itself and the notes are counted from there.
        while (rows[noteMap]->group != "NOTE MAP")
            ++noteMap;
        for (size_t i = 0; i < 12; ++i)
        {
            // The twelve switches come first and the twelve tunings after them. For C# (i = 1) the
            // switch is 2 rows below the header and the tuning 14 rows below.
            const auto& on = *rows[noteMap + 1 + i];
            const auto& tune = *rows[noteMap + 13 + i];
            EXPECT_EQ (on.label->getText(), juce::String ("Note ") + notes[i]);
            ASSERT_NE (on.toggle, nullptr);
            EXPECT_EQ (on.toggle->getButtonText(), "ON");
            EXPECT_EQ (tune.label->getText(), juce::String ("Tune ") + notes[i]);
            EXPECT_NE (tune.slider, nullptr);
        }
    }

    TEST_F (EditorWidgets, MixerControlsMoveTheirParameters)
    {
        // Rows are found by label instead of by index, so this test does not depend on their
        // order. Each label decides which of the row's controls is used: toggle, slider or box.
        for (const auto& row : editor->getMixerContent().getRows())
        {
            if (row->label->getText() == "Note C#")
                row->toggle->setToggleState (false, juce::sendNotificationSync);
            if (row->label->getText() == "A4 Reference")
                row->slider->setValue (432.0, juce::sendNotificationSync);
            if (row->label->getText() == "Sync Division")
                row->box->setSelectedId (1, juce::sendNotificationSync);
        }
        EXPECT_EQ (plain (Param::nOn1), 0.0f);
        EXPECT_FLOAT_EQ (plain (Param::refA), 432.0f);
        EXPECT_EQ (plain (Param::dlDiv), 0.0f);
    }

    TEST_F (EditorWidgets, ModeListClickAppliesTheTemplateEvenWhenAlreadySelected)
    {
        auto& modes = editor->getModeList();
        // 85 layout units scaled by 1300/1380 are 80.07, cut to 80 pixels. The press positions
        // below are worked out from this height.
        ASSERT_EQ (modes.getHeight(), (int) (85 * 1300 / 1380.0f));
        EXPECT_EQ (modes.getSelected(), 1);

        modes.pressAt (5.0f); // the title
        EXPECT_EQ (modes.getSelected(), 1);
        EXPECT_FLOAT_EQ (plain (Param::dblVoices), 2.0f);

        // Pixels per layout unit, 80/85 or about 0.94. The title takes 17 units and each mode
        // 13.4, so 17 + 13.4 * 3.5 = 63.9 units, about 60.1 pixels, is the middle of the row with
        // index 3.
        const float u = (float) modes.getHeight() / 85.0f;
        modes.pressAt ((17.0f + 13.4f * 3.5f) * u); // "Haas Delay"
        EXPECT_EQ (modes.getSelected(), 3);
        EXPECT_EQ (plain (Param::dblMode), 3.0f);
        EXPECT_FLOAT_EQ (plain (Param::dblVoices), 1.0f);

        // Changes what the template had set, then presses the same mode again. The voices must
        // return to 1, which would not happen if a press acted only when the selection changes.
        processor.setParameterPlain (Param::dblVoices, 4.0f);
        modes.pressAt ((17.0f + 13.4f * 3.5f) * u);
        EXPECT_FLOAT_EQ (plain (Param::dblVoices), 1.0f);

        // 79.5 pixels are about 84.5 units, just past the five modes, which end at 17 + 5 * 13.4 =
        // 84. The press must be ignored rather than taken as a sixth mode.
        modes.pressAt ((float) modes.getHeight() - 0.5f); // below the list
        EXPECT_EQ (modes.getSelected(), 3);
    }

    TEST_F (EditorWidgets, ModeListFollowsTheParameterWithoutApplyingATemplate)
    {
        // The voices are set by hand before the mode changes, so that a template applied by the
        // parameter change or by the tick could show up as a different number of voices.
        processor.setParameterPlain (Param::dblVoices, 4.0f);
        processor.setParameterPlain (Param::dblMode, 4.0f);
        editor->timerCallback();
        EXPECT_EQ (editor->getModeList().getSelected(), 4);
        EXPECT_FLOAT_EQ (plain (Param::dblVoices), 4.0f);
    }

    TEST_F (EditorWidgets, TimerWritesTheGainChangeOnEveryPage)
    {
        // The text is rounded to one decimal, not cut off: -12.96 becomes -13.0. Zero is written
        // without a minus sign.
        const std::pair<float, const char*> cases[] {
            { -3.24f, "GR -3.2 dB" }, { 0.0f, "GR 0.0 dB" }, { -12.96f, "GR -13.0 dB" }
        };
        // The label sits on a panel of the pro page, yet neither page shown here is that one: the
        // tick has to write the text even while the label is out of sight.
        for (auto page : { ZelvoGruskEditor::Page::main, ZelvoGruskEditor::Page::mixer })
            for (const auto& [db, text] : cases)
            {
                SCOPED_TRACE (text);
                editor->showPage (page);
                processor.gainChangeDisplay.store (db);
                editor->timerCallback();
                EXPECT_EQ (editor->getCompressorPanel()->infoLabel.getText(), text);
            }
    }

    TEST_F (EditorWidgets, TimerCopiesThePitchReadings)
    {
        processor.pitchValidDisplay.store (true);
        // Pitches are in cents with 100 per MIDI note: 6912 is 12 cents above A4 (note 69) and
        // 7000 is A#4. The offset is 6912 - 7000 = -88, not the +12 from the nearest note.
        processor.detectedPitchDisplay.store (6912.0f);
        processor.targetPitchDisplay.store (7000.0f);
        editor->timerCallback();
        const auto& reading = editor->getTunerReading();
        EXPECT_TRUE (reading.active);
        EXPECT_EQ (reading.detectedNote, "A4");
        EXPECT_EQ (reading.targetNote, "A#4");
        EXPECT_FLOAT_EQ (reading.centsOffset, -88.0f); // against the target

        processor.pitchValidDisplay.store (false);
        editor->timerCallback();
        EXPECT_FALSE (editor->getTunerReading().active);
    }

    TEST_F (EditorWidgets, PresetBarStartsFromTheProcessorAndAppliesTheBlend)
    {
        processor.applyFactoryPreset (4, 0.6f);
        // The bar is checked as a new editor sets it up, so the editor is rebuilt after the preset
        // is applied. Preset index 4 shows as id 5, and the amount 0.6 as 60 on the slider.
        editor = std::unique_ptr<ZelvoGruskEditor> (static_cast<ZelvoGruskEditor*> (processor.createEditor()));
        EXPECT_EQ (editor->getPresetBox().getSelectedId(), 5);
        EXPECT_DOUBLE_EQ (editor->getAmountSlider().getValue(), 60.0);
        EXPECT_EQ (editor->getPresetBox().getNumItems(), 6);
        EXPECT_EQ (editor->getPresetBox().getItemText (0), "Init (Clean)");
        EXPECT_EQ (editor->getPresetBox().getItemText (5), "5 - ZELVO PRO MAX");

        // Amount 0 is the neutral setting of every non-global row.
        editor->getAmountSlider().setValue (0.0, juce::sendNotificationSync);
        EXPECT_EQ (processor.getPresetIndex(), 4);
        EXPECT_EQ (processor.getPresetAmount(), 0.0f);
        EXPECT_FLOAT_EQ (plain (Param::tuneAmt), paramTable[Param::tuneAmt].neutralValue);

        // Choosing another preset keeps the amount on the slider: id 2 applies index 1, still at
        // 0.
        editor->getPresetBox().setSelectedId (2, juce::sendNotificationSync);
        EXPECT_EQ (processor.getPresetIndex(), 1);
        EXPECT_EQ (processor.getPresetAmount(), 0.0f);
    }

    TEST_F (EditorWidgets, PresetBarWithNothingSelectedBlendsTheDefaults)
    {
        processor.applyFactoryPreset (-1, 1.0f);
        editor = std::unique_ptr<ZelvoGruskEditor> (static_cast<ZelvoGruskEditor*> (processor.createEditor()));
        EXPECT_EQ (editor->getPresetBox().getSelectedId(), 0);
        processor.setParameterPlain (Param::cpThr, -40.0f);
        editor->getAmountSlider().setValue (100.0, juce::sendNotificationSync);
        // A JUCE slider notifies only when its value really changes. Going to 99 and back makes
        // sure that the last call reaches the handler, even if the slider already stood at 100.
        editor->getAmountSlider().setValue (99.0, juce::sendNotificationSync);
        editor->getAmountSlider().setValue (100.0, juce::sendNotificationSync);
        EXPECT_EQ (processor.getPresetIndex(), -1);
        EXPECT_FLOAT_EQ (plain (Param::cpThr), paramTable[Param::cpThr].defaultValue);
    }

    TEST_F (EditorWidgets, MainPageControlsAreBoundToTheirParameters)
    {
        struct Case
        {
            juce::Slider* slider;
            int row;
            double value;
        };
        const auto& knobs = editor->getBigKnobs();
        // Each value is in the parameter's plain units and is expected back unchanged. The array
        // order also fixes which parameter each big knob holds.
        const Case cases[] { { &knobs[0]->slider, Param::dbl, 40.0 }, { &knobs[1]->slider, Param::cpMix, 50.0 }, { &knobs[2]->slider, Param::rvMix, 20.0 }, { &knobs[3]->slider, Param::dlMix, 10.0 }, { &knobs[4]->slider, Param::hsGain, 3.0 }, { &knobs[5]->slider, Param::tuneAmt, 80.0 }, { &editor->getMixFader(), Param::mix, 70.0 } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (paramTable[(size_t) c.row].id);
            c.slider->setValue (c.value, juce::sendNotificationSync);
            EXPECT_FLOAT_EQ (plain (c.row), (float) c.value);
            // A double click resets a control to its parameter's table default, except on the mix
            // fader, where it returns to 100.
            EXPECT_DOUBLE_EQ (c.slider->getDoubleClickReturnValue(),
                              c.row == Param::mix ? 100.0 : paramTable[(size_t) c.row].defaultValue);
        }
        // Id 10 is plain value 9, and item index 9 is "A", counting semitones up from C at 0.
        editor->getKeyBox().setSelectedId (10, juce::sendNotificationSync);
        EXPECT_EQ (plain (Param::key), 9.0f);
        EXPECT_EQ (editor->getKeyBox().getItemText (9), "A");
        // Both drop-downs sit on the picture's dark patches.
        for (auto* box : { &editor->getKeyBox(), &editor->getScaleBox() })
            EXPECT_EQ ((int) box->getProperties()[ArtLookAndFeel::patchProperty],
                       (int) palette::mainDropDownFill.getARGB());
        editor->getTuneButton().setToggleState (false, juce::sendNotificationSync);
        EXPECT_EQ (plain (Param::tuneOn), 0.0f);
    }
} // namespace

namespace
{
    // A state without the parameters (another processor's): every control is built
    // and moves, bound to nothing.
    TEST (EditorWidgetsWithoutParameters, ControlsWithoutTheirParameterMoveButChangeNothing)
    {
        // Any AudioProcessor will do to own the state; the empty layout is what leaves each lookup
        // of a parameter without a result. Both are declared before the widgets, so they outlive
        // them.
        juce::AudioProcessorGraph otherProcessor;
        juce::AudioProcessorValueTreeState state (otherProcessor, nullptr, "EMPTY",
                                                  juce::AudioProcessorValueTreeState::ParameterLayout {});
        Panel panel ("COMPRESSOR", state);
        auto& knob = panel.addKnob (Param::cpThr, "");
        auto& toggle = panel.addToggle (Param::cpOn, "ON");
        auto& choice = panel.addChoice (Param::key, "");
        panel.setSize (391, 218);

        knob.slider.setValue (0.5, juce::sendNotificationSync);
        toggle.button.setToggleState (true, juce::sendNotificationSync);
        // The caption and the twelve keys appear although the state has no parameters, so neither
        // can come from it. The slider keeps 0.5 because nothing is bound that could move it back.
        EXPECT_EQ (knob.label.getText(), "Threshold");
        EXPECT_EQ (choice.box.getNumItems(), 12);
        EXPECT_DOUBLE_EQ (knob.slider.getValue(), 0.5);

        MapContent list (state);
        EXPECT_EQ (list.getRows().size(), 109u);
    }
}
