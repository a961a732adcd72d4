/*
 * Sets up a rotary slider from one row of paramTable, adds it to the editor and ties it to that
 * row's parameter in the state, keeping the canvas place for layout.
 */
#include "BigKnob.h"

#include "Panel.h"

BigKnob::BigKnob (juce::AudioProcessorValueTreeState& state, const editorlayout::MainKnob& place,
                  juce::Component& editor)
    : rowIndex (place.row), centreX (place.centreX), centreY (place.centreY), diameter (place.diameter)
{
    const auto& row = paramTable[(size_t) rowIndex];

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    widgetsetup::setRotaryTravel (slider);
    slider.setBubbleOnHoverOnly (&editor, 2000);
    // A step of 1 or more needs no decimals; a finer one gets one.
    slider.setNumDecimalPlacesToDisplay (row.step >= 1.0f ? 0 : 1);
    slider.setTextValueSuffix (widgetsetup::suffixFor (row));
    slider.setDoubleClickReturnValue (true, row.defaultValue);
    slider.setTitle (row.name);
    slider.setNameInBubble (true);
    slider.setWantsKeyboardFocus (true);
    editor.addAndMakeVisible (slider);

    attachment = widgetsetup::attach<juce::AudioProcessorValueTreeState::SliderAttachment> (state, rowIndex, slider);
}

BigKnob::~BigKnob()
{
    // The attachment refers to the slider, so it has to go while the slider still exists.
    attachment.reset();
}
