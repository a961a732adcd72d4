#pragma once

#include "PitchTrace.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

class ZelvoGruskProcessor;

// The allowed pitch classes (cents above C, 0 ... 1200) of a key, scale and note map:
// the corrector's own note set.
std::vector<double> allowedPitchClasses (int key, int scale, const std::array<bool, 12>& noteOn,
                                         const std::array<float, 12>& noteCents);

// Distance in cents from a pitch (midiCents) to the nearest allowed note, found the
// way the corrector finds its target.
double distanceToAllowed (double midiCents, const std::vector<double>& pitchClasses);

struct PlotDescription
{
    juce::String title;               // e.g. "demo-vocal.wav  -  4 - Zelvo Pro (100 %)"
    juce::String keyScale;            // e.g. "A  Minor (Natural)"
    juce::String details;             // a line under the title: settings of the render
    std::vector<double> pitchClasses; // allowed notes, cents within the octave
    double inputSeconds = 0.0;        // where the input ends and the tail begins
    double referenceHz = 440.0;       // A4 of the note axis
};

// Key, scale, note map and reference read back from a configured processor.
PlotDescription describeProcessorTuning (const ZelvoGruskProcessor& processor);

// Note name of a midiCents value on the semitone grid ("A3"), with the cents of a
// quarter-tone note ("E3 -50c").
juce::String noteNameFor (double midiCents);

// The picture: detected and target pitch on a note axis with the allowed notes as
// grid lines, voiced stretches shaded, and a lane with the compressor's gain change.
juce::Image drawPitchPlot (const PitchTrace& trace, const PlotDescription& description, int width, int height);
