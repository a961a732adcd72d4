#pragma once

#include "SungNotes.h"

#include <juce_core/juce_core.h>

#include <vector>

// Ticks per quarter note of the MIDI files written here.
constexpr int midiTicksPerQuarter = 480;

// A Standard MIDI File, format 0: one track with the tempo, and a note on and off
// on channel 1 for every note.
juce::MemoryBlock makeMidiFile (const std::vector<FoundNote>& notes, double tempoBpm);

// One line per note: start and end in seconds, note name, MIDI note, velocity, and
// the mean and spread of the deviation from the note before and after correction.
juce::String makeNoteCsv (const std::vector<FoundNote>& notes);

// Writes the notes as MIDI (.mid, .midi) or CSV (.csv) after the file's extension,
// through a temporary file.
juce::String writeNotesFile (const juce::File& file, const std::vector<FoundNote>& notes, double tempoBpm);

// True for the extensions writeNotesFile knows.
bool isNotesFileName (const juce::File& file);
