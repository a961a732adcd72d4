#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's own look, inherited by every child that has none of its own: a dark
// red-brown palette, filled knobs with a gradient value arc (from the centre for a
// two-sided range), pill-shaped toggles, slim faders with a dark cap.
class ZelvoLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ZelvoLookAndFeel();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& slider) override;
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    // The file dialog's icons in the palette.
    const juce::Drawable* getDefaultFolderImage() override;
    const juce::Drawable* getDefaultDocumentFileImage() override;
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component& component) override;

    // Fader geometry: the track's stroke, the cap's size along and across the track.
    static constexpr float trackThickness = 4.0f;
    static constexpr float capThickness = 10.0f;
    static constexpr float capLength = 18.0f;

private:
    std::unique_ptr<juce::Drawable> folderIcon, fileIcon;
};
