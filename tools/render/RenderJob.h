#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

// Exit codes of zelvo-render.
enum RenderExitCode
{
    renderSucceeded = 0,
    renderFailed = 1,   // files, audio, writing
    badCommandLine = 2, // options, parameter ids and values, preset names
};

// The whole command: options, processor, input, render, output file, plot.
// Results go to out, errors and the progress bar to err (the bar only when stderr
// is a terminal). Needs a JUCE message manager (ScopedJuceInitialiser_GUI).
int runRenderJob (const juce::StringArray& args, std::ostream& out, std::ostream& err);
