/*
 * Holds the pitch corrector's scales as a compile-time table and derives the bare label list from
 * it. Both share one index, so a row's position is the number that selects the scale: inserting or
 * reordering rows changes what an already stored index means. In each row the used intervals start
 * at 0 and rise, staying below 1200.
 */
#pragma once

#include <array>
#include <cstddef>

// The 26 scales of the pitch corrector: label, number of notes and the intervals
// in cents above the key (unused slots hold 0). Their labels are the choices of
// the scale parameter, in this order.
struct ScaleDefinition
{
    const char* label;
    // Readers must stop after this many intervals: a padding 0 looks exactly like the root, so the
    // values alone do not show where a scale ends.
    int numNotes;
    std::array<double, 12> intervals;
};

// Must equal the number of rows below. Too many rows fail to compile, but too few would compile
// and leave entries with a null label and no notes.
constexpr int numScales = 26;
// Index of the last row, counted from 0; it has to follow that row if the table grows or is
// reordered.
constexpr int customScaleIndex = 25;

constexpr std::array<ScaleDefinition, numScales> scaleTable { {
    { "Chromatic", 12, { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 } },
    { "Major", 7, { 0, 200, 400, 500, 700, 900, 1100 } },
    { "Minor (Natural)", 7, { 0, 200, 300, 500, 700, 800, 1000 } },
    { "Harmonic Minor", 7, { 0, 200, 300, 500, 700, 800, 1100 } },
    { "Melodic Minor", 7, { 0, 200, 300, 500, 700, 900, 1100 } },
    { "Dorian", 7, { 0, 200, 300, 500, 700, 900, 1000 } },
    { "Phrygian", 7, { 0, 100, 300, 500, 700, 800, 1000 } },
    { "Lydian", 7, { 0, 200, 400, 600, 700, 900, 1100 } },
    { "Mixolydian", 7, { 0, 200, 400, 500, 700, 900, 1000 } },
    { "Locrian", 7, { 0, 100, 300, 500, 600, 800, 1000 } },
    { "Major Pentatonic", 5, { 0, 200, 400, 700, 900 } },
    { "Minor Pentatonic", 5, { 0, 300, 500, 700, 1000 } },
    { "Blues (Minor)", 6, { 0, 300, 500, 600, 700, 1000 } },
    { "Blues (Major)", 6, { 0, 200, 300, 400, 700, 900 } },
    { "Whole Tone", 6, { 0, 200, 400, 600, 800, 1000 } },
    { "Diminished (W-H)", 8, { 0, 200, 300, 500, 600, 800, 900, 1100 } },
    { "Diminished (H-W)", 8, { 0, 100, 300, 400, 600, 700, 900, 1000 } },
    { "Hijaz / Phrygian Dom.", 7, { 0, 100, 400, 500, 700, 800, 1000 } },
    { "Hungarian Minor", 7, { 0, 200, 300, 600, 700, 800, 1100 } },
    { "Double Harmonic", 7, { 0, 100, 400, 500, 700, 800, 1100 } },
    { "Maqam Rast (quarter-tone)", 7, { 0, 200, 350, 500, 700, 900, 1050 } },
    { "Maqam Bayati (quarter-tone)", 7, { 0, 150, 300, 500, 700, 800, 1000 } },
    { "Maqam Saba (quarter-tone)", 7, { 0, 150, 300, 400, 700, 800, 1000 } },
    { "Maqam Hijaz Kar", 7, { 0, 100, 400, 500, 700, 800, 1100 } },
    { "Japanese (In Sen)", 5, { 0, 100, 500, 700, 800 } },
    { "Custom (Note Map)", 12, { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 } },
} };

// The labels alone, in table order (the scale parameter's choice list).
inline const std::array<const char*, numScales>& scaleLabels()
{
    // Built on the first call and kept, so the returned reference stays valid until the program
    // ends; C++ makes this initialisation thread-safe.
    static const std::array<const char*, numScales> labels = [] {
        std::array<const char*, numScales> l {};
        for (int i = 0; i < numScales; ++i)
            l[(size_t) i] = scaleTable[(size_t) i].label;
        return l;
    }();
    return labels;
}
