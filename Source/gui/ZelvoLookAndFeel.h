#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own look, inherited by every child that has none of its own: a dark
// red-brown palette, filled knobs with a gradient value arc, pill-shaped toggles.
class ZelvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZelvoLookAndFeel();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& slider) override;
};
