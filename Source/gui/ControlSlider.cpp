/*
 * Adapts the framework's slider by filtering its mouse input and its value text. Mouse events are
 * rewritten first and then handed to the base class, which still does the value changes; a press
 * must come before a drag, as it sets the points the drag measures from. The text has two paths:
 * the virtual one may put the title in front, while the accessibility value asks for the plain
 * one.
 */
#include "ControlSlider.h"

namespace
{
    // The framework's slider handler, but the value it reads out is the plain value text
    // (the bubble's may carry the name, which the title already says).
    class ControlSliderAccessibility : public juce::AccessibilityHandler
    {
    public:
        explicit ControlSliderAccessibility (ControlSlider& sliderToWrap)
            : juce::AccessibilityHandler (sliderToWrap, juce::AccessibilityRole::slider, {},
                                          { std::make_unique<Value> (sliderToWrap) })
        {
        }

    private:
        class Value : public juce::AccessibilityValueInterface
        {
        public:
            explicit Value (ControlSlider& s) : slider (s) {}

            bool isReadOnly() const override { return false; }
            double getCurrentValue() const override { return slider.getValue(); }
            void setValue (double newValue) override
            {
                // Brackets the change as a drag gesture, so listeners get a start and an end as
                // they do with the mouse.
                juce::Slider::ScopedDragNotification gesture (slider);
                slider.setValue (newValue, juce::sendNotificationSync);
            }
            juce::String getCurrentValueAsString() const override { return slider.getValueText (slider.getValue()); }
            void setValueAsString (const juce::String& text) override { setValue (slider.getValueFromText (text)); }
            AccessibleValueRange getRange() const override
            {
                const auto interval = slider.getInterval();
                // A slider with no interval still has to report a step, so it gives a hundredth of
                // its range: 0.5 for 0 to 50.
                return { { slider.getMinimum(), slider.getMaximum() },
                         interval > 0.0 ? interval : (slider.getMaximum() - slider.getMinimum()) * 0.01 };
            }

        private:
            ControlSlider& slider;
        };
    };
} // namespace

ControlSlider::ControlSlider() : ControlSlider (LinearHorizontal, TextBoxLeft)
{
}

ControlSlider::ControlSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition)
    : juce::Slider (style, textBoxPosition)
{
    // No speed-sensitive drag behind Ctrl: fine moves are Shift's.
    setVelocityModeParameters (1.0, 1, 0.0, false);
}

juce::String ControlSlider::getTextFromValue (double value)
{
    const auto text = juce::Slider::getTextFromValue (value);
    return nameInBubble && getTitle().isNotEmpty() ? getTitle() + "  " + text : text;
}

void ControlSlider::setBubbleOnHoverOnly (juce::Component* bubbleParent, int hoverTimeoutMs)
{
    hoverBubbleParent = bubbleParent;
    hoverBubbleTimeout = hoverTimeoutMs;
    setPopupDisplayEnabled (false, true, bubbleParent, hoverTimeoutMs);
}

void ControlSlider::mouseDown (const juce::MouseEvent& event)
{
    lastMouse = dragPoint = event.position;
    if (hoverBubbleParent == nullptr)
    {
        juce::Slider::mouseDown (event);
        return;
    }
    // The framework opens the bubble on a press whenever hover shows it; not here.
    setPopupDisplayEnabled (false, false, hoverBubbleParent, hoverBubbleTimeout);
    juce::Slider::mouseDown (event);
    // Hover display returns once the base class has handled the press.
    setPopupDisplayEnabled (false, true, hoverBubbleParent, hoverBubbleTimeout);
}

void ControlSlider::mouseDrag (const juce::MouseEvent& event)
{
    const auto step = event.position - lastMouse;
    lastMouse = event.position;
    // Ten pixels with Shift held move the point by one. Only the new step is scaled, never the
    // distance already covered, so changing Shift in mid-drag causes no jump.
    dragPoint += event.mods.isShiftDown() ? step * (float) fineSpeed : step;
    juce::Slider::mouseDrag (event.withNewPosition (dragPoint));
}

void ControlSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (wheelNeedsCtrl && ! event.mods.isCtrlDown())
    {
        // To the parent, as a component without a wheel of its own would: the list scrolls.
        if (auto* parent = getParentComponent())
            parent->mouseWheelMove (event.getEventRelativeTo (parent), wheel);
        return;
    }

    // The event's wheel details are const, so the scaling is done on a copy.
    auto turn = wheel;
    if (event.mods.isShiftDown())
    {
        turn.deltaX *= (float) fineSpeed;
        turn.deltaY *= (float) fineSpeed;
    }
    juce::Slider::mouseWheelMove (event, turn);
}

std::unique_ptr<juce::AccessibilityHandler> ControlSlider::createAccessibilityHandler()
{
    return std::make_unique<ControlSliderAccessibility> (*this);
}

double arcOrigin (juce::Slider& slider)
{
    // An even range of -12 to 12 gives 0.5, the middle of the travel; 0 to 12 fails the first test
    // and gives 0.
    if (slider.getMinimum() < 0.0 && slider.getMaximum() > 0.0)
        return slider.valueToProportionOfLength (0.0);
    return 0.0;
}
