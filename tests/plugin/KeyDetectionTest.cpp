// Key, scale and note detection of the renderer on generated sung phrases whose
// key and notes are known.

#include "KeyPhrases.h"
#include "TestSignals.h"

#include "KeyFinder.h"
#include "PitchAnalysis.h"
#include "SungNotes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace
{
    constexpr double phraseRate = 44100.0;
    // With melodies 0 to 3 sung in 12 keys, major and minor, the key test covers 2 x 12 x 4 = 96
    // phrases, and the limits at its end are shares of that total.
    constexpr int melodiesPerKey = 4;

    // Sings the phrase as audio and tracks its pitch with the default settings. One rate serves
    // both steps: with two different ones the pitches and onset times would be scaled and no
    // longer match the phrase.
    PitchAnalysis analysePhrase (const keyphrases::KeyPhrase& phrase)
    {
        return analysePitch (keyphrases::singKeyPhrase (phrase, phraseRate), phraseRate, PitchParams {}, false);
    }

    // Gives each combination its own offset from the common test seed: A minor with melody 2 adds
    // 9 x 97 + 7 + 2 x 1009 = 2898. Within 12 keys and 4 melodies no two offsets coincide.
    uint32_t phraseSeed (int key, bool minor, int melody)
    {
        return testsignals::testSeed() + (uint32_t) (key * 97 + (minor ? 7 : 0) + melody * 1009);
    }

    // Scale 1 is major and 2 is minor. The remainder keeps the key within 0 to 11: for A minor (9)
    // this looks for (9 + 3) % 12 = 0, C major, and for C major (0) for (0 + 9) % 12 = 9, A minor.
    bool isRelative (const KeyCandidate& c, int key, bool minor)
    {
        // A minor and C major share their notes: the relative major is 3 semitones up.
        return minor ? (c.scale == 1 && c.key == (key + 3) % 12) : (c.scale == 2 && c.key == (key + 9) % 12);
    }
}

TEST (KeyDetection, NamesTheKeyOfSungPhrasesInAll24MajorAndMinorKeys)
{
    int total = 0, first = 0, firstTwo = 0, relative = 0, otherWrong = 0;
    int confusion[2][3] = {}; // [minor][right, relative, other]
    std::string misses;

    for (int minor = 0; minor < 2; ++minor)
        for (int key = 0; key < 12; ++key)
            for (int melody = 0; melody < melodiesPerKey; ++melody)
            {
                const auto phrase = keyphrases::makeKeyPhrase (key, minor == 1, melody, phraseSeed (key, minor == 1, melody));
                const auto estimate = estimateKey (findSungNotes (analysePhrase (phrase)), defaultKeyScales());
                // Ends the test if no key came out, because the first two entries of the ranking
                // are read below without a further check.
                ASSERT_TRUE (estimate.found());
                const int wantScale = minor == 1 ? 2 : 1;
                auto matches = [&] (const KeyCandidate& c) { return c.key == key && c.scale == wantScale; };

                ++total;
                const auto& best = estimate.ranked[0];
                if (matches (best))
                {
                    ++first;
                    ++confusion[minor][0];
                }
                else
                {
                    const bool rel = isRelative (best, key, minor == 1);
                    relative += rel ? 1 : 0;
                    otherWrong += rel ? 0 : 1;
                    ++confusion[minor][rel ? 1 : 2];
                    // A miss is noted rather than failed on the spot, since the test judges shares
                    // over all phrases. The line names the melody and what it was taken for.
                    misses += "  " + keyName (key, wantScale) + " (" + keyphrases::melodies()[(size_t) melody].name
                            + ") heard as " + describeKeyEstimate (estimate) + "\n";
                }
                // Also counts the phrases whose first answer was right, so this total is never
                // below the number of first places.
                if (matches (estimate.ranked[0]) || matches (estimate.ranked[1]))
                    ++firstTwo;
            }

    // Printed before the checks, so the table and the list of misses appear whether the limits
    // hold or not.
    std::printf ("key detection over %d phrases: first %d (%.1f %%), first two %d (%.1f %%)\n"
                 "               right  relative  other\n"
                 "  major keys   %5d  %8d  %5d\n"
                 "  minor keys   %5d  %8d  %5d\n%s",
                 total, first, 100.0 * first / total, firstTwo, 100.0 * firstTwo / total, confusion[0][0],
                 confusion[0][1], confusion[0][2], confusion[1][0], confusion[1][1], confusion[1][2], misses.c_str());

    // Rounded up to whole phrases: of 96, a share of 0.90 is 86.4 and asks for 87, and 0.98 is
    // 94.08 and asks for 95. One phrase may thus have its key outside the first two answers.
    EXPECT_GE (first, (int) std::ceil (0.90 * total));
    EXPECT_GE (firstTwo, (int) std::ceil (0.98 * total));
}

TEST (NoteDetection, FindsEverySungNoteOnceWithItsOnsetWithin20Ms)
{
    // Every melody in four keys, major and minor: vibrato, 20 to 45 c off-pitch
    // singing, legato glides and rests.
    int notesSung = 0, notesFound = 0;
    double worstOnsetMs = 0.0, onsetSumMs = 0.0;
    for (int minor = 0; minor < 2; ++minor)
        for (int key : { 0, 3, 7, 10 })
            for (int melody = 0; melody < melodiesPerKey; ++melody)
            {
                const auto phrase = keyphrases::makeKeyPhrase (key, minor == 1, melody, phraseSeed (key, minor == 1, melody));
                const auto notes = findSungNotes (analysePhrase (phrase));
                SCOPED_TRACE (keyName (key, minor == 1 ? 2 : 1) + ", " + keyphrases::melodies()[(size_t) melody].name);

                std::string listing = "sung:";
                // Times are cut to five characters, so 1.234567 reads 1.234. The listing goes into
                // the trace, where a failed check shows the sung and found notes side by side.
                for (size_t i = 0; i < phrase.midiNotes.size(); ++i)
                    listing += " " + midiNoteName (phrase.midiNotes[i]) + "@" + std::to_string (phrase.onsetSeconds[i]).substr (0, 5);
                listing += "\nfound:";
                for (const auto& n : notes)
                    listing += " " + midiNoteName (n.midiNote) + "@" + std::to_string (n.startSeconds).substr (0, 5);
                SCOPED_TRACE (listing);

                notesSung += (int) phrase.midiNotes.size();
                // The loop below pairs notes by position. A missed or split note would shift the
                // later pairs and could index past the shorter list, so unequal counts end the
                // test here.
                ASSERT_EQ (notes.size(), phrase.midiNotes.size());
                for (size_t i = 0; i < notes.size(); ++i)
                {
                    SCOPED_TRACE ("note " + std::to_string (i + 1));
                    EXPECT_EQ (notes[i].midiNote, phrase.midiNotes[i]);
                    const double errorMs = 1000.0 * std::fabs (notes[i].startSeconds - phrase.onsetSeconds[i]);
                    EXPECT_LE (errorMs, 20.0);
                    worstOnsetMs = std::max (worstOnsetMs, errorMs);
                    onsetSumMs += errorMs;
                    // Counts pairs, including those whose pitch or onset check failed, because
                    // EXPECT lets the loop go on. It is the divisor of the mean onset error.
                    ++notesFound;
                }
            }
    std::printf ("note detection: %d of %d notes found, onset error mean %.1f ms, worst %.1f ms\n", notesFound, notesSung,
                 onsetSumMs / std::max (1, notesFound), worstOnsetMs);
}

namespace
{
    // Notes of given pitch classes (midiCents within the octave of C4) and lengths.
    std::vector<FoundNote> notesOf (std::initializer_list<std::pair<double, double>> centsAndSeconds)
    {
        // The notes lie end to end from time 0 without rests, and each is voiced over its full
        // length.
        std::vector<FoundNote> notes;
        double t = 0.0;
        for (const auto& [cents, seconds] : centsAndSeconds)
        {
            FoundNote n;
            n.startSeconds = t;
            n.endSeconds = t + seconds;
            n.voicedSeconds = seconds;
            n.medianCents = 6000.0 + cents;
            // The nearest semitone, with halves rounded away from zero: 900 gives 6900 cents and
            // note 69, while 550 gives 65.5 and note 66. A quarter tone therefore survives only in
            // medianCents.
            n.midiNote = (int) std::lround (n.medianCents / 100.0);
            notes.push_back (n);
            t += seconds;
        }
        return notes;
    }
}

TEST (KeyDetection, ScoresNoteProfilesAndSaysWhenItCannotTell)
{
    constexpr int major = 1, minor = 2, rast = 20;
    struct Case
    {
        const char* what;
        std::vector<FoundNote> notes;
        // The candidates handed to estimateKey. An empty key list leaves the key open, as in the
        // first case, where A has to win without a hint.
        std::vector<int> scales, keys;
        int key, scale;           // the first answer; -1: any
        const char* textContains; // in the one-line description
    };
    // In the first two cases A sounds for 4 s, E for 1.5 s, C for 1 s and the others for 0.5 s
    // each. All seven notes belong to C major, while C minor lacks E, A and B, which settles the
    // fixed-key case. In the Rast case 550 and 50 lie 350 and 1050 cents above D, each 50 cents
    // below the step D major has there.
    const Case cases[] = {
        { "A minor: long A, C and E, the other notes short",
          notesOf ({ { 900, 2 }, { 0, 1 }, { 400, 1.5 }, { 200, 0.5 }, { 1100, 0.5 }, { 700, 0.5 }, { 500, 0.5 }, { 900, 2 } }),
          { major, minor },
          {},
          9,
          minor,
          "A minor, confidence" },
        { "the same notes in a fixed key of C: the scale is chosen",
          notesOf ({ { 900, 2 }, { 0, 1 }, { 400, 1.5 }, { 200, 0.5 }, { 1100, 0.5 }, { 700, 0.5 }, { 500, 0.5 }, { 900, 2 } }),
          { major, minor },
          { 0 },
          0,
          major,
          "C major" },
        { "one held note has many keys", notesOf ({ { 900, 3 } }), { major, minor }, {}, -1, -1, "" },
        { "D Maqam Rast: the quarter-tone steps decide against D major",
          notesOf ({ { 200, 1.5 }, { 400, 0.5 }, { 550, 1 }, { 700, 1 }, { 900, 1.5 }, { 1100, 0.5 }, { 50, 0.5 }, { 200, 1.5 } }),
          { major, minor, rast },
          {},
          2,
          rast,
          "D Maqam Rast (quarter-tone)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto estimate = estimateKey (c.notes, c.scales, c.keys);
        ASSERT_TRUE (estimate.found());
        const auto text = describeKeyEstimate (estimate);
        SCOPED_TRACE (text);
        if (c.key >= 0)
        {
            EXPECT_EQ (estimate.ranked[0].key, c.key);
            EXPECT_EQ (estimate.ranked[0].scale, c.scale);
            EXPECT_NE (text.find (c.textContains), std::string::npos);
        }
        else
        {
            // Said as a close call or a weak one, never as a plain answer.
            EXPECT_TRUE (estimate.isTie() || estimate.isLowConfidence());
            EXPECT_TRUE (text.find (" or ") != std::string::npos || text.find ("low confidence") != std::string::npos);
        }
        // A fixed key binds the runners-up as well as the first answer.
        if (! c.keys.empty())
        {
            for (const auto& candidate : estimate.ranked)
                EXPECT_EQ (candidate.key, c.keys.front());
        }
        // The confidences are shares of one whole over the entire ranking; the tolerance covers
        // the rounding of the sum.
        double total = 0.0;
        for (const auto& candidate : estimate.ranked)
            total += candidate.confidence;
        EXPECT_NEAR (total, 1.0, 1e-9);
    }

    // Without notes the estimate reports that nothing was found instead of ranking keys on no
    // evidence.
    EXPECT_FALSE (estimateKey ({}, { major, minor }).found());
    EXPECT_FALSE (estimateKey (notesOf ({ { 0, 1 } }), { 0, 25 }).found()); // no scale with a key
}
