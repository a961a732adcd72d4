#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The look of the controls that sit on the main-page artwork: the painted knob bodies
// are in the picture, so knobs draw only a lit value ring and a pointer; faders are
// metal caps over LED dots; drop-downs are flat patches; the toggle is a plate with
// an LED.
class ArtLookAndFeel : public juce::LookAndFeel_V4
{
public:
    ArtLookAndFeel();

    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down) override;

    void drawComboBox (juce::Graphics& g, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox& box) override;
    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    int getSliderThumbRadius (juce::Slider& slider) override;
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                           float endAngle, juce::Slider& slider) override;

    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
    std::unique_ptr<juce::FocusOutline> createFocusOutlineForComponent (juce::Component& component) override;

    // Horizontal LED track: number of dots and which are lit for a thumb position.
    static constexpr int numTrackDots = 34;
    static float trackDotCentreX (int index, float x, float width, float height);
    static bool isTrackDotLit (int index, float sliderPos, float x, float width, float height);

    static constexpr float disabledOpacity = 0.4f;

    // The property of a drop-down that holds its fill colour as an integer ARGB.
    static constexpr const char* patchProperty = "patch";
};
