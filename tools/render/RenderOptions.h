#pragma once

#include "AudioFiles.h"
#include "LatencyMode.h"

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

    bool detectKeyOnly = false; // --detect-key INPUT: print the key, render nothing
    std::vector<int> keyScales; // --key-scales: the scales the key is sought in
    bool keyScalesGiven = false;
    bool autoKey = false;   // --set key=auto
    bool autoScale = false; // --set scale=auto

    std::vector<juce::File> notesFiles; // --notes FILE.mid|.csv (repeatable)
    juce::File reportFile;              // --report FILE.json; File() when not given

    juce::File outDir;              // --out-dir: batch mode, every input rendered into it
    juce::Array<juce::File> inputs; // the batch's inputs
    int jobs = 0;                   // --jobs; 0: one per core

    OutputFormat format;         // container and depth of the output
    bool containerGiven = false; // --format
    bool depthGiven = false;     // --bits / --float

    juce::String presetName;      // --preset: a name or a number; empty when not given
    double amountPercent = 100.0; // --amount
    bool amountGiven = false;
    juce::File presetFile;                                       // --preset-file; File() when not given
    std::vector<std::pair<juce::String, juce::String>> settings; // --set ID=VALUE, in order

    LatencyMode latencyMode = LatencyMode::studio; // --latency
    bool latencyModeGiven = false;

    double tempoBpm = 120.0;
    int blockSize = 256;
    bool keepLatency = false;
    bool includeTail = true;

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

// The scale rows named by a --key-scales list: labels (case does not matter),
// "major", "minor", indices, or "all"; error names the first unknown one.
bool parseKeyScales (const juce::String& list, std::vector<int>& scales, juce::String& error);

// The output format for a file name: --format when given (the extension must then
// agree, unless it is not an audio extension), else the extension's.
juce::String resolveOutputFormat (const RenderOptions& options, const juce::File& output, OutputFormat& format);

// The arguments after the program name as main receives them (UTF-8).
juce::StringArray commandLineArguments (int argc, const char* const* argv);

// Reads the arguments after the program name. Relative paths are taken against
// the current working directory.
ParsedOptions parseRenderOptions (const juce::StringArray& args);

// The --help text: usage, every option, and every parameter of the table with its
// range, unit and default (choices with their labels).
juce::String renderHelpText();
