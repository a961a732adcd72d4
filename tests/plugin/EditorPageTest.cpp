/*
 * Drives a real editor, owned by a fixture together with its processor, and checks what each of
 * its three pages shows: 0 is the main page, 1 the pro panels and 2 the mixer. showPage is the
 * centre of it: a switch changes the size, the resize limits, the visible controls, their look and
 * the button texts, and the tests read these back through the editor's getters. Bounds are
 * compared with the layout functions or with plain numbers. The painting tests render the editor
 * to an image and probe single pixels, so they need no screen capture.
 */
#include "EditorPictures.h"
#include "ZelvoGruskProcessor.h"
#include "gui/Palette.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

namespace
{
    using editorlayout::layoutMainPage;

    // Each test gets a new processor and an editor on page 0. The processor is declared first for
    // two reasons: it must exist before createEditor is called on it, and members are destroyed in
    // reverse order, so the editor goes before the processor it belongs to.
    class EditorPage : public ::testing::Test
    {
    protected:
        ZelvoGruskProcessor processor;
        std::unique_ptr<ZelvoGruskEditor> editor { static_cast<ZelvoGruskEditor*> (processor.createEditor()) };

        void clickPro() { editor->getProPanelsButton().triggerClick(); }
        void clickMixer() { editor->getOpenMixerButton().triggerClick(); }
    };

    // The default height follows from the canvas ratio: 1300 * 752 / 1380 = 708.4, which gives
    // 708.
    TEST_F (EditorPage, OpensOnTheMainPageAtItsDefaultSize)
    {
        EXPECT_EQ (editor->getPage(), 0);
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
            int from;
            bool proButton;
            int to;
        };
        // On its own page a button leads back to the main page (1 with pro, 2 with mixer, both to
        // 0); from elsewhere it opens its own page, also straight from one side page to the other.
        const Case cases[] { { 0, true, 1 }, { 0, false, 2 }, { 1, true, 0 }, { 1, false, 2 }, { 2, true, 1 }, { 2, false, 0 } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.from) + (c.proButton ? " pro" : " mixer"));
            // Sets the starting page for each row, so that no case depends on where the one before
            // it ended.
            editor->showPage (c.from);
            auto& button = c.proButton ? editor->getProPanelsButton() : editor->getOpenMixerButton();
            button.onClick();
            EXPECT_EQ (editor->getPage(), c.to);
        }
    }

    TEST_F (EditorPage, ButtonTextsSayBackOnTheirOwnPage)
    {
        const char* pro[] { "PRO PANELS", "BACK", "PRO PANELS" };
        const char* mixer[] { "OPEN MIXER", "OPEN MIXER", "BACK" };
        // The editor opens on page 0 and showing the current page does nothing, so 0 comes last:
        // that way each pass is a real switch. The text arrays are indexed by page number, not by
        // this order.
        for (int page : { 1, 2, 0 })
        {
            SCOPED_TRACE (page);
            editor->showPage (page);
            EXPECT_EQ (editor->getProPanelsButton().getButtonText(), pro[page]);
            EXPECT_EQ (editor->getOpenMixerButton().getButtonText(), mixer[page]);
            EXPECT_EQ (editor->getSaveButton().getButtonText(), "SAVE");
            EXPECT_EQ (editor->getLoadButton().getButtonText(), "LOAD");
        }
    }

    TEST_F (EditorPage, ShowingTheCurrentPageAgainChangesNothing)
    {
        for (int page : { 0, 1, 2 })
        {
            SCOPED_TRACE (page);
            editor->showPage (page);
            // 1000 x 700 is no page's default size and does not fit the main page's ratio, so a
            // second showPage that set the size again would be noticed. setSize does not go
            // through the constrainer, which is why the main page accepts it too.
            editor->setSize (1000, 700); // as a user would have dragged it
            // The address is kept, not a copy: the check below is that the very same look object
            // is still in use.
            const auto look = &editor->getAmountSlider().getLookAndFeel();
            editor->showPage (page);
            EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1000, 700));
            EXPECT_EQ (&editor->getAmountSlider().getLookAndFeel(), look);
        }
    }

    TEST_F (EditorPage, EverySwitchSetsThePageSizeAnew)
    {
        editor->setSize (1000, 545);
        editor->showPage (1);
        EXPECT_EQ (editor->getBounds().getWidth(), 1100);
        EXPECT_EQ (editor->getBounds().getHeight(), 780);
        // Pages 1 and 2 share one default size, so the window is resized in between; otherwise a
        // switch that left the size alone would pass as well.
        editor->setSize (1500, 900);
        editor->showPage (2);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1100, 780));
        editor->showPage (0);
        EXPECT_EQ (editor->getBounds(), juce::Rectangle<int> (0, 0, 1300, 708));
    }

    TEST_F (EditorPage, EachPageHasItsOwnAspectAndLimits)
    {
        struct Case
        {
            int page;
            double aspect;
            int minW, minH, maxW, maxH;
        };
        // A ratio of 0 is JUCE's value for no fixed ratio. The main page comes between the side
        // pages, so the last case also shows that its ratio is taken off again. Its heights follow
        // from its widths: 690 * 752 / 1380 = 376, and 3840 * 752 / 1380 = 2092.5, rounded to
        // 2093.
        const Case cases[] {
            { 1, 0.0, 900, 640, 3000, 2200 }, { 0, 1380.0 / 752.0, 690, 376, 3840, 2093 }, { 2, 0.0, 900, 640, 3000, 2200 }
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.page);
            editor->showPage (c.page);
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
        // Page 0 comes last so that the main page is checked after a return from a side page, when
        // hidden controls have to come back and the looks have to be swapped again.
        for (int page : { 1, 2, 0 })
        {
            SCOPED_TRACE (page);
            editor->showPage (page);
            const bool main = page == 0;
            for (auto& knob : editor->getBigKnobs())
                EXPECT_EQ (knob->slider.isVisible(), main);
            EXPECT_EQ (editor->getMixFader().isVisible(), main);
            EXPECT_EQ (editor->getKeyBox().isVisible(), main);
            EXPECT_EQ (editor->getScaleBox().isVisible(), main);
            EXPECT_EQ (editor->getTuneButton().isVisible(), main);
            EXPECT_EQ (editor->getModeList().isVisible(), main);
            EXPECT_EQ (editor->getProPage().isVisible(), page == 1);
            EXPECT_EQ (editor->getMixerView().isVisible(), page == 2);
            EXPECT_EQ (editor->getSaveButton().isVisible(), ! main);
            EXPECT_EQ (editor->getLoadButton().isVisible(), ! main);
            EXPECT_TRUE (editor->getPresetBox().isVisible());
            EXPECT_TRUE (editor->getAmountSlider().isVisible());
            EXPECT_TRUE (editor->getProPanelsButton().isVisible());
            EXPECT_TRUE (editor->getOpenMixerButton().isVisible());

            // The two looks are read as different types, so one branch is cast to the base class
            // to give the conditional a common pointer type.
            juce::LookAndFeel* expected =
                main ? static_cast<juce::LookAndFeel*> (&editor->getArtLook()) : &editor->getZelvoLook();
            EXPECT_EQ (&editor->getModeList().getLookAndFeel(), expected);
            EXPECT_EQ (&editor->getAmountSlider().getLookAndFeel(), expected);
            EXPECT_EQ (&editor->getProPanelsButton().getLookAndFeel(), expected);
            EXPECT_EQ (&editor->getOpenMixerButton().getLookAndFeel(), expected);
            // The key box appears on the main page alone, so it keeps the art look throughout,
            // whereas the controls in the checks above change theirs with the page. The editor's
            // own look stays the same on all pages.
            EXPECT_EQ (&editor->getKeyBox().getLookAndFeel(), &editor->getArtLook());
            EXPECT_EQ (&editor->getLookAndFeel(), &editor->getZelvoLook());

            const auto& amount = editor->getAmountSlider();
            // On the main page the amount slider has no text box; the side pages give it an
            // editable one of 52 x 18 on the right.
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
        // The editor is already 1300 x 708, so the first pass checks the layout it was opened
        // with; the others check a resize. 690 and 3840 are the page's width limits, and at 1380
        // the scale is 1.
        for (int width : { 1300, 690, 1380, 3840 })
        {
            SCOPED_TRACE (width);
            // Rounding gives the same heights as the limits, 376 for 690 and 2093 for 3840. The
            // expected layout is worked out from the width alone.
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
            EXPECT_FLOAT_EQ (editor->getUiScale(), (float) width / 1380.0f);
        }
    }

    TEST_F (EditorPage, SidePagesPlaceTheBarAndTheContent)
    {
        editor->showPage (2);
        EXPECT_EQ (editor->getSaveButton().getBounds(), juce::Rectangle<int> (1006, 70, 40, 24));
        EXPECT_EQ (editor->getLoadButton().getBounds(), juce::Rectangle<int> (1050, 70, 40, 24));
        EXPECT_EQ (editor->getMixerView().getBounds(), juce::Rectangle<int> (6, 120, 1088, 656));
        // The content is 18 narrower than the 1088 of its view and, at 3068, much taller than the
        // view's 656, so it scrolls up and down but not sideways.
        EXPECT_EQ (editor->getMixerContent().getWidth(), 1070);
        EXPECT_EQ (editor->getMixerContent().getHeight(), 3068);
        EXPECT_TRUE (editor->getMixerView().isVerticalScrollBarShown());
        EXPECT_FALSE (editor->getMixerView().isHorizontalScrollBarShown());
        editor->showPage (1);
        EXPECT_EQ (editor->getProPage().getBounds(), juce::Rectangle<int> (6, 120, 1088, 656));
        // Panel bounds are relative to the pro page, not to the window, so the page's own offset
        // of 6, 120 does not appear in them.
        EXPECT_EQ (editor->getPanels()[4]->getBounds(), juce::Rectangle<int> (826, 218, 261, 218));
    }

    TEST_F (EditorPage, TimerRepaintsOnlyTheTunerAreaOrTheHeaderStrip)
    {
        EXPECT_EQ (editor->getTunerRepaintArea(),
                   editorlayout::scaled (editorlayout::canvas::tunerArea, 1300.0f / 1380.0f));
        editor->setSize (690, 376);
        // The area has to follow the window size: a stale one would leave part of the tuner
        // unpainted after a resize.
        EXPECT_EQ (editor->getTunerRepaintArea(), juce::Rectangle<int> (467, 29, 168, 43));
        editor->showPage (1);
        // On a side page the area is the full width and 116 high, which ends above the content at
        // y 120, so a timer tick does not repaint the panels.
        EXPECT_EQ (editor->getTunerRepaintArea(), juce::Rectangle<int> (0, 0, 1100, 116));
    }

    // The pages as a producer sees them, kept as PNG files; a few pixels that only a
    // working paint path gets right.
    TEST_F (EditorPage, PagesPaintTheirArtworkHeaderAndWindowFill)
    {
        // No message loop runs in this test, so the timer's tick is given by hand before the first
        // picture is taken.
        editor->timerCallback();
        const auto main = editorpictures::render (*editor);
        editorpictures::save (main, "page0-main-1300x708");
        EXPECT_EQ (main.getWidth(), 1300);
        // The faceplate is a dark red, never the plain window fill.
        const auto plate = main.getPixelAt (40, 400);
        EXPECT_NE (plate.getARGB(), palette::windowFill.getARGB());
        // Compares channels instead of one exact colour, because the artwork is scaled to the
        // window and single pixel values may shift with it.
        EXPECT_GT (plate.getRed(), plate.getGreen() + 10);
        // The tuner box, drawn over the artwork at its canvas place.
        EXPECT_EQ (main.getPixelAt ((int) (1240 * 1300 / 1380.0f), (int) (75 * 1300 / 1380.0f)).getARGB(),
                   palette::tunerBox.getARGB());

        editor->setSize (690, 376);
        editorpictures::save (editorpictures::render (*editor), "page0-main-690x376");
        editor->setSize (1300, 708);

        for (int page : { 1, 2 })
        {
            SCOPED_TRACE (page);
            editor->showPage (page);
            const auto image = editorpictures::render (*editor);
            editorpictures::save (image, page == 1 ? "page1-pro-panels-1100x780" : "page2-mixer-1100x780");
            // The corner at 3, 3 lies in the header strip, left of and above the controls. The
            // pixel at 2, 779 lies outside the content, which starts at x 6 and ends at 120 + 656
            // = 776, so the bare window fill must show there.
            EXPECT_EQ (image.getPixelAt (3, 3).getARGB(), palette::headerStrip.getARGB());
            EXPECT_EQ (image.getPixelAt (2, 779).getARGB(), palette::windowFill.getARGB());
            // Asks for more than 500 pixels near the accent colour instead of one exact match, so
            // smoothed edges and small shifts in the drawing do not matter.
            EXPECT_GT (editorpictures::countNear (image, { 20, 6, 420, 60 }, accentColour, 8), 500);
        }
    }

    // Probes the same two points as the painting test above. The faceplate point now has the
    // window fill, while the tuner point, 1240 * 1300 / 1380 = 1168 across and 70 down, keeps its
    // colour because the box is painted separately from the picture.
    TEST_F (EditorPage, MainPageWithoutItsPictureShowsThePlainFillUnderTheControls)
    {
        editor->dropBackgroundForTest();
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
            &editor->getPresetBox(), &editor->getAmountSlider(), &editor->getTuneButton(), &editor->getKeyBox(),
            &editor->getScaleBox(), &knobs[0]->slider, &knobs[1]->slider, &knobs[2]->slider, &knobs[3]->slider,
            &knobs[4]->slider, &knobs[5]->slider, &editor->getMixFader(), &editor->getProPanelsButton(),
            &editor->getOpenMixerButton()
        };
        auto all = juce::KeyboardFocusTraverser().getAllComponents (editor.get());
        std::vector<juce::Component*> visible;
        // Only visible direct children of the editor are kept, in the traverser's order, so parts
        // nested inside a control and the controls of the other pages do not count.
        for (auto* c : all)
            if (c->isVisible() && c->getParentComponent() == editor.get())
                visible.push_back (c);
        // Whole lists are compared, so a missing, extra or misplaced control fails the test. A
        // control newly added to the main page's tab order must also be added to the expected
        // list, at its place in the reading order.
        EXPECT_EQ (visible, expected);
    }
}
