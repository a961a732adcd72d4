#pragma once

#include <juce_core/juce_core.h>

// The renderer's temporary files: each finished file is written beside its target
// and renamed onto it at the end, so a failed or interrupted render leaves the old
// file (or none) and nothing else.

// A name in the target's folder that is not taken: "." + the start of the target's
// name + "-" + eight hex digits + ".part", at most 255 bytes however long the
// target's name is.
juce::File temporarySiblingOf (const juce::File& target);

// Moves a finished temporary file onto its target in one step (a rename over it
// where the system can), so the target is never missing in between.
bool moveOntoTarget (const juce::File& temporary, const juce::File& target);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every file a
// RemovedOnSignal names, then end the program as the signal would have.
void removeTemporaryFilesOnSignals();

// While it lives, the signal handlers remove its file. Destroy it only after the
// file is gone or renamed.
class RemovedOnSignal
{
public:
    explicit RemovedOnSignal (const juce::File& file);
    ~RemovedOnSignal();

    RemovedOnSignal (const RemovedOnSignal&) = delete;
    RemovedOnSignal& operator= (const RemovedOnSignal&) = delete;

private:
    int slot = -1;
};
