#pragma once

#include <vector>

// The demo phrase: two lines of a tune in A minor, sung legato, with some notes
// deliberately off key by 20 to 40 cents so that pitch correction is audible.

enum class Vowel
{
    ah,
    eh,
    ee,
    oh,
    oo
};

struct SungNote
{
    double startSeconds;
    double lengthSeconds;
    int midiNote;          // the note meant
    double offCents;       // how far the singer misses it
    Vowel vowel;
    bool phraseStart;      // breath before it, scoop up into it
    bool phraseEnd;        // released into a rest after it
};

struct Phrase
{
    std::vector<SungNote> notes;
    double lengthSeconds; // including the silence after the last note
};

Phrase demoPhrase();
