#pragma once

#include "VoiceModel.h"

#include <cstdint>
#include <vector>

namespace pitchvoices
{
    // One note of a sung line, placed on the time line.
    struct PhraseNote
    {
        double startSeconds;
        double lengthSeconds;
        int midiNote;    // the note meant
        double offCents; // how far the singer misses it
        Vowel vowel;
        bool phraseStart; // breath before it, scoop up into it
        bool phraseEnd;   // released into a rest after it
    };

    struct Phrase
    {
        std::vector<PhraseNote> notes;
        double lengthSeconds; // including the silence after the last note
    };

    // An expressive singing voice: the Rosenberg pulse's slope (which folds in the
    // radiation at the lips) with the closure band-limited, vibrato, drift and
    // cycle-to-cycle jitter and shimmer, aspiration noise gated by the open phase of
    // the glottis, a cascade of five formant resonators (women's vowels) gliding between
    // vowels, and a breath before each line. Mono, peak-normalised to -3 dBFS.
    std::vector<float> singPhrase (const Phrase& phrase, double sampleRate, uint32_t seed = 0x5eed2u);

    // The pitch the voice sings at a time (midiCents, A4 = 6900), or 0 in a rest.
    double sungPitchAt (const Phrase& phrase, double seconds);
}
