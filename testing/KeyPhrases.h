#pragma once

// Sung phrases in a known key for the key and note detection: short melodies in
// major or natural minor that dwell on the tonic and the fifth and end on the
// tonic, with a few out-of-key passing notes, every note sung 20 to 40 cents off (45 with the slow drift),
// vibrato, breath noise and a rest or two. Built on the test voice.

#include "PitchTestVoices.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace keyphrases
{
    // One step of a melody: a scale degree (0 = tonic, 7 = the tonic an octave up,
    // negative below), an optional chromatic alteration for a passing note, its
    // length in beats and a rest after it in beats.
    struct MelodyStep
    {
        int degree;
        int alteration;
        double beats;
        double restBeats = 0.0;
    };

    struct Melody
    {
        const char* name;
        std::vector<MelodyStep> steps;
    };

    inline const std::vector<Melody>& melodies()
    {
        static const std::vector<Melody> list {
            { "stepwise arch", { { 0, 0, 1 }, { 1, 0, 0.5 }, { 2, 0, 0.5 }, { 3, 0, 1 }, { 4, 0, 1.5 }, { 3, 0, 0.5 }, { 2, 0, 0.5 }, { 1, 0, 0.5 }, { 2, 0, 1, 0.5 }, { 4, 0, 1 }, { 1, 0, 1 }, { 0, 0, 2 } } },
            { "broken chord", { { 0, 0, 1 }, { 2, 0, 1 }, { 4, 0, 1 }, { 7, 0, 1.5 }, { 4, 0, 0.5, 0.5 }, { 5, 0, 1 }, { 4, 0, 1 }, { 3, 1, 0.5 }, { 4, 0, 0.5 }, { 2, 0, 1 }, { 1, 0, 1 }, { 0, 0, 2 } } },
            { "from the fifth", { { 4, 0, 1.5 }, { 5, 0, 0.5 }, { 4, 0, 1 }, { 3, 0, 1 }, { 2, 0, 1, 0.5 }, { 2, 0, 0.5 }, { 3, 0, 0.5 }, { 4, 0, 1 }, { 2, 0, 1 }, { 1, 0, 0.5 }, { -1, 0, 0.5 }, { 0, 0, 2 } } },
            { "turning line", { { 0, 0, 0.5 }, { 2, 0, 0.5 }, { 1, 0, 0.5 }, { 2, 0, 0.5 }, { 4, 0, 1 }, { 5, 0, 0.5 }, { 5, 1, 0.5 }, { 4, 0, 1.5, 0.5 }, { 7, 0, 1 }, { 6, 0, 0.5 }, { 4, 0, 0.5 }, { 2, 0, 1 }, { 1, 0, 0.5 }, { 0, 0, 2 } } },
        };
        return list;
    }

    struct KeyPhrase
    {
        int key; // 0 = C ... 11 = B
        bool minor;
        int melody;
        std::vector<pitchvoices::SungNote> notes;
        std::vector<int> midiNotes;       // the meant note of each sung note
        std::vector<double> onsetSeconds; // where each note starts (glides: their middle)
        pitchvoices::VoiceStyle style;
    };

    // The tonic sits between A2 and G#3, so every melody stays between G2 and G#4.
    inline int tonicMidiNote (int key)
    {
        return 45 + (((key - 9) % 12) + 12) % 12;
    }

    inline int scaleSemitones (int degree, bool minor)
    {
        static const int majorSteps[] = { 0, 2, 4, 5, 7, 9, 11 };
        static const int minorSteps[] = { 0, 2, 3, 5, 7, 8, 10 };
        const int octave = (int) std::floor (degree / 7.0);
        const int inOctave = degree - 7 * octave;
        return 12 * octave + (minor ? minorSteps[inOctave] : majorSteps[inOctave]);
    }

    inline KeyPhrase makeKeyPhrase (int key, bool minor, int melodyIndex, uint32_t seed, double bpm = 100.0)
    {
        KeyPhrase phrase;
        phrase.key = key;
        phrase.minor = minor;
        phrase.melody = melodyIndex;

        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> uniform (0.0, 1.0);
        const double beat = 60.0 / bpm;
        constexpr double glide = 0.03;

        double t = 0.25; // a breath of silence before the first note
        phrase.notes.push_back ({ 6900.0, 0.0, 0.0, 0.25 });
        bool afterRest = true;
        double previousSign = 1.0;
        for (const auto& step : melodies()[(size_t) melodyIndex].steps)
        {
            const int midi = tonicMidiNote (key) + scaleSemitones (step.degree, minor) + step.alteration;
            // Across a semitone step the singer errs the same way on both notes: sharp
            // on one and flat on the other would leave a step of 20 c, which no ear or
            // detector hears as a change of note.
            const double sign = (! phrase.midiNotes.empty() && std::abs (midi - phrase.midiNotes.back()) == 1)
                                  ? previousSign
                                  : (uniform (rng) < 0.5 ? -1.0 : 1.0);
            const double off = (20.0 + 20.0 * uniform (rng)) * sign;
            previousSign = sign;
            pitchvoices::SungNote note;
            note.cents = midi * 100.0 + off;
            note.seconds = step.beats * beat;
            note.glideSeconds = afterRest ? 0.0 : glide;
            note.restAfterSeconds = step.restBeats * beat;
            phrase.notes.push_back (note);
            phrase.midiNotes.push_back (midi);
            phrase.onsetSeconds.push_back (t + note.glideSeconds * 0.5);
            t += note.seconds + note.restAfterSeconds;
            afterRest = step.restBeats > 0.0;
        }
        phrase.notes.back().restAfterSeconds = 0.3;

        auto& style = phrase.style;
        style.vowel = (pitchvoices::Vowel) (melodyIndex % 5);
        style.vibratoDepthCents = 25.0 + 20.0 * uniform (rng);
        style.vibratoRateHz = 5.0 + 1.5 * uniform (rng);
        style.vibratoDelaySeconds = 0.2;
        style.wanderCents = 4.0; // with the 20 ... 40 c offset, never past 45 c
        style.breathNoise = 0.15;
        style.peak = 0.4f;
        style.seed = seed;
        return phrase;
    }

    // The phrase as mono samples; its first entry is a silent lead-in (a note of no
    // length with a rest after it).
    inline std::vector<float> singKeyPhrase (const KeyPhrase& phrase, double sampleRate)
    {
        return pitchvoices::renderPhrase (phrase.notes, phrase.style, sampleRate).samples;
    }
}
