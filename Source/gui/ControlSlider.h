#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The slider every knob and fader of the editor is made of:
// - Shift moves it at a tenth of the speed, dragged or turned with the wheel, and can
//   be pressed or let go in the middle of a drag without a jump;
// - Ctrl switches to nothing of the framework's (its speed-sensitive drag stays off);
// - in a scrolling list the wheel can be left to the list (setWheelNeedsCtrl): over the
//   slider it then turns the value only while Ctrl is held;
// - the value text can carry the control's name (for the hover bubble), while a screen
//   reader hears the name as the title and the plain value text as the value.
class ControlSlider : public juce::Slider
{
public:
    ControlSlider();
    ControlSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition);

    static constexpr double fineSpeed = 0.1;

    void setWheelNeedsCtrl (bool needsCtrl) noexcept { wheelNeedsCtrl = needsCtrl; }
    bool getWheelNeedsCtrl() const noexcept { return wheelNeedsCtrl; }

    // "Name  value" in the bubble; the value text alone everywhere else.
    void setNameInBubble (bool shouldShowName) noexcept { nameInBubble = shouldShowName; }
    // The bubble shows on hover only, not while the slider is dragged (the editor shows
    // the value itself then).
    void setBubbleOnHoverOnly (juce::Component* bubbleParent, int hoverTimeoutMs);
    juce::String getTextFromValue (double value) override;
    juce::String getValueText (double value) { return juce::Slider::getTextFromValue (value); }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    bool wheelNeedsCtrl = false;
    bool nameInBubble = false;
    juce::Component* hoverBubbleParent = nullptr;
    int hoverBubbleTimeout = 0;
    // The framework's drag follows this point: it moves with the mouse, at a tenth of the
    // mouse's steps while Shift is held.
    juce::Point<float> lastMouse, dragPoint;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlSlider)
};

// Where a slider's value arc or fill starts, as a proportion of its travel: at the
// value 0 for a range that runs from below 0 to above it (a gain, a transpose), so such
// a control looks off at 0; at the start otherwise.
double arcOrigin (juce::Slider& slider);
