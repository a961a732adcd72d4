#pragma once

#include "PitchAnalysis.h"

#include <string>
#include <vector>

// The notes of a sung line, found in the corrector's pitch frames.
struct FoundNote
{
    double startSeconds = 0.0;
    double endSeconds = 0.0;
    int midiNote = 60;       // nearest MIDI note, against the analysis reference
    int velocity = 64;       // 1 ... 127 from the note's level
    double levelDb = -200.0; // rms of the voiced frames of the note, dBFS
    double voicedSeconds = 0.0;
    double medianCents = 0.0;                             // midiCents of the sung pitch, vibrato averaged out
    double meanDeviationBefore = 0.0, spreadBefore = 0.0; // sung pitch against the note, cents
    double meanDeviationAfter = 0.0, spreadAfter = 0.0;   // corrected pitch against the note
};

// A note starts where voicing starts or where the pitch, smoothed over a vibrato
// cycle, settles on a new semitone for at least 60 ms; it ends where voicing ends
// or the next note starts. Voiced stretches shorter than 60 ms are no notes.
std::vector<FoundNote> findSungNotes (const PitchAnalysis& analysis);

// "A3", "C#4" (MIDI 60 is C4).
std::string midiNoteName (int midiNote);
