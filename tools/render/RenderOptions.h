#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// Everything the command line of zelvo-render can say, still as text where the
// meaning depends on the parameter table (the --set values are checked later,
// against the row they name).
struct RenderOptions
{
    juce::File input;
    juce::File output;

    juce::String presetName;      // --preset: a name or a number; empty when not given
    double amountPercent = 100.0; // --amount
    bool amountGiven = false;
    juce::File presetFile;                                       // --preset-file; File() when not given
    std::vector<std::pair<juce::String, juce::String>> settings; // --set ID=VALUE, in order

    double tempoBpm = 120.0;
    int blockSize = 256;
    bool keepLatency = false;
    bool includeTail = true;
    bool floatOutput = false;

    juce::File plotFile; // --plot; File() when not given
    int plotWidth = 1600;
    int plotHeight = 900;

    bool showHelp = false;
};

struct ParsedOptions
{
    RenderOptions options;
    juce::String error; // empty when the command line made sense
};

// Reads the arguments after the program name. Relative paths are taken against
// the current working directory.
ParsedOptions parseRenderOptions (const juce::StringArray& args);

// The --help text: usage, every option, and every parameter of the table with its
// range, unit and default (choices with their labels).
juce::String renderHelpText();
