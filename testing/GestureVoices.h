#pragma once

// Two-note gestures that our sung phrases never make: leaps of 3 ... 24 semitones up
// and down, sung legato (a jump within a sample, or a glide of 8 or 30 ms) or after a
// 40 ms gap, by a low voice (from A2, a man's formants) and a high one (from A3, a
// woman's, the top note at most 900 Hz), every note 20 ... 45 cents off with a little
// vibrato (8 cents: the note plus its vibrato stays within the default stickiness of
// the note it is sung on, so the note to land on is that one throughout). A yodel break, a comped take or a pitch-edited double jumps like this; and
// the measures that score a corrector on them: how many detector marks read a note an
// octave or more off its true pitch, how much of each note's output from 150 ms into
// the note lies within 5 cents of its note, and the half- and 1.5-pitch components of
// the output against the input's own.

#include "AlignedCorrection.h"
#include "OnsetVoices.h"
#include "PitchCorrector.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace gesturevoices
{
    using namespace pitchvoices;

    enum class Connection
    {
        jump,    // the second note starts a sample after the first ends
        glide8,  // an 8 ms raised-cosine glide into the second note
        glide30, // a 30 ms glide
        gap40    // the first note fades out over 40 ms, 40 ms of silence, a new attack
    };

    inline const char* connectionName (Connection c)
    {
        switch (c)
        {
            case Connection::jump: return "jump";
            case Connection::glide8: return "glide 8 ms";
            case Connection::glide30: return "glide 30 ms";
            case Connection::gap40:
            default: return "gap 40 ms";
        }
    }

    constexpr std::array<int, 7> leapSemitones { 3, 5, 7, 12, 14, 19, 24 };
    constexpr std::array<Connection, 4> connections { Connection::jump, Connection::glide8, Connection::glide30,
                                                      Connection::gap40 };
    constexpr std::array<Vowel, 4> gestureVowels { Vowel::a, Vowel::e, Vowel::i, Vowel::o };
    constexpr std::array<double, 3> gestureRates { 44100.0, 48000.0, 96000.0 };

    // The notes' lower end: A2 for the low voice, A3 for the high one; no note above this.
    constexpr double lowVoiceBase = 4500.0, highVoiceBase = 5700.0;
    constexpr double topNoteHz = 900.0;

    // One group of cases: a leap, its direction and how it is sung.
    struct GestureGroup
    {
        int semitones = 12;
        bool up = true;
        Connection connection = Connection::jump;

        std::string name() const
        {
            return std::string (up ? "up " : "down ") + std::to_string (semitones) + ", " + connectionName (connection);
        }
    };

    // Every group: each leap size up and down, in each of the four ways.
    inline std::vector<GestureGroup> gestureGroups()
    {
        std::vector<GestureGroup> groups;
        for (int semitones : leapSemitones)
            for (bool up : { true, false })
                for (Connection c : connections)
                    groups.push_back ({ semitones, up, c });
        return groups;
    }

    // One rendered case of a group.
    struct GestureCase
    {
        GestureGroup group;
        bool lowVoice = true;
        Vowel vowel = Vowel::a;
        double sampleRate = 44100.0;
    };

    struct GestureVoice
    {
        onsetvoices::OnsetVoice voice;
        // Sample spans over which each note holds its pitch (after a glide into it),
        // and each note's true centre pitch (Hz, detuning included).
        std::array<size_t, 2> steadyFrom {}, steadyUntil {};
        std::array<double, 2> noteHz {};
        std::array<size_t, 2> noteStart {}, noteEnd {};
    };

    // The cases of a group: both voices at every rate, the vowels taking turns so that
    // each of the four is sung in every group.
    inline std::vector<GestureCase> gestureCases (const GestureGroup& group)
    {
        std::vector<GestureCase> cases;
        int turn = group.semitones + (group.up ? 0 : 1) + (int) group.connection;
        for (bool low : { true, false })
            for (double sr : gestureRates)
                cases.push_back ({ group, low, gestureVowels[(size_t) (turn++ % 4)], sr });
        return cases;
    }

    inline std::string caseName (const GestureCase& c)
    {
        static const char* vowels[] { "a", "e", "i", "o", "u" };
        return c.group.name() + ", " + (c.lowVoice ? "low" : "high") + " /" + vowels[(int) c.vowel] + "/, "
             + std::to_string ((int) c.sampleRate) + " Hz";
    }

    // Plain: the same pulses without aspiration noise, so that the half- and 1.5-pitch
    // components measure what the corrector adds and not the noise between the harmonics,
    // which the resynthesis reshapes (-42 ... -54 dB against an input of -48 ... -60 on
    // high /a/ notes, where the plain voice reads -67 ... -71).
    inline GestureVoice renderGesture (const GestureCase& c, bool plain = false)
    {
        const auto& g = c.group;
        const double sr = c.sampleRate;
        const double base = c.lowVoice ? lowVoiceBase : highVoiceBase;
        std::mt19937 rng ((uint32_t) (1000 * g.semitones + 100 * (int) g.connection + 10 * (g.up ? 1 : 2) + (c.lowVoice ? 1 : 2)));
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        auto detuned = [&] (double cents) {
            const double off = (20.0 + 25.0 * unit (rng)) * (unit (rng) < 0.5 ? -1.0 : 1.0);
            // Sharp would pass the top: flat instead.
            return hzFromCents (cents + off) > topNoteHz ? cents - std::fabs (off) : cents + off;
        };
        const double lowNote = base, highNote = base + 100.0 * g.semitones;
        const double first = detuned (g.up ? lowNote : highNote), second = detuned (g.up ? highNote : lowNote);

        VoiceStyle style;
        style.vowel = c.vowel;
        style.speaker = c.lowVoice ? Speaker::man : Speaker::woman;
        style.vibratoDepthCents = 8.0;
        style.vibratoRateHz = 5.5;
        style.vibratoDelaySeconds = 0.15;
        style.breathNoise = plain ? 0.0 : 0.05;
        style.attackSeconds = 0.02;
        style.seed = (uint32_t) (g.semitones * 7 + (c.lowVoice ? 3 : 5));

        constexpr double leadSeconds = 0.15, firstSeconds = 0.5, secondSeconds = 0.6, tailSeconds = 0.15;
        SungNote lead;
        lead.cents = first;
        lead.seconds = 0.0;
        lead.restAfterSeconds = leadSeconds;
        SungNote a;
        a.cents = first;
        a.seconds = firstSeconds;
        SungNote b;
        b.cents = second;
        b.seconds = secondSeconds;
        b.restAfterSeconds = tailSeconds;
        double glide = 0.0;
        if (g.connection == Connection::glide8)
            glide = 0.008;
        else if (g.connection == Connection::glide30)
            glide = 0.030;
        else if (g.connection == Connection::gap40)
            a.restAfterSeconds = 0.040;
        b.glideSeconds = glide;

        GestureVoice out;
        out.voice.name = caseName (c);
        out.voice.voice = renderPhrase ({ lead, a, b }, style, sr);
        auto at = [sr] (double seconds) { return (size_t) std::llround (seconds * sr); };
        if (g.connection == Connection::jump)
        {
            // The jump counts as a change of 2 ms, so that no steady window of the
            // measures spans both notes.
            const size_t from = at (leadSeconds + firstSeconds);
            std::fill_n (out.voice.voice.gliding.begin() + (long) from, at (0.002), (uint8_t) 1);
        }
        onsetvoices::markBreath (out.voice, 0, 0, sr);
        onsetvoices::findOnsetsAndChanges (out.voice);

        out.noteStart = { at (leadSeconds), at (leadSeconds + firstSeconds + a.restAfterSeconds) };
        out.noteEnd = { at (leadSeconds + firstSeconds), out.noteStart[1] + at (secondSeconds) };
        out.noteHz = { hzFromCents (first), hzFromCents (second) };
        // Each note's target is the note it is sung on, from the note's start to the next
        // one's (through a gap, the second note's from the gap on).
        const double firstTarget = hzFromCents (g.up ? lowNote : highNote), secondTarget = hzFromCents (g.up ? highNote : lowNote);
        auto& target = out.voice.targetHz;
        target.assign (out.voice.voice.samples.size(), (float) firstTarget);
        std::fill (target.begin() + (long) out.noteEnd[0], target.end(), (float) secondTarget);
        // A note holds its pitch from the end of the glide (or attack) into it to the start
        // of its release; the analyses read about 20 ms either side of their time.
        const size_t settle = at (0.040), margin = at (0.030);
        out.steadyFrom = { out.noteStart[0] + settle, out.noteStart[1] + at (glide) + settle };
        out.steadyUntil = { out.noteEnd[0] - margin - (g.connection == Connection::gap40 ? at (0.040) : 0),
                            out.noteEnd[1] - margin - at (0.040) };
        return out;
    }

    // What a corrector makes of one case.
    struct GestureScore
    {
        std::array<long, 2> marks {}, octaveOff {}; // steady marks of each note, and those an octave or more off
        long frames = 0, within5 = 0;               // output readings from 150 ms into each note
        double subDb = -200.0, inputSubDb = -200.0; // worst half/1.5-pitch component, output and input
    };

    constexpr double accuracyFromSeconds = 0.150;
    constexpr double readingStepSeconds = 0.005;

    // Runs the corrector (the given settings) over the case and scores it against the
    // generator's truth.
    inline GestureScore scoreGesture (const GestureVoice& g, double sr, const PitchParams& params)
    {
        GestureScore s;
        const auto& v = g.voice;
        int64_t seen = 0;
        const auto y = testvoices::alignedCorrection (v.voice.samples, sr, params, 0, [&] (const PitchCorrector& c) {
            const auto& detector = c.getDetector();
            for (; seen < detector.getMarkCount(); ++seen)
            {
                const PitchMark m = detector.getMark (seen);
                for (size_t k = 0; k < 2; ++k)
                {
                    if (m.time < (int64_t) g.steadyFrom[k] || m.time >= (int64_t) g.steadyUntil[k])
                        continue;
                    ++s.marks[k];
                    const double trueHz = v.voice.f0Hz[(size_t) m.time];
                    const bool off = ! m.voiced || std::fabs (1200.0 * ((double) m.log2Hz - std::log2 (trueHz))) > 600.0;
                    s.octaveOff[k] += off && m.voiced ? 1 : 0;
                }
            }
        });
        const auto step = (size_t) std::lround (readingStepSeconds * sr);
        for (size_t k = 0; k < 2; ++k)
            for (size_t n = g.noteStart[k] + (size_t) std::lround (accuracyFromSeconds * sr); n < g.steadyUntil[k]; n += step)
            {
                ++s.frames;
                s.within5 += std::fabs (onsetvoices::centsOffNote (y, n, v.targetHz[n], sr)) <= 5.0 ? 1 : 0;
            }
        s.subDb = onsetvoices::worstSubharmonicDb (y, v, sr);
        s.inputSubDb = onsetvoices::worstSubharmonicDb (v.voice.samples, v, sr, false);
        return s;
    }

    // Whether the output's half- and 1.5-pitch components stay within 6 dB of the
    // input's own or under -60 dB against the fundamental (read on a plain render).
    inline bool subharmonicsHeld (const GestureScore& s) { return s.subDb <= std::max (s.inputSubDb + 6.0, -60.0); }

    // The settings of a run: retune time and scale (chromatic, or C major, in which every
    // note of these gestures lies).
    inline PitchParams gestureParams (float retuneMs, bool major)
    {
        PitchParams params;
        params.retuneMs = retuneMs;
        params.key = 0;
        params.scale = major ? 1 : 0;
        return params;
    }
}
