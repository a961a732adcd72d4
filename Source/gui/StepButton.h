#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small button with a left or right arrow (the preset bar's previous and next): the
// look's button plate with the arrow drawn over it, so it fits where no text would.
class StepButton : public juce::Button
{
public:
    StepButton (const juce::String& name, int stepDirection) : juce::Button (name), direction (stepDirection) {}

    void paintButton (juce::Graphics& g, bool highlighted, bool down) override
    {
        auto& look = getLookAndFeel();
        look.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

        const auto area = getLocalBounds().toFloat();
        const float size = juce::jmin (area.getWidth(), area.getHeight()) * 0.32f;
        const auto c = area.getCentre();
        const float tip = direction < 0 ? -size * 0.6f : size * 0.6f;
        juce::Path arrow;
        arrow.addTriangle (c.x + tip, c.y, c.x - tip, c.y - size * 0.75f, c.x - tip, c.y + size * 0.75f);
        g.setColour (findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
        g.fillPath (arrow);
    }

private:
    int direction;
};
