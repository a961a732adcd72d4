#pragma once

#include <juce_core/juce_core.h>

// A one-line progress bar on stderr, redrawn in place. It stays silent unless
// stderr is a terminal, so logs and pipes get no carriage-return noise.
class ProgressBar
{
public:
    // Silent when show is false (a batch prints one line per file instead).
    ProgressBar (juce::String label, double totalSeconds, bool show = true);
    ~ProgressBar();

    static bool stderrIsTerminal();

    void update (double fractionDone);
    // Ends the line; a completed render shows 100 %, an abandoned one where it stopped.
    void finish (bool completed);

private:
    void draw (double fractionDone);

    juce::String label;
    double totalSeconds;
    bool enabled;
    bool finished = false;
    int lastPermille = -1;
    juce::uint32 lastDrawMs = 0;
};
