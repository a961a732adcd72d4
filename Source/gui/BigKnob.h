#pragma once

#include "ControlSlider.h"
#include "EditorLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// One of the six main-page knobs: a slider over a knob body painted in the artwork,
// bound to its row, with the canvas place it sits on.
class BigKnob
{
public:
    BigKnob (juce::AudioProcessorValueTreeState& state, const editorlayout::MainKnob& place, juce::Component& editor);
    ~BigKnob();

    ControlSlider slider;
    int rowIndex;
    float centreX, centreY, diameter; // canvas units

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BigKnob)
};
