/*
 * Checks the editor's main, pro panels and mixer pages from a fixture that holds one processor and
 * one editor, with no window on screen. The tests switch pages with showPage or a button's
 * onClick, set sizes directly, and then compare bounds, visibility, size limits and looks.
 * Painting is tested by rendering the editor into images and comparing pixels, partly against
 * places taken from editorlayout. Time moves when a test calls timerCallback or tick by hand, so
 * no message loop has to run.
 */
#include "EditorPictures.h"
#include "ZelvoGruskProcessor.h"
#include "gui/Palette.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

namespace
{
    using editorlayout::layoutMainPage;
    using Page = ZelvoGruskEditor::Page;
    constexpr Page allPages[] { Page::main, Page::proPanels, Page::mixer };

    const char* nameOf (Page page)
    {
        return page == Page::main ? "main" : (page == Page::proPanels ? "pro panels" : "mixer");
    }

    class EditorPage : public ::testing::Test
    {
    protected:
        // Declared before the editor because the editor is made from it, and because members are
        // destroyed in reverse order, which deletes the editor while its processor still exists.
        ZelvoGruskProcessor processor;
        std::unique_ptr<ZelvoGruskEditor> editor { static_cast<ZelvoGruskEditor*> (processor.createEditor()) };

        void clickPro() { editor->getProPanelsButton().triggerClick(); }
        void clickMixer() { editor->getOpenMixerButton().triggerClick(); }
    };

    TEST_F (EditorPage, OpensOnTheMainPageAtItsDefaultSize)
    {
        EXPECT_EQ (editor->getPage(), Page::main);
        // The default size keeps the 1380 x 752 canvas shape: 1300 * 752 / 1380 = 708.4, so 708.
        EXPECT_EQ (editor->getWidth(), 1300);
        EXPECT_EQ (editor->getHeight(), 708);
        EXPECT_TRUE (editor->hasBackground());
        EXPECT_TRUE (editor->isResizable());
    }

    // Buttons are clicked synchronously: triggerClick posts, so the callbacks are run
    // directly as a click would.
    TEST_F (EditorPage, PageButtonsFollowTheTransitionTable)
    {
        struct Case
        {
            Page from;
            bool proButton;
            Page to;
        };
        // A button leads to its own page from elsewhere, and back to the main page from its own.
        // From the mixer, for example, the pro button goes to the pro panels and the mixer button
        // goes to main.
        const Case cases[] { { Page::main, true, Page::proPanels }, { Page::main, false, Page::mixer }, { Page::proPanels, true, Page::main }, { Page::proPanels, false, Page::mixer }, { Page::mixer, true, Page::proPanels }, { Page::mixer, false, Page::main } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (nameOf (c.from)) + (c.proButton ? " pro" : " mixer"));
            // Each row sets its own starting page, so no row depends on where the one before it
            // ended.
            editor->showPage (c.from);
            auto& button = c.proButton ? editor->getProPanelsButton() : editor->getOpenMixerButton();
            button.onClick();
            EXPECT_EQ (editor->getPage(), c.to);
        }
    }

    TEST_F (EditorPage, ButtonTextsSayBackOnTheirOwnPage)
    {
        // The main page comes last so that both texts are also checked after having said BACK, not
        // just in a fresh editor.
        for (Page page : { Page::proPanels, Page::mixer, Page::main })
        {
            SCOPED_TRACE (nameOf (page));
            editor->showPage (page);
            EXPECT_EQ (editor->getProPanelsButton().getButtonText(), page == Page::proPanels ? "BACK" : "PRO PANELS");
            EXPECT_EQ (editor->getOpenMixerButton().getButtonText(), page == Page::mixer ? "BACK" : "OPEN MIXER");
            EXPECT_EQ (editor->getSaveButton().getButtonText(), "SAVE");
            EXPECT_EQ (editor->getLoadButton().getButtonText(), "LOAD");
        }
    }

    TEST_F (EditorPage, ShowingTheCurrentPageAgainChangesNothing)
    {
        for (Page page : allPages)
        {
            SCOPED_TRACE (nameOf (page));
            editor->showPage (page);
            // This size differs from each page's default (1300 x 708 and 1100 x 780), so a second
            // showPage that laid the page out afresh would be noticed. setSize goes past the
            // constrainer, which is why the main page accepts a shape off its fixed ratio.
            editor->setSize (1000, 700); // as a user would have dragged it
            // The address is what counts: the same look object must still be in place after the
            // repeated call.
            const auto look = &editor->getAmountSlider().getLookAndFeel();
            editor->showPage (page);
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
            EXPECT_EQ (&editor->getAmountSlider().getLookAndFeel(), look);
        }
    }

    // Each page comes back at the size it was given in this window (each starts at its
    // default size); a new window starts over.
    TEST_F (EditorPage, EachPageKeepsTheSizeItWasGiven)
    {
        using R = juce::Rectangle<int>;
        struct Step
        {
            Page page;
            R shown;
            R dragTo; // what the user makes of it before moving on (empty: nothing)
        };
        // The first three steps expect the default sizes and leave a dragged size behind; the next
        // three expect those sizes back. The last returns to main once more, to show that a visit
        // without a drag keeps the size too.
        const Step steps[] {
            { Page::main, { 0, 0, 1300, 708 }, { 0, 0, 1000, 545 } },
            { Page::proPanels, { 0, 0, 1100, 780 }, { 0, 0, 1500, 900 } },
            { Page::mixer, { 0, 0, 1100, 780 }, { 0, 0, 950, 700 } },
            { Page::main, { 0, 0, 1000, 545 }, {} },
            { Page::proPanels, { 0, 0, 1500, 900 }, {} },
            { Page::mixer, { 0, 0, 950, 700 }, {} },
            { Page::main, { 0, 0, 1000, 545 }, {} },
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE (nameOf (step.page));
            editor->showPage (step.page);
            EXPECT_EQ (editor->getBounds(), step.shown);
            // An empty rectangle must be skipped, since passing it on would shrink the editor to 0
            // x 0 and that would become the page's size.
            if (! step.dragTo.isEmpty())
                editor->setSize (step.dragTo.getWidth(), step.dragTo.getHeight());
        }

        // Emptied first because reset with a new pointer would build the second editor while the
        // first still exists. The processor stays the same, so the default sizes below show that
        // page sizes do not outlive their editor.
        editor.reset();
        editor.reset (static_cast<ZelvoGruskEditor*> (processor.createEditor()));
        EXPECT_EQ (editor->getBounds(), R (0, 0, 1300, 708));
        editor->showPage (Page::proPanels);
        EXPECT_EQ (editor->getBounds(), R (0, 0, 1100, 780));
    }

    TEST_F (EditorPage, EachPageHasItsOwnAspectAndLimits)
    {
        struct Case
        {
            Page page;
            double aspect;
            int minW, minH, maxW, maxH;
        };
        // An aspect of 0.0 means that the constrainer holds no fixed ratio. The main page's limits
        // keep its ratio: 690 * 752 / 1380 = 376, and 3840 * 752 / 1380 = 2092.5, rounded to 2093.
        // Main stands between the two free pages so that a ratio or limit left over from the page
        // before shows up in either direction.
        const Case cases[] { { Page::proPanels, 0.0, 900, 640, 3000, 2200 },
                             { Page::main, 1380.0 / 752.0, 690, 376, 3840, 2093 },
                             { Page::mixer, 0.0, 900, 640, 3000, 2200 } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (nameOf (c.page));
            editor->showPage (c.page);
            // Asked for again after each page switch, so the test holds whether the editor changes
            // one constrainer or swaps it for another.
            auto* constrainer = editor->getConstrainer();
            ASSERT_NE (constrainer, nullptr);
            EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), c.aspect);
            EXPECT_EQ (constrainer->getMinimumWidth(), c.minW);
            EXPECT_EQ (constrainer->getMinimumHeight(), c.minH);
            EXPECT_EQ (constrainer->getMaximumWidth(), c.maxW);
            EXPECT_EQ (constrainer->getMaximumHeight(), c.maxH);
        }
    }

    TEST_F (EditorPage, ControlsAreVisibleOnlyOnTheirPages)
    {
        // Starts away from the page the editor opens on and ends there, so the main page's
        // controls are seen both hidden and shown again.
        for (Page page : { Page::proPanels, Page::mixer, Page::main })
        {
            SCOPED_TRACE (nameOf (page));
            editor->showPage (page);
            const bool main = page == Page::main;
            for (auto& knob : editor->getBigKnobs())
                EXPECT_EQ (knob->slider.isVisible(), main);
            EXPECT_EQ (editor->getMixFader().isVisible(), main);
            EXPECT_EQ (editor->getKeyBox().isVisible(), main);
            EXPECT_EQ (editor->getScaleBox().isVisible(), main);
            EXPECT_EQ (editor->getTuneButton().isVisible(), main);
            EXPECT_EQ (editor->getModeList().isVisible(), main);
            EXPECT_EQ (editor->getProPage().isVisible(), page == Page::proPanels);
            EXPECT_EQ (editor->getMixerView().isVisible(), page == Page::mixer);
            // SAVE and LOAD belong to the side pages; the four controls checked after them stay
            // visible on each page.
            EXPECT_EQ (editor->getSaveButton().isVisible(), ! main);
            EXPECT_EQ (editor->getLoadButton().isVisible(), ! main);
            EXPECT_TRUE (editor->getPresetBox().isVisible());
            EXPECT_TRUE (editor->getAmountSlider().isVisible());
            EXPECT_TRUE (editor->getProPanelsButton().isVisible());
            EXPECT_TRUE (editor->getOpenMixerButton().isVisible());

            // Controls shared by the pages change their look with the page. The cast is needed
            // because the two branches are pointers to different classes and the conditional needs
            // one common type.
            juce::LookAndFeel* expected =
                main ? static_cast<juce::LookAndFeel*> (&editor->getArtLook()) : &editor->getZelvoLook();
            EXPECT_EQ (&editor->getModeList().getLookAndFeel(), expected);
            EXPECT_EQ (&editor->getAmountSlider().getLookAndFeel(), expected);
            EXPECT_EQ (&editor->getProPanelsButton().getLookAndFeel(), expected);
            EXPECT_EQ (&editor->getOpenMixerButton().getLookAndFeel(), expected);
            // The key box is shown on the main page alone, so it keeps the art look throughout,
            // while the editor itself keeps the other one.
            EXPECT_EQ (&editor->getKeyBox().getLookAndFeel(), &editor->getArtLook());
            EXPECT_EQ (&editor->getLookAndFeel(), &editor->getZelvoLook());

            const auto& amount = editor->getAmountSlider();
            EXPECT_EQ (amount.getTextBoxPosition(), main ? juce::Slider::NoTextBox : juce::Slider::TextBoxRight);
            if (! main)
            {
                EXPECT_EQ (amount.getTextBoxWidth(), 52);
                EXPECT_EQ (amount.getTextBoxHeight(), 18);
                EXPECT_FALSE (amount.isTextBoxEditable() == false);
            }
        }
    }

    TEST_F (EditorPage, MainPageControlsSitOnTheirCanvasPlacesAtEveryWidth)
    {
        for (int width : { 1300, 690, 1380, 3840 })
        {
            SCOPED_TRACE (width);
            // The height follows the canvas ratio and is rounded to the nearest pixel: width 690
            // gives 376, 1380 gives 752 and 3840 gives 2093.
            editor->setSize (width, (int) std::lround (width * 752.0 / 1380.0));
            const auto expected = layoutMainPage (width);
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ (editor->getBigKnobs()[i]->slider.getBounds(), expected.knobs[i]);
            EXPECT_EQ (editor->getKeyBox().getBounds(), expected.keyBox);
            EXPECT_EQ (editor->getScaleBox().getBounds(), expected.scaleBox);
            EXPECT_EQ (editor->getMixFader().getBounds(), expected.mixFader);
            EXPECT_EQ (editor->getTuneButton().getBounds(), expected.tuneButton);
            EXPECT_EQ (editor->getModeList().getBounds(), expected.modeList);
            EXPECT_EQ (editor->getPresetBox().getBounds(), expected.presetBox);
            EXPECT_EQ (editor->getAmountSlider().getBounds(), expected.amountSlider);
            EXPECT_EQ (editor->getProPanelsButton().getBounds(), expected.proPanelsButton);
            EXPECT_EQ (editor->getOpenMixerButton().getBounds(), expected.openMixerButton);
            // The scale is measured against the 1380 pixel canvas, so a width of 690 gives 0.5 and
            // 3840 gives about 2.78.
            EXPECT_FLOAT_EQ (editor->getUiScale(), (float) width / 1380.0f);
        }
    }

    TEST_F (EditorPage, SidePagesPlaceTheBarAndTheContent)
    {
        editor->showPage (Page::mixer);
        // At the default 1100 x 780, SAVE ends at 1046 and LOAD starts at 1050, a gap of 4; LOAD
        // ends at 1090, which leaves 10 to the right edge.
        EXPECT_EQ (editor->getSaveButton().getBounds(), juce::Rectangle<int> (1006, 70, 40, 24));
        EXPECT_EQ (editor->getLoadButton().getBounds(), juce::Rectangle<int> (1050, 70, 40, 24));
        EXPECT_EQ (editor->getMixerView().getBounds(), juce::Rectangle<int> (6, 120, 1088, 656));
        EXPECT_EQ (editor->getMixerContent().getWidth(), 1070);
        // The content is far taller than the 656 pixel view, so it scrolls vertically. Its width
        // of 1070 stays 18 below the view's 1088, which leaves room for the vertical bar and needs
        // no horizontal one.
        EXPECT_EQ (editor->getMixerContent().getHeight(), 3068);
        EXPECT_TRUE (editor->getMixerView().isVerticalScrollBarShown());
        EXPECT_FALSE (editor->getMixerView().isHorizontalScrollBarShown());
        editor->showPage (Page::proPanels);
        EXPECT_EQ (editor->getProPage().getBounds(), juce::Rectangle<int> (6, 120, 1088, 656));
        EXPECT_EQ (editor->getPanel (editorlayout::PanelId::deEsser).getBounds(),
                   juce::Rectangle<int> (826, 218, 261, 218));
    }

    TEST_F (EditorPage, TimerRepaintsOnlyTheTunerAreaOrTheHeadersTunerLines)
    {
        EXPECT_EQ (editor->getTunerRepaintArea(),
                   editorlayout::scaled (editorlayout::canvas::tunerArea, 1300.0f / 1380.0f));
        editor->setSize (690, 376);
        EXPECT_EQ (editor->getTunerRepaintArea(), juce::Rectangle<int> (467, 29, 168, 43));
        editor->showPage (Page::proPanels);
        // The header's tuner lines, not the whole strip: the meters and buttons beside
        // them repaint themselves.
        EXPECT_EQ (editor->getTunerRepaintArea(), juce::Rectangle<int> (470, 12, 330, 58));
    }

    // Whatever a timer tick changes on screen must lie inside the area it repaints, or
    // stale pixels stay behind: the tuner's widest readings against its inactive one, at
    // the default and the smallest size of each page.
    TEST_F (EditorPage, EverythingATickChangesLiesInsideWhatItRepaints)
    {
        struct Reading
        {
            bool valid;
            float detected, target;
        };
        // The first reading is the inactive tuner and serves as the baseline. The others are valid
        // ones with long texts and targets on both sides of the detected pitch.
        const Reading readings[] { { false, 6900.0f, 6900.0f }, { true, 7049.9f, 7050.0f }, { true, 6950.0f, 6800.0f }, { true, 12700.0f, -100.0f } };
        const auto paintWith = [this] (const Reading& r) {
            // The stores come before the tick and the tick before the picture, so whatever the
            // tick takes over from the processor is already painted.
            processor.pitchValidDisplay.store (r.valid);
            processor.detectedPitchDisplay.store (r.detected);
            processor.targetPitchDisplay.store (r.target);
            editor->timerCallback();
            return editorpictures::render (*editor);
        };
        struct Size
        {
            Page page;
            int width, height;
        };
        for (const auto& size : { Size { Page::main, 1300, 708 }, Size { Page::main, 690, 376 },
                                  Size { Page::proPanels, 1100, 780 }, Size { Page::mixer, 900, 640 } })
        {
            SCOPED_TRACE (juce::String (nameOf (size.page)) + " " + juce::String (size.width));
            editor->showPage (size.page);
            editor->setSize (size.width, size.height);
            // Taken again for each size, because differenceBounds reads both pictures over the
            // first one's width and height and so needs them equal.
            const auto before = paintWith (readings[0]);
            for (const auto& r : readings)
            {
                const auto changed = editorpictures::differenceBounds (before, paintWith (r));
                // The baseline reading is also in the loop and may change nothing. An empty
                // rectangle lies at 0, 0, so contains would refuse it for an area that starts
                // further in, and the test would fail for no reason.
                if (! changed.isEmpty())
                {
                    // Image and editor coordinates can be compared directly because render takes
                    // the snapshot at scale 1.
                    EXPECT_TRUE (editor->getTunerRepaintArea().contains (changed))
                        << changed.toString() << " outside " << editor->getTunerRepaintArea().toString();
                }
            }
        }
    }

    // Moving the amount repaints the painted amount box; nothing else of the page may
    // change but the slider itself.
    TEST_F (EditorPage, TheAmountBoxRepaintsWithinItsArea)
    {
        for (int width : { 1300, 690 })
        {
            SCOPED_TRACE (width);
            editor->setSize (width, width * 752 / 1380);
            auto& amount = editor->getAmountSlider();
            // Without a notification the slider's listeners are not called, so what differs
            // between the two pictures comes from the slider's value and not from a parameter
            // change.
            amount.setValue (100.0, juce::dontSendNotification);
            const auto full = editorpictures::render (*editor);
            amount.setValue (7.0, juce::dontSendNotification);
            const auto low = editorpictures::render (*editor);

            const auto area = editorlayout::scaled (editorlayout::canvas::amountArea, editor->getUiScale());
            // Compared pixel by pixel, since changes are allowed in two rectangles and one box
            // around all of them could reach outside both. FAIL returns at the first stray pixel,
            // so the message names just that one.
            for (int y = 0; y < full.getHeight(); ++y)
                for (int x = 0; x < full.getWidth(); ++x)
                    if (full.getPixelAt (x, y) != low.getPixelAt (x, y) && ! area.contains (x, y)
                        && ! amount.getBounds().contains (x, y))
                        FAIL() << "changed at " << x << ", " << y << " outside " << area.toString();
        }
    }

    // A main-page knob shows its value on a plate over its caption while it is turned and
    // for two seconds after, in the lettering of the picture's captions.
    TEST_F (EditorPage, AKnobShowsItsValueWhileTouchedAndTwoSecondsAfter)
    {
        auto& knob = editor->getBigKnobs()[4]->slider; // the equalizer's high shelf
        // Sets the value without a drag, as automation would; the check after the tick shows that
        // this alone brings up no plate.
        knob.setValue (3.0, juce::sendNotificationSync);
        editor->tick (1000.0);
        EXPECT_FALSE (editor->isReadOutShown (4)); // a value the host or a preset set

        const auto plate = editor->getReadOutArea (4);
        // Taken after the value has changed, so that the later difference holds the plate and not
        // the turned knob.
        const auto without = editorpictures::render (*editor);
        // Called directly in place of a mouse press; the slider itself would call it when a drag
        // begins.
        knob.onDragStart();
        editor->tick (1050.0);
        EXPECT_TRUE (editor->isReadOutShown (4));
        const auto with = editorpictures::render (*editor);
        editorpictures::save (with, "page0-readout-1300x708");
        const auto changed = editorpictures::differenceBounds (without, with);
        EXPECT_TRUE (plate.contains (changed)) << changed.toString();
        // An empty plate would pass the check before this one. More than 20 pixels near the
        // engraving colour show that lettering is painted on it.
        EXPECT_GT (editorpictures::countNear (with, plate, palette::engraving, 40), 20);
        EXPECT_EQ (knob.getValueText (knob.getValue()), "3.0 dB");

        editor->tick (5000.0); // still held: the drag goes on
        EXPECT_TRUE (editor->isReadOutShown (4));
        knob.onDragEnd();
        // onDragEnd carries no time, so this is the first tick to see the release. The plate must
        // still be there at 7000, 1950 ms later, and be gone at 7100, 2050 ms later.
        editor->tick (5050.0);
        editor->tick (5050.0 + 1950.0);
        EXPECT_TRUE (editor->isReadOutShown (4));
        editor->tick (5050.0 + 2050.0);
        EXPECT_FALSE (editor->isReadOutShown (4));
        // The whole picture is compared, so neither a trace of the plate nor any other change may
        // remain.
        EXPECT_TRUE (editorpictures::differenceBounds (without, editorpictures::render (*editor)).isEmpty());
    }

    // The pages as a producer sees them, kept as PNG files; a few pixels that only a
    // working paint path gets right.
    TEST_F (EditorPage, PagesPaintTheirArtworkHeaderAndWindowFill)
    {
        editor->timerCallback();
        const auto main = editorpictures::render (*editor);
        editorpictures::save (main, "page0-main-1300x708");
        EXPECT_EQ (main.getWidth(), 1300);
        // The faceplate is a dark red, never the plain window fill.
        const auto plate = main.getPixelAt (40, 400);
        EXPECT_NE (plate.getARGB(), palette::windowFill.getARGB());
        EXPECT_GT (plate.getRed(), plate.getGreen() + 10);
        // The tuner box, drawn over the artwork at its canvas place.
        EXPECT_EQ (main.getPixelAt ((int) (1240 * 1300 / 1380.0f), (int) (75 * 1300 / 1380.0f)).getARGB(),
                   palette::tunerBox.getARGB());

        editor->setSize (690, 376);
        editorpictures::save (editorpictures::render (*editor), "page0-main-690x376");
        editor->setSize (1300, 708);

        for (Page page : { Page::proPanels, Page::mixer })
        {
            SCOPED_TRACE (nameOf (page));
            editor->showPage (page);
            const auto image = editorpictures::render (*editor);
            editorpictures::save (image, page == Page::proPanels ? "page1-pro-panels-1100x780" : "page2-mixer-1100x780");
            EXPECT_EQ (image.getPixelAt (3, 3).getARGB(), palette::headerStrip.getARGB());
            // The last row of a 780 pixel high image, left of the content, which starts at x 6 and
            // ends at y 776, so nothing but the window fill is painted here.
            EXPECT_EQ (image.getPixelAt (2, 779).getARGB(), palette::windowFill.getARGB());
            // The region ends at x 440, short of the tuner lines that start at 470, so accent
            // pixels of the tuner are not counted.
            EXPECT_GT (editorpictures::countNear (image, { 20, 6, 420, 60 }, accentColour, 8), 500);

            editor->setSize (900, 640);
            editorpictures::save (editorpictures::render (*editor),
                                  page == Page::proPanels ? "page1-pro-panels-900x640" : "page2-mixer-900x640");
            editor->setSize (1100, 780);
        }
    }

    TEST_F (EditorPage, MainPageWithoutItsPictureShowsThePlainFillUnderTheControls)
    {
        editor->dropBackgroundForTest();
        // Looks at the same two points as the test with the artwork. At (40, 400) the fill now
        // shows, while the tuner box at (1168, 70) must be painted with or without the picture.
        const auto image = editorpictures::render (*editor);
        editorpictures::save (image, "page0-main-without-artwork");
        EXPECT_EQ (image.getPixelAt (40, 400).getARGB(), palette::windowFill.getARGB());
        EXPECT_EQ (image.getPixelAt ((int) (1240 * 1300 / 1380.0f), (int) (75 * 1300 / 1380.0f)).getARGB(),
                   palette::tunerBox.getARGB());
    }
} // namespace

namespace
{
    // Tab order on the main page follows how the page reads.
    TEST_F (EditorPage, TabWalksTheMainPageInReadingOrder)
    {
        const auto& knobs = editor->getBigKnobs();
        const std::vector<juce::Component*> expected {
            &editor->getPresetBox(), &editor->getPreviousPresetButton(), &editor->getNextPresetButton(),
            &editor->getAmountSlider(), &editor->getTuneButton(), &editor->getKeyBox(),
            &editor->getScaleBox(), &knobs[0]->slider, &knobs[1]->slider,
            &knobs[2]->slider, &knobs[3]->slider, &knobs[4]->slider,
            &knobs[5]->slider, &editor->getModeList(), &editor->getMixFader(),
            &editor->getProPanelsButton(), &editor->getOpenMixerButton()
        };
        auto all = juce::KeyboardFocusTraverser().getAllComponents (editor.get());
        std::vector<juce::Component*> visible;
        // The traverser also returns hidden components and the inner parts of controls, so only
        // the editor's own visible children are kept. isVisible reads the component's own flag;
        // isShowing would be false for all of them, as the editor is not on a desktop.
        for (auto* c : all)
            if (c->isVisible() && c->getParentComponent() == editor.get())
                visible.push_back (c);
        // Compares the pointers in order, so a control that is missing, added or out of place
        // fails the test. A new main-page control that takes focus has to be added to the expected
        // list.
        EXPECT_EQ (visible, expected);
    }
}
