#pragma once

#include <juce_core/juce_core.h>

// Command-line values for the parameter table: text in, a checked plain value out.
// A value that does not parse or lies outside the row's range never reaches the
// processor.

struct ParamSetting
{
    int row = -1;
    float value = 0.0f;
    juce::String error; // empty when row and value are good
};

// "ID" and "VALUE" of --set ID=VALUE. Floats take a plain number in the row's unit
// (dB, Hz, ms, %, cents ...); bools take on/off, 1/0, true/false, yes/no; choices
// take a label (case does not matter) or an index.
ParamSetting resolveParamSetting (const juce::String& id, const juce::String& valueText);

// A number that is the whole text, finite, and nothing else.
bool parseNumber (const juce::String& text, double& result);

// One line per parameter for --help.
juce::String describeParameter (int row);

// A plain value as the help and the plot title show it ("85 Hz", "on", "A").
juce::String formatParamValue (int row, float value);
