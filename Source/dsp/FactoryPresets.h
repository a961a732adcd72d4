#pragma once

#include "ParamTable.h"

#include <array>
#include <string>
#include <vector>

// The six factory presets and the five doubler-mode templates. Plain data with no
// JUCE include: the processor, the renderer and the tests read the same numbers.

struct FactoryPresetEntry
{
    int rowIndex;
    float value; // in the row's plain units
};

// A preset names only the rows it cares about; every other non-global row falls back
// to its default. Global rows (levels, limiter, key, scale, detection, note map) are
// never part of a preset, so choosing one keeps the singer's key and levels.
struct FactoryPreset
{
    std::string name;
    std::vector<FactoryPresetEntry> entries;
};

// The six presets, "Init (Clean)" first; built on first use and never changed.
const std::vector<FactoryPreset>& getFactoryPresets();

// Writes the blended plain value of every non-global row into `values` and leaves the
// global rows as they are. Amount 0 is the neutral, non-processing setting, amount 1
// the preset itself; floats glide linearly in between, switches and choices take the
// preset's value from 0.5 up. An amount below 0 or NaN acts as 0, above 1 as 1; an
// index outside the list acts as "Init (Clean)".
void blendFactoryPreset (int presetIndex, float amount, ParamSnapshot& values);

// Doubler settings each entry of the mode list applies, indexed by the `dblMode` choice.
struct DoublerModeTemplate
{
    float voices;
    float delayMs;
    float detuneCents;
    float widthPercent;
    float octavePercent;
};

constexpr std::array<DoublerModeTemplate, 5> doublerModeTemplates { {
    { 2.0f, 12.0f, 6.0f, 60.0f, 0.0f },   // Double Tight
    { 2.0f, 22.0f, 10.0f, 100.0f, 0.0f }, // Double Wide
    { 3.0f, 26.0f, 12.0f, 100.0f, 0.0f }, // Stack 3
    { 1.0f, 18.0f, 0.0f, 100.0f, 0.0f },  // Haas Delay
    { 2.0f, 14.0f, 6.0f, 80.0f, 60.0f },  // Octave Up
} };

// Below this doubler amount (%) a chosen mode would be inaudible, so choosing one
// raises the amount to doublerAmountOnModeChoice.
constexpr float doublerAudibleThreshold = 1.0f;
constexpr float doublerAmountOnModeChoice = 35.0f;
