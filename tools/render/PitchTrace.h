#pragma once

#include <vector>

// The processor's live values, read once after every block of a render.
struct PitchFrame
{
    double timeSeconds = 0.0; // end of the block, on the input's time line
    float detectedMidiCents = 0.0f;
    float targetMidiCents = 0.0f;
    bool voiced = false;
    float gainChangeDb = 0.0f;
};

using PitchTrace = std::vector<PitchFrame>;
