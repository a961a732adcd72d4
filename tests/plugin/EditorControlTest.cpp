#include "EditorPictures.h"
#include "ZelvoGruskProcessor.h"
#include "gui/Palette.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

#include <thread>

namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// How the controls answer the mouse, the wheel and the keyboard, and what a screen
// reader hears of them.
namespace
{
    using Page = ZelvoGruskEditor::Page;

    class EditorControls : public ::testing::Test
    {
    protected:
        ZelvoGruskProcessor processor;
        std::unique_ptr<ZelvoGruskEditor> editor { static_cast<ZelvoGruskEditor*> (processor.createEditor()) };
        juce::int64 clock = 1000000;

        ParamSnapshot values() const
        {
            ParamSnapshot v {};
            for (int row = 0; row < numParams; ++row)
                v[(size_t) row] = processor.getParameterPlain (row);
            return v;
        }

        juce::MouseEvent event (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods,
                                juce::Point<float> downAt, bool dragged = false)
        {
            clock += 20; // the slider ignores a wheel event with the time of the one before
            return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, &target, &target, juce::Time (clock), downAt, juce::Time (clock), 1, dragged);
        }

        void wheel (juce::Component& target, juce::ModifierKeys mods, float deltaY)
        {
            juce::MouseWheelDetails details {};
            details.deltaY = deltaY;
            const auto centre = target.getLocalBounds().getCentre().toFloat();
            target.mouseWheelMove (event (target, centre, mods, centre), details);
        }

        // A press, a drag by `by` pixels in steps, a release; Shift held or not.
        void drag (juce::Component& target, juce::Point<float> from, juce::Point<float> by, juce::ModifierKeys mods)
        {
            const auto button = mods.withFlags (juce::ModifierKeys::leftButtonModifier);
            target.mouseDown (event (target, from, button, from));
            for (int i = 1; i <= 10; ++i)
                target.mouseDrag (event (target, from + by * ((float) i / 10.0f), button, from, true));
            target.mouseUp (event (target, from + by, mods, from, true));
        }

        ControlSlider& mixerSlider (int row)
        {
            for (const auto& r : editor->getMixerContent().getRows())
                if (r->slider != nullptr && r->label->getText() == paramTable[(size_t) row].name)
                    return *r->slider;
            throw std::runtime_error ("no mixer row");
        }
    };

    // The wheel over the mixer list scrolls it, wherever the pointer is, and leaves every
    // value; over a slider with Ctrl held it turns that slider.
    TEST_F (EditorControls, TheWheelScrollsTheMixerListAndLeavesEveryValue)
    {
        editor->showPage (Page::mixer);
        auto& view = editor->getMixerView();
        auto& correction = mixerSlider (Param::tuneAmt);
        const auto before = values();

        for (float delta : { -0.5f, -0.5f, -0.5f })
            wheel (correction, {}, delta);
        EXPECT_GT (view.getViewPositionY(), 0);
        EXPECT_EQ (values(), before);

        const int position = view.getViewPositionY();
        wheel (correction, juce::ModifierKeys::ctrlModifier, -0.5f);
        EXPECT_LT (processor.getParameterPlain (Param::tuneAmt), before[Param::tuneAmt]);
        EXPECT_EQ (view.getViewPositionY(), position);
    }

    // Shift moves a control at a tenth of the speed, for a drag and for the wheel, on the
    // main page's knobs and fader, the panels' knobs and the mixer's sliders alike.
    TEST_F (EditorControls, ShiftMovesAControlAtATenthOfTheSpeed)
    {
        struct Case
        {
            const char* what;
            Page page;
            std::function<ControlSlider&()> slider;
            juce::Point<float> by;
        };
        const Case cases[] {
            { "retune knob", Page::proPanels, [this]() -> ControlSlider& { return editor->getPanel (editorlayout::PanelId::autoTune).getKnob (1).slider; }, { 0.0f, -60.0f } },
            { "reverb knob", Page::main, [this]() -> ControlSlider& { return editor->getBigKnobs()[2]->slider; }, { 40.0f, 0.0f } },
            { "dry/wet fader", Page::main, [this]() -> ControlSlider& { return editor->getMixFader(); }, { 0.0f, 100.0f } },
            { "mixer slider", Page::mixer, [this]() -> ControlSlider& { return mixerSlider (Param::refA); }, { 150.0f, 0.0f } },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            editor->showPage (c.page);
            auto& slider = c.slider();
            const auto moved = [&] (juce::ModifierKeys mods) {
                slider.setValue (slider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
                // A fader is taken by its thumb (a press elsewhere moves the thumb there).
                auto start = slider.getLocalBounds().getCentre().toFloat();
                if (slider.isHorizontal())
                    start.x = (float) slider.getPositionOfValue (slider.getValue());
                else if (slider.isVertical())
                    start.y = (float) slider.getPositionOfValue (slider.getValue());
                drag (slider, start, c.by, mods);
                return slider.valueToProportionOfLength (slider.getValue()) - 0.5;
            };
            const double plain = moved ({});
            const double fine = moved (juce::ModifierKeys::shiftModifier);
            ASSERT_GT (std::abs (plain), 0.05);
            EXPECT_NEAR (fine, plain / 10.0, std::abs (plain) * 0.03 + 0.002);

            const auto turned = [&] (juce::ModifierKeys mods) {
                slider.setValue (slider.proportionOfLengthToValue (0.5), juce::sendNotificationSync);
                slider.setWheelNeedsCtrl (false);
                wheel (slider, mods, 0.5f);
                return slider.valueToProportionOfLength (slider.getValue()) - 0.5;
            };
            const double step = turned ({});
            const double fineStep = turned (juce::ModifierKeys::shiftModifier);
            ASSERT_GT (step, 0.0);
            EXPECT_LT (fineStep, step * 0.2);
            EXPECT_GT (fineStep, 0.0);
        }
    }

    // Ctrl no longer switches a drag to the framework's speed-sensitive one: it moves as
    // a plain drag does.
    TEST_F (EditorControls, CtrlDragMovesAsAPlainDrag)
    {
        auto& knob = editor->getBigKnobs()[1]->slider;
        const auto start = knob.getLocalBounds().getCentre().toFloat();
        knob.setValue (50.0, juce::sendNotificationSync);
        drag (knob, start, { 0.0f, -40.0f }, {});
        const double plain = knob.getValue();
        knob.setValue (50.0, juce::sendNotificationSync);
        drag (knob, start, { 0.0f, -40.0f }, juce::ModifierKeys::ctrlModifier);
        EXPECT_DOUBLE_EQ (knob.getValue(), plain);
    }

    // A control whose range runs from below 0 to above it draws its value from where 0
    // is, as the table's range puts it; every other control from its start.
    TEST_F (EditorControls, TwoSidedControlsDrawFromTheirCentre)
    {
        std::vector<std::pair<juce::Slider*, int>> sliders;
        for (auto& knob : editor->getBigKnobs())
            sliders.push_back ({ &knob->slider, knob->rowIndex });
        for (const auto& row : editor->getMixerContent().getRows())
            if (row->slider != nullptr)
                for (int i = 0; i < numParams; ++i)
                    if (row->label->getText() == paramTable[(size_t) i].name)
                        sliders.push_back ({ row->slider.get(), i });
        for (const auto& panel : editor->getPanels())
            for (int k = 0; k < panel->getNumKnobs(); ++k)
                for (int i = 0; i < numParams; ++i)
                    if (panel->getKnob (k).slider.getTitle() == paramTable[(size_t) i].name)
                        sliders.push_back ({ &panel->getKnob (k).slider, i });
        ASSERT_GT (sliders.size(), 100u);

        int twoSided = 0;
        for (auto [slider, rowIndex] : sliders)
        {
            const auto& row = paramTable[(size_t) rowIndex];
            const bool straddles = row.minValue < 0.0f && row.maxValue > 0.0f;
            twoSided += straddles ? 1 : 0;
            const double expected = straddles ? (0.0 - row.minValue) / (row.maxValue - row.minValue) : 0.0;
            EXPECT_NEAR (arcOrigin (*slider), expected, 1.0e-6) << row.id;
        }
        EXPECT_GT (twoSided, 20); // gains, transpose, fine tune, the twelve note tunings

        // Drawn: at 0 a two-sided knob shows no value arc; at its top end, the arc lies
        // right of its centre only.
        editor->showPage (Page::proPanels);
        auto& knob = editor->getPanel (editorlayout::PanelId::equalizer).getKnob (1).slider; // low shelf gain
        const auto accentPixels = [&] (double value, juce::Rectangle<int> area) {
            knob.setValue (value, juce::sendNotificationSync);
            const auto image = editorpictures::render (knob);
            return editorpictures::countNear (image, area, accentColour, 40);
        };
        const auto bounds = knob.getLocalBounds();
        const auto left = bounds.withWidth (bounds.getWidth() / 2 - 3);
        const auto right = bounds.withLeft (bounds.getCentreX() + 3);
        EXPECT_LT (accentPixels (0.0, bounds), 12);
        EXPECT_GT (accentPixels (15.0, right), 60);
        EXPECT_LT (accentPixels (15.0, left), 12);
        EXPECT_GT (accentPixels (-15.0, left), 60);
    }

    // Every control says what it is and, where it holds a value, what the value reads:
    // the knob captioned "Retune" is read "Retune Speed, 15.0 ms".
    TEST_F (EditorControls, EveryControlHasATitleAndAValue)
    {
        editor->addToDesktop (0); // the framework speaks for components in a window only
        editor->setVisible (true);
        int checked = 0;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
            for (auto* child : c.getChildren())
                visit (*child);
            auto* handler = c.getAccessibilityHandler();
            if (handler == nullptr)
                return;
            using Role = juce::AccessibilityRole;
            const auto role = handler->getRole();
            const bool holdsValue = role == Role::slider || role == Role::toggleButton || role == Role::comboBox
                                 || role == Role::list;
            if (! holdsValue && role != Role::button)
                return;
            // The framework's own parts of a control (a slider's text box) speak through it.
            if (dynamic_cast<juce::Label*> (&c) != nullptr || c.getParentComponent() == nullptr)
                return;
            SCOPED_TRACE (c.getTitle() + " / " + c.getName());
            ++checked;
            EXPECT_TRUE (handler->getTitle().isNotEmpty());
            if (holdsValue)
            {
                auto* value = handler->getValueInterface();
                ASSERT_NE (value, nullptr);
                EXPECT_TRUE (value->getCurrentValueAsString().isNotEmpty());
            }
        };
        visit (*editor);
        // Every page's controls, the hidden pages' too: the mixer's 99 rows, the panels' 55
        // widgets and the main page's 17 controls at least.
        EXPECT_GE (checked, 99 + 55 + 17);

        auto& retune = editor->getPanel (editorlayout::PanelId::autoTune).getKnob (1).slider;
        auto* handler = retune.getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getTitle(), "Retune Speed");
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), "15.0 ms");
        auto* reverb = editor->getBigKnobs()[2]->slider.getAccessibilityHandler();
        ASSERT_NE (reverb, nullptr);
        EXPECT_EQ (reverb->getValueInterface()->getCurrentValueAsString(), "0 %"); // no name in the value
        editor->removeFromDesktop();
    }

    // Runs the message loop until `done` says so, or two seconds passed (a window's first
    // showing and a focus change take a few round trips to the X server).
    bool pumpUntil (std::function<bool()> done)
    {
        const auto end = juce::Time::getMillisecondCounter() + 2000;
        while (! done() && juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::yield();
        return done();
    }

    void pump (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        pumpUntil ([end] { return juce::Time::getMillisecondCounter() >= end; });
    }

    // Keyboard focus shows a ring in the palette around the control; a control that took
    // focus from a click shows none.
    TEST_F (EditorControls, KeyboardFocusShowsARingAndAClickDoesNot)
    {
        editor->addToDesktop (0);
        editor->setVisible (true);
        ASSERT_TRUE (pumpUntil ([this] { return editor->isShowing(); }));
        pump (50);

        auto& knob = editor->getBigKnobs()[5]->slider;
        const auto ringArea = knob.getBounds().expanded (4);
        const auto before = editorpictures::render (*editor);
        const int children = editor->getNumChildComponents();
        knob.grabKeyboardFocus();
        // The ring is a component of its own, put beside the control once the focus moved.
        ASSERT_TRUE (pumpUntil ([&] { return editor->getNumChildComponents() > children; }));
        ASSERT_TRUE (knob.hasKeyboardFocus (false));
        EXPECT_TRUE (knob.hasFocusOutline());
        const auto focused = editorpictures::render (*editor);
        editorpictures::save (focused, "focus-ring-page0");
        const auto changed = editorpictures::differenceBounds (before, focused);
        EXPECT_FALSE (changed.isEmpty());
        EXPECT_TRUE (ringArea.contains (changed)) << changed.toString();
        EXPECT_GT (editorpictures::countNear (focused, ringArea, palette::frame::focusRing, 30),
                   editorpictures::countNear (before, ringArea, palette::frame::focusRing, 30) + 50);

        auto& fader = editor->getMixFader();
        editor->mouseDown (event (fader, {}, juce::ModifierKeys::leftButtonModifier, {}));
        fader.grabKeyboardFocus();
        EXPECT_TRUE (pumpUntil ([&] { return fader.hasKeyboardFocus (false); }));
        pump (100);
        EXPECT_FALSE (fader.hasFocusOutline());

        editor->removeFromDesktop();
    }

    // Where the framework draws for us (hover bubbles, text being typed, menus, its file
    // dialog), it draws in the palette: none of its own blue-grey scheme is left, texts
    // read on their fills, and a menu is one flat colour inside its border.
    TEST_F (EditorControls, TheFrameworksOwnPartsWearThePalette)
    {
        juce::LookAndFeel_V4 framework;
        const int ids[] { juce::BubbleComponent::backgroundColourId, juce::TooltipWindow::textColourId,
                          juce::TextEditor::highlightColourId, juce::TextEditor::backgroundColourId,
                          juce::TextEditor::focusedOutlineColourId, juce::CaretComponent::caretColourId,
                          juce::Label::backgroundWhenEditingColourId, juce::PopupMenu::backgroundColourId,
                          juce::ResizableWindow::backgroundColourId, juce::AlertWindow::backgroundColourId,
                          juce::ListBox::backgroundColourId, juce::DirectoryContentsDisplayComponent::highlightColourId };
        for (juce::LookAndFeel* look : { static_cast<juce::LookAndFeel*> (&editor->getZelvoLook()),
                                         static_cast<juce::LookAndFeel*> (&editor->getArtLook()) })
        {
            for (int id : ids)
                EXPECT_NE (look->findColour (id), framework.findColour (id)) << "colour id 0x" << juce::String::toHexString (id);

            juce::Image menu (juce::Image::ARGB, 120, 80, true);
            {
                juce::Graphics g (menu);
                look->drawPopupMenuBackground (g, 120, 80);
            }
            const auto fill = look->findColour (juce::PopupMenu::backgroundColourId);
            for (int y = 1; y < 79; y += 1)
                ASSERT_EQ (menu.getPixelAt (60, y), fill) << "row " << y;
            EXPECT_EQ (menu.getPixelAt (0, 40), palette::frame::menuBorder);
        }

        // The editor's own dialog, where the platform has none, in our look.
        editor->setPlatformDialogsAllowed (false);
        editor->choosePresetFile (false);
        auto* dialog = editor->getOwnFileDialog();
        ASSERT_NE (dialog, nullptr);
        juce::FileChooserDialogBox* box = nullptr;
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* b = dynamic_cast<juce::FileChooserDialogBox*> (desktop.getComponent (i)))
                box = b;
        ASSERT_NE (box, nullptr);
        EXPECT_EQ (&box->getLookAndFeel(), &editor->getZelvoLook());
        EXPECT_EQ (box->getBackgroundColour(), palette::frame::dialogBackground);
        editorpictures::save (editorpictures::render (*box), "own-file-dialog");
        box->exitModalState (0);
        EXPECT_TRUE (pumpUntil ([this] { return editor->getOwnFileDialog() == nullptr; }));
    }
} // namespace
