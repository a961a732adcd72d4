#pragma once

#include <cstdint>

// Pitch settings, handed over by the engine once per block (raw, unsmoothed values).
// Pitches are in cents; the reference is the frequency of A4 (midiCents 6900).
struct PitchParams
{
    int32_t key = 0;   // 0 = C ... 11 = B
    int32_t scale = 0; // row of the scale table
    bool noteOn[12] { true, true, true, true, true, true, true, true, true, true, true, true };
    float noteCents[12] {}; // detune of each semitone, cents
    float amount = 1.0f;    // 0 ... 1, scales the whole correction
    float retuneMs = 15.0f; // time constant of the glide onto the target
    float humanize = 0.0f;  // 0 ... 1, slows the retune on sustained notes
    float stickinessCents = 10.0f;
    float transposeSemitones = 0.0f;
    float fineCents = 0.0f;
    float referenceHz = 440.0f;
    float rangeLowHz = 80.0f;
    float rangeHighHz = 1000.0f; // already at least rangeLowHz + 50
    float sensitivity = 0.75f;   // 0 ... 1, how shallow a period dip may be
    float gateDb = -80.0f;       // frames quieter than this are unvoiced
};
