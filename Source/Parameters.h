#pragma once

#include "ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The 99 host parameters built from the table, in table order (host index = row).
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Labels of a choice row (key, scale, doubler mode, sync division); empty otherwise.
// The parameters and every drop-down take their labels from here.
juce::StringArray makeChoiceLabels (int rowIndex);

// The normalisable range of a float row: interval `step`, skewed so that
// `skewCentre` sits at the middle of the travel.
juce::NormalisableRange<float> makeFloatRange (const ParamRow& param);
