#pragma once

#include "ParamTable.h"

#include <juce_core/juce_core.h>

// Where the current settings came from, as the preset box names them: the factory preset
// last applied (its index is the processor's presetIndex), a preset file, or a state the
// host restored; with every value as that left it, so a move since can be told.
struct PresetOrigin
{
    enum class Kind
    {
        factory,
        file,
        restored
    };

    Kind kind = Kind::factory;
    juce::File file; // the preset file, for Kind::file
    ParamSnapshot values {};
};

// The two whole settings of A/B compare: each slot keeps every value and the preset
// bar's state. The processor holds them, so they outlive the editor; they are not part
// of the saved state.
struct CompareSlot
{
    bool filled = false;
    ParamSnapshot values {};
    int presetIndex = 0;
    float presetAmount = 1.0f;
    PresetOrigin origin;
};
