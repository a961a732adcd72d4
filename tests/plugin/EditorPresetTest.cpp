#include "EditorPictures.h"
#include "FactoryPresets.h"
#include "ZelvoGruskProcessor.h"
#include "gui/Palette.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

// The preset bar as a producer uses it: what the box names after each way settings
// arrive, the amount that blends factory presets only, user preset files in the list, the
// previous / next buttons, and what a SAVE that fails says.
namespace
{
    using Page = ZelvoGruskEditor::Page;

    class EditorPresets : public ::testing::Test
    {
    protected:
        juce::TemporaryFile folderName;
        juce::File folder = folderName.getFile();
        ZelvoGruskProcessor processor;
        std::unique_ptr<ZelvoGruskEditor> editor { static_cast<ZelvoGruskEditor*> (processor.createEditor()) };
        double now = 1000.0;

        void SetUp() override
        {
            folder.createDirectory();
            editor->setUserPresetFolder (folder);
        }
        void TearDown() override { folder.deleteRecursively(); }

        void tick()
        {
            now += 50.0;
            editor->tick (now);
        }

        // A preset file holding factory preset `index`, written by another processor.
        juce::File presetFile (const juce::String& name, int index)
        {
            ZelvoGruskProcessor writer;
            writer.applyFactoryPreset (index, 1.0f);
            const auto file = folder.getChildFile (name + ".zgpreset");
            EXPECT_TRUE (writer.savePresetFile (file));
            return file;
        }

        juce::String shown() const { return editor->getPresetBox().getText(); }
        static juce::String factoryName (int index) { return getFactoryPresets()[(size_t) index].name; }

        // The amount as a user reaches it: a press and a drag along the slider.
        void dragAmount (float fromX, float toX)
        {
            auto& slider = editor->getAmountSlider();
            auto source = juce::Desktop::getInstance().getMainMouseSource();
            const auto at = [&] (float x, bool dragged) {
                return juce::MouseEvent (source, { x, 10.0f }, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f,
                                         0.0f, 0.0f, &slider, &slider, juce::Time::getCurrentTime(), { fromX, 10.0f },
                                         juce::Time::getCurrentTime(), 1, dragged);
            };
            slider.mouseDown (at (fromX, false));
            slider.mouseDrag (at (toX, true));
            slider.mouseUp (at (toX, true));
        }
    };

    // After LOAD the box names the file and the amount waits for a factory preset: a drag
    // on it cannot blend a factory preset over the loaded settings. Choosing a factory
    // preset names it again and lets the amount blend.
    TEST_F (EditorPresets, AfterLoadTheBoxNamesTheFileAndTheAmountWaits)
    {
        const auto file = presetFile ("Bright Lead", 3);
        processor.applyFactoryPreset (5, 0.8f);
        editor->loadPresetFrom (file);

        EXPECT_EQ (shown(), "Bright Lead");
        EXPECT_FALSE (editor->getAmountSlider().isEnabled());
        const float loaded = processor.getParameterPlain (Param::tuneAmt);
        dragAmount (20.0f, 120.0f);
        tick();
        EXPECT_EQ (processor.getParameterPlain (Param::tuneAmt), loaded);
        EXPECT_EQ (shown(), "Bright Lead");

        editor->getPresetBox().setSelectedId (3, juce::sendNotificationSync);
        EXPECT_EQ (shown(), factoryName (2));
        EXPECT_EQ (processor.getPresetIndex(), 2);
        EXPECT_TRUE (editor->getAmountSlider().isEnabled());
    }

    // A state the host restores (a session reopened, an undo) is named "(custom)" while
    // the editor is open and when it opens later.
    TEST_F (EditorPresets, AfterAHostRestoreTheBoxSaysCustom)
    {
        ZelvoGruskProcessor session;
        session.applyFactoryPreset (4, 1.0f);
        session.setParameterPlain (Param::cpThr, -33.0f);
        juce::MemoryBlock state;
        session.getStateInformation (state);

        tick();
        EXPECT_EQ (shown(), factoryName (0));
        processor.setStateInformation (state.getData(), (int) state.getSize());
        tick();
        EXPECT_EQ (shown(), "(custom)");
        EXPECT_FALSE (editor->getAmountSlider().isEnabled());

        editor.reset (static_cast<ZelvoGruskEditor*> (processor.createEditor()));
        EXPECT_EQ (editor->getPresetBox().getText(), "(custom)");
    }

    // A mark follows the name once a value moved since the preset was applied, and goes
    // when the value is back.
    TEST_F (EditorPresets, AMovedValueMarksThePreset)
    {
        processor.applyFactoryPreset (1, 1.0f);
        tick();
        EXPECT_EQ (shown(), factoryName (1));
        const float threshold = processor.getParameterPlain (Param::cpThr);
        processor.setParameterPlain (Param::cpThr, threshold - 6.0f);
        tick();
        EXPECT_EQ (shown(), factoryName (1) + " *");
        processor.setParameterPlain (Param::cpThr, threshold);
        tick();
        EXPECT_EQ (shown(), factoryName (1));
    }

    // The folder's preset files follow the factory presets, by name, and choosing one loads
    // it; the box's factory index stays -1 ... 5.
    TEST_F (EditorPresets, UserPresetsAreListedAndLoadedByChoosingThem)
    {
        presetFile ("b take", 4);
        presetFile ("A take", 2);
        folder.getChildFile ("notes.txt").replaceWithText ("not a preset");
        editor->getPresetBox().beforePopup(); // what opening the box does first: read the folder again

        auto& box = editor->getPresetBox();
        ASSERT_EQ (box.getNumItems(), 8);
        EXPECT_EQ (box.getItemText (6), "A take");
        EXPECT_EQ (box.getItemText (7), "b take");

        box.setSelectedItemIndex (6, juce::sendNotificationSync);
        EXPECT_EQ (shown(), "A take");
        EXPECT_EQ (processor.getPresetIndex(), 2); // the file's own
        EXPECT_FLOAT_EQ (processor.getParameterPlain (Param::tuneAmt),
                         [] {
                             ZelvoGruskProcessor reference;
                             reference.applyFactoryPreset (2, 1.0f);
                             return reference.getParameterPlain (Param::tuneAmt);
                         }());
        EXPECT_FALSE (editor->getAmountSlider().isEnabled());
    }

    // Previous and next walk the factory presets, then the user's files, and wrap around.
    TEST_F (EditorPresets, PreviousAndNextStepThroughFactoryAndUserPresets)
    {
        presetFile ("A", 1);
        presetFile ("B", 2);
        processor.applyFactoryPreset (5, 1.0f);
        const auto next = [this] { editor->getNextPresetButton().onClick(); };
        const auto previous = [this] { editor->getPreviousPresetButton().onClick(); };

        next();
        EXPECT_EQ (shown(), "A");
        next();
        EXPECT_EQ (shown(), "B");
        next();
        EXPECT_EQ (shown(), factoryName (0));
        EXPECT_EQ (processor.getPresetIndex(), 0);
        previous();
        EXPECT_EQ (shown(), "B");
        previous();
        previous();
        EXPECT_EQ (shown(), factoryName (5));
    }

    // A saved preset is what plays now and joins the list; a save that fails says so in
    // the bar on every page, leaves no file, and the message goes after a while.
    TEST_F (EditorPresets, SaveAddsToTheListAndAFailedSaveSaysSo)
    {
        editor->savePresetAs (folder.getChildFile ("Verse"));
        EXPECT_TRUE (folder.getChildFile ("Verse.zgpreset").existsAsFile());
        EXPECT_EQ (shown(), "Verse");
        EXPECT_EQ (editor->getPresetBox().getItemText (6), "Verse");
        EXPECT_TRUE (editor->getPresetMessage().isEmpty());

        // A folder that cannot be made: its parent is a file (this fails for root too).
        const auto blocker = folder.getChildFile ("a file");
        blocker.replaceWithText ("x");
        for (auto page : { Page::main, Page::proPanels })
        {
            SCOPED_TRACE ((int) page);
            editor->showPage (page);
            editor->savePresetAs (blocker.getChildFile ("Chorus"));
            tick();
            EXPECT_EQ (editor->getPresetMessage(), "Not saved: its folder does not exist");
            EXPECT_FALSE (blocker.getChildFile ("Chorus.zgpreset").exists());
            EXPECT_EQ (shown(), "Verse");

            const auto picture = editorpictures::render (*editor);
            editorpictures::save (picture, page == Page::main ? "preset-save-failed-page0" : "preset-save-failed-page1");
            const auto area = page == Page::main
                                ? editorlayout::scaled (editorlayout::canvas::presetMessage, editor->getUiScale())
                                : editorlayout::layoutSidePage (editor->getWidth(), editor->getHeight()).presetMessage;
            EXPECT_GT (editorpictures::countNear (picture, area, accentColour, 40), 10);

            now += ZelvoGruskEditor::presetMessageSeconds * 1000.0;
            tick();
            EXPECT_TRUE (editor->getPresetMessage().isEmpty());
        }
    }

    // The reason is said whole where it fits (squeezed if need be); a long one loses the
    // system's bracketed words first, at the smallest main page too.
    TEST_F (EditorPresets, AFailedSavesReasonFitsItsPlace)
    {
        editor->setSize (690, 376);
        const auto area = editorlayout::scaled (editorlayout::canvas::presetMessage, editor->getUiScale());
        const juce::Font font ((float) area.getHeight() * 0.85f, juce::Font::bold);
        const auto fitted = [&] (const juce::String& reason) {
            return ZelvoGruskEditor::fitPresetMessage ("Not saved: " + reason, font, area.getWidth());
        };
        EXPECT_EQ (fitted ("the disk is full"), "Not saved: the disk is full");
        EXPECT_EQ (fitted ("its folder does not exist"), "Not saved: its folder does not exist");
        EXPECT_EQ (fitted ("the folder cannot be written to (Read-only file system)"),
                   "Not saved: the folder cannot be written to");
        for (const auto* text : { "Not saved: the disk is full", "Not saved: the folder cannot be written to" })
            EXPECT_LE (font.getStringWidthFloat (text) * ZelvoGruskEditor::presetMessageSqueeze, (float) area.getWidth())
                << text;

        // Where there is room, the bracketed words stay.
        const auto side = editorlayout::layoutSidePage (1100, 780).presetMessage;
        const juce::Font sideFont ((float) side.getHeight() * 0.85f, juce::Font::bold);
        const juce::String whole ("Not saved: the folder cannot be written to (Read-only file system)");
        EXPECT_EQ (ZelvoGruskEditor::fitPresetMessage (whole, sideFont, side.getWidth()), whole);
    }

    // A file that does not read changes nothing, keeps the name and says so.
    TEST_F (EditorPresets, AFileThatDoesNotReadChangesNothing)
    {
        const auto junk = folder.getChildFile ("junk.zgpreset");
        junk.replaceWithText ("<not xml");
        processor.applyFactoryPreset (3, 1.0f);
        tick();
        const float before = processor.getParameterPlain (Param::rvMix);
        editor->loadPresetFrom (junk);
        EXPECT_EQ (processor.getParameterPlain (Param::rvMix), before);
        EXPECT_EQ (shown(), factoryName (3));
        EXPECT_EQ (editor->getPresetMessage(), "Not a preset file");
    }
} // namespace
