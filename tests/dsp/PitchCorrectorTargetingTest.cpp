/*
 * Pins down which note the pitch targeting aims at and how many cents of correction each grain
 * receives. The note set tests go through PitchCorrector::setParams; the others drive
 * PitchTargeting directly with exact frequencies, so no detector error enters the numbers. A
 * segment starts with a target() call whose flag is true, and later grains call advance() with the
 * previous hop and then target() with false. The held note, the smoothed correction and the voiced
 * time live in the targeting between those calls, which is why most rows build their own.
 */
#include "PitchCorrector.h"
#include "PitchTargeting.h"
#include "PitchTestVoices.h"
#include "Scales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    constexpr double sr = 48000.0;

    // An unknown label gives -1, which the note set reads as chromatic, so a renamed scale fails
    // through wrong notes and not through a bad index.
    int scaleIndex (const char* label)
    {
        for (int i = 0; i < numScales; ++i)
            if (std::strcmp (scaleTable[(size_t) i].label, label) == 0)
                return i;
        return -1;
    }

    // Pitches here are MIDI note numbers times 100: 6000 is C4, 6400 is E4, 6900 is A4.
    double hzAt (double midiCents) { return pitchvoices::hzFromCents (midiCents); }

    // Target note of one step: the correction at retune 0 and full amount lands on it.
    double targetOf (const GrainTarget& g) { return g.detectedCents + g.correctionCents; }

    // With a retune time of 5 ms or more a segment's first grain gets no correction yet. At 0 it
    // gets all of it, so a single target() call is enough to read the chosen note.
    PitchParams immediate()
    {
        PitchParams p;
        p.retuneMs = 0.0f;
        return p;
    }

    // The note set is built here from key, scale, flags and detunes, while target() takes the
    // record again for its per-grain settings. Tests therefore pass the same record to both.
    PitchTargeting targetingFor (const PitchParams& p)
    {
        PitchTargeting t;
        t.prepare();
        t.buildNoteSet (p.key, p.scale, p.noteOn, p.noteCents);
        return t;
    }
}

// The expected sets are cents above C, sorted, without duplicates and inside 0 ... 1200. For D
// major the steps start at 200 and the seventh, 200 + 1100 = 1300, wraps to 100 and comes first. A
// quarter tone takes the detune of the semitone above it: in Rast 350 uses note 4 (350 - 10 = 340)
// and 1050 uses note 11 (1050 + 7 = 1057). C at -10 wraps to 1190 and sorts last, and 100 + 50 and
// 200 - 50 both give 150, which is kept once.
TEST (PitchCorrectorNoteSet, IsBuiltFromKeyScaleAndNoteMap)
{
    struct Row
    {
        const char* name;
        int key;
        int scale;
        std::vector<int> onlyNotes; // custom map: the notes switched on (others off)
        std::vector<std::pair<int, float>> detune;
        std::vector<double> expected;
    };
    const std::vector<double> chromatic { 0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 };
    // clang-format off
    const Row rows[] {
        { "D major", 2, scaleIndex ("Major"), {}, {}, { 100, 200, 400, 600, 700, 900, 1100 } },
        { "A minor", 9, scaleIndex ("Minor (Natural)"), {}, {}, { 0, 200, 400, 500, 700, 900, 1100 } },
        { "Maqam Rast on C, E 10 cents flat, B 7 cents sharp", 0, scaleIndex ("Maqam Rast (quarter-tone)"), {},
          { { 4, -10.0f }, { 11, 7.0f } }, { 0, 200, 340, 500, 700, 900, 1057 } },
        { "Bayati on D: 150 above D (350) takes E's detune", 2, scaleIndex ("Maqam Bayati (quarter-tone)"), {},
          { { 4, 5.0f } }, { 0, 200, 355, 500, 700, 900, 1000 } },
        { "custom map with only A", 5, customScaleIndex, { 9 }, {}, { 900 } },
        { "custom map with every note off is chromatic", 0, customScaleIndex, { -1 }, {}, chromatic },
        { "C flattened below 0 wraps to the top of the octave", 0, scaleIndex ("Major Pentatonic"), {},
          { { 0, -10.0f } }, { 200, 400, 700, 900, 1190 } },
        { "two detuned neighbours on the same pitch merge", 0, 0, {}, { { 1, 50.0f }, { 2, -50.0f } },
          { 0, 150, 300, 400, 500, 600, 700, 800, 900, 1000, 1100 } },
        { "key outside 0 ... 11 is taken modulo 12", 14, scaleIndex ("Major"), {}, {}, { 100, 200, 400, 600, 700, 900, 1100 } },
        { "negative key counts down from B", -1, scaleIndex ("Major Pentatonic"), {}, {}, { 100, 300, 600, 800, 1100 } },
        { "scale outside the table is chromatic", 3, 26, {}, {}, chromatic },
        { "negative scale is chromatic", 3, -2, {}, {}, chromatic },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        PitchParams p;
        p.key = row.key;
        p.scale = row.scale;
        // An empty list leaves the default flags alone. The list { -1 } is not empty but matches
        // no note, so it switches all twelve off.
        if (! row.onlyNotes.empty())
            for (int n = 0; n < 12; ++n)
                p.noteOn[n] = std::find (row.onlyNotes.begin(), row.onlyNotes.end(), n) != row.onlyNotes.end();
        // Flags and detunes are indexed by semitone above C, not above the key: in the Bayati row
        // on D, note 4 is still E.
        for (const auto& [note, cents] : row.detune)
            p.noteCents[note] = cents;

        PitchCorrector corrector;
        corrector.prepare (sr);
        corrector.setParams (p, false);
        const auto& set = corrector.getTargeting().getNoteSet();
        // Fatal on purpose, since the loop below indexes the expected list by the size of the
        // actual set.
        ASSERT_EQ (set.size(), row.expected.size());
        for (size_t i = 0; i < set.size(); ++i)
            EXPECT_NEAR (set[i], row.expected[i], 1e-9) << "entry " << i;
    }
}

// With all flags off, seven notes can only come from the scale: a set that obeyed the flags would
// not hold the major scale's seven, and the chromatic fallback has twelve.
TEST (PitchCorrectorNoteSet, NoteMapIsIgnoredOutsideTheCustomScale)
{
    PitchParams p;
    p.scale = scaleIndex ("Major");
    for (bool& on : p.noteOn)
        on = false;
    auto t = targetingFor (p);
    EXPECT_EQ (t.getNoteSet().size(), 7u);
}

TEST (PitchCorrectorNoteSet, IsRebuiltOnlyWhenANoteSettingChanges)
{
    // A voiced tone gives the targeting a held note; a rebuild drops it, any other
    // setting leaves it alone.
    PitchCorrector corrector;
    corrector.prepare (sr);
    // The tone lasts 12000 samples, about six times the corrector's latency of 1969 at 48 kHz, so
    // grains have been targeted by its end. The fatal assertion leaves only this lambda; the test
    // itself carries on.
    auto holdANote = [&] {
        corrector.reset();
        for (float x : pitchvoices::harmonicTone (pitchvoices::ToneShape::glottalPulse, 220.0, sr, (int) (0.25 * sr)))
            corrector.processSample (x);
        ASSERT_TRUE (corrector.getTargeting().holdsNote());
    };

    const struct
    {
        const char* name;
        void (*change) (PitchParams&);
        // A detune of half a cent and a NaN both have to count as changes. A comparison by
        // distance, such as fabs (a - b) > limit, would be false for NaN and miss it.
        bool rebuilds;
    } rows[] {
        { "amount", [] (PitchParams& p) { p.amount = 0.5f; }, false },
        { "retune", [] (PitchParams& p) { p.retuneMs = 100.0f; }, false },
        { "transpose", [] (PitchParams& p) { p.transposeSemitones = 3.0f; }, false },
        { "reference", [] (PitchParams& p) { p.referenceHz = 442.0f; }, false },
        { "key", [] (PitchParams& p) { p.key = 3; }, true },
        { "scale", [] (PitchParams& p) { p.scale = 1; }, true },
        { "a note-on flag", [] (PitchParams& p) { p.noteOn[7] = false; }, true },
        { "a note detune", [] (PitchParams& p) { p.noteCents[3] = 0.5f; }, true },
        { "a NaN note detune", [] (PitchParams& p) { p.noteCents[3] = std::nanf (""); }, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Going back to the defaults first makes each row differ from them in one setting only. It
        // has to come before the note is held, because the forced rebuild would drop it.
        corrector.setParams (PitchParams {}, true);
        holdANote();
        PitchParams p;
        row.change (p);
        corrector.setParams (p, false);
        EXPECT_EQ (corrector.getTargeting().holdsNote(), ! row.rebuilds);
    }

    // The same record again is no change; force always rebuilds.
    corrector.setParams (PitchParams {}, true);
    // The forced call above dropped the note, so it has to be sung again before the unchanged
    // record can be shown to keep it.
    holdANote();
    corrector.setParams (PitchParams {}, false);
    EXPECT_TRUE (corrector.getTargeting().holdsNote());
    corrector.setParams (PitchParams {}, true);
    EXPECT_FALSE (corrector.getTargeting().holdsNote());
}

TEST (PitchCorrectorTargeting, StickinessHoldsTheNoteUntilTheVoiceIsClearlyCloserToAnother)
{
    // C major, held E4 (6400). A voice at 452 cents in the octave is 48 from F and 52
    // from E: with 10 cents of stickiness E holds while 52 <= 48 + 10, i.e. up to 455.
    const struct
    {
        float stickiness;
        double voice;
        double expected;
    } rows[] {
        // clang-format off
        { 10.0f, 6452.0, 6400.0 }, { 10.0f, 6454.9, 6400.0 }, { 10.0f, 6455.5, 6500.0 }, { 10.0f, 6470.0, 6500.0 },
        { 10.0f, 6345.0, 6400.0 }, // below E the nearest note is E anyway
        { 0.0f, 6449.0, 6400.0 },  { 0.0f, 6451.0, 6500.0 }, { 0.0f, 6452.0, 6500.0 },
        { 100.0f, 6490.0, 6400.0 },
    };
    // clang-format on

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("stickiness " + std::to_string (row.stickiness) + ", voice " + std::to_string (row.voice));
        PitchParams p = immediate();
        p.scale = scaleIndex ("Major");
        p.stickinessCents = row.stickiness;
        auto t = targetingFor (p);
        // This call starts a segment and makes E the held note; the next one continues the
        // segment, so stickiness applies. At 6455.5 E is 55.5 away and F 44.5, and 55.5 > 44.5 +
        // 10 moves to F. With a stickiness of 100, a voice at 6490 stays on E because 90 <= 10 +
        // 100.
        EXPECT_NEAR (targetOf (t.target (hzAt (6400.0), true, p, sr)), 6400.0, 1e-6);
        EXPECT_NEAR (targetOf (t.target (hzAt (row.voice), false, p, sr)), row.expected, 1e-6);
    }
}

// At a quick note change the corrector chooses the note from the voice's own cycle while
// the detected pitch still lags: the note (and the stickiness) follow the pitch given
// for it, the correction is still taken from the detected pitch, so the output lands
// on the chosen note exactly.
TEST (PitchCorrectorTargeting, TheNoteMayBeChosenFromAnotherPitchThanTheCorrection)
{
    // Stickiness stays at its default, and the rows hold only while that lies between 8 and 40
    // cents: at 6454 E is 54 away and F 46 and E must hold, at 6470 they are 70 and 30 and F must
    // win.
    PitchParams p = immediate();
    p.scale = scaleIndex ("Major");
    const struct
    {
        double detected, noteFrom, nearest, expected; // nearest: noteFor, which holds no note
    } rows[] {
        { 6440.0, 6470.0, 6500.0, 6500.0 }, // the voice is past the E/F boundary, the detector is not
        { 6440.0, 6454.0, 6500.0, 6400.0 }, // past it by less than the stickiness: E holds
        { 6470.0, 6430.0, 6400.0, 6400.0 }, // and back
        { 6440.0, 0.0, 6400.0, 6400.0 },    // none given: from the detected pitch
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("detected " + std::to_string (row.detected) + ", note from " + std::to_string (row.noteFrom));
        auto t = targetingFor (p);
        t.target (hzAt (6400.0), true, p, sr);
        // A frequency of 0 tells target() that no separate pitch is given for the choice of note.
        const double noteHz = row.noteFrom > 0.0 ? hzAt (row.noteFrom) : 0.0;
        // Asked between the two target() calls, noteFor must also leave the held note alone: in
        // the second row it answers F, yet the next call still stays on E.
        EXPECT_NEAR (t.noteFor (noteHz > 0.0 ? noteHz : hzAt (row.detected), p, sr), row.nearest, 1e-6);
        const GrainTarget g = t.target (hzAt (row.detected), false, p, sr, noteHz);
        EXPECT_NEAR (g.detectedCents, row.detected, 1e-9);
        EXPECT_NEAR (targetOf (g), row.expected, 1e-6);
    }
}

TEST (PitchCorrectorTargeting, ANewSegmentForgetsTheHeldNote)
{
    PitchParams p = immediate();
    p.scale = scaleIndex ("Major");
    p.stickinessCents = 100.0f;
    auto t = targetingFor (p);
    t.target (hzAt (6400.0), true, p, sr);
    // E is 80 cents away and F 20, and 80 <= 20 + 100 keeps E. The same voice with the new-segment
    // flag has no held note to favour and goes to F.
    EXPECT_NEAR (targetOf (t.target (hzAt (6480.0), false, p, sr)), 6400.0, 1e-6);
    EXPECT_NEAR (targetOf (t.target (hzAt (6480.0), true, p, sr)), 6500.0, 1e-6);
}

// With A as the only note, candidates lie 1200 cents apart and the choice flips halfway, at 6300
// and 7500. A voice at 6000 is 900 below the A of its own octave but only 300 above the one in the
// octave below, so a search within its own octave would answer 6900 instead of 5700.
TEST (PitchCorrectorTargeting, NearestNoteSearchesTheNeighbouringOctaves)
{
    PitchParams p = immediate();
    p.scale = customScaleIndex;
    for (int n = 0; n < 12; ++n)
        p.noteOn[n] = n == 9;
    auto t = targetingFor (p);
    const struct
    {
        double voice, expected;
    } rows[] { { 6000.0, 5700.0 }, { 6290.0, 5700.0 }, { 6310.0, 6900.0 }, { 6400.0, 6900.0 }, { 7450.0, 6900.0 }, { 7560.0, 8100.0 }, { 6905.0, 6900.0 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.voice);
        // nearestNote works in cents throughout and can be compared exactly; the target goes
        // through a frequency and back, which costs rounding.
        EXPECT_DOUBLE_EQ (t.nearestNote (row.voice), row.expected);
        // The targeting is shared by all rows, so each starts a new segment to keep the previous
        // row's held note out of the choice.
        EXPECT_NEAR (targetOf (t.target (hzAt (row.voice), true, p, sr)), row.expected, 1e-6);
    }
}

TEST (PitchCorrectorTargeting, RetuneZeroCorrectsTheFirstGrainAndSlowRetuneGlidesIn)
{
    const double voice = 5740.0; // 40 cents sharp of A3
    const double desired = -40.0;
    // 4.9 and 5.0 ms sit on either side of the limit that decides whether a segment starts fully
    // corrected or from zero.
    for (float retuneMs : { 0.0f, 4.9f, 5.0f, 15.0f, 200.0f })
    {
        SCOPED_TRACE (retuneMs);
        PitchParams p;
        p.retuneMs = retuneMs;
        auto t = targetingFor (p);
        const GrainTarget first = t.target (hzAt (voice), true, p, sr);
        const double tau = retuneMs * 0.001;
        EXPECT_NEAR (first.detectedCents, voice, 1e-9);
        EXPECT_NEAR (first.correctionCents, tau >= 0.005 ? 0.0 : desired, 1e-9);

        // Later steps move a share 1 - exp(-hop / (sr tau)) of the remaining distance,
        // the hop being the previous grain's synthesis hop.
        double expected = first.correctionCents;
        // Unequal hops show that the glide follows elapsed time and not the number of grains.
        for (double hop : { first.periodSamples, 300.0, 150.0 })
        {
            // The hop has to be handed over before target(), which uses it to move the smoothed
            // correction.
            t.advance (hop, sr);
            // At 15 ms a hop of 300 samples lasts 6.25 ms and covers 1 - exp (-0.417), about 34 %
            // of the remaining distance. The branch for tiny times avoids dividing by zero and
            // jumps the whole way.
            const double alpha = tau > 0.0001 ? 1.0 - std::exp (-(hop / sr) / tau) : 1.0;
            expected += (desired - expected) * alpha;
            EXPECT_NEAR (t.target (hzAt (voice), false, p, sr).correctionCents, expected, 1e-9);
        }
    }
}

TEST (PitchCorrectorTargeting, HumanizeSlowsTheRetuneToFourTimesAfter350Ms)
{
    PitchParams p;
    p.retuneMs = 20.0f;
    p.humanize = 1.0f;
    const double voice = 5730.0, desired = -30.0;
    // One period of the voice, about 214 samples or 4.5 ms.
    const double hop = sr / hzAt (voice);

    for (double voicedSeconds : { 0.0, 0.175, 0.35, 1.0 })
    {
        SCOPED_TRACE (voicedSeconds);
        auto t = targetingFor (p);
        t.target (hzAt (voice), true, p, sr);
        double sung = 0.0;
        // Stops before the hop that would pass voicedSeconds; the advance after the loop makes
        // that hop. In the 0.35 s row the ramp has therefore ended and the factor is exactly 4.
        while (sung + hop / sr <= voicedSeconds)
        {
            t.advance (hop, sr);
            t.target (hzAt (voice), false, p, sr);
            sung += hop / sr;
        }
        t.advance (hop, sr);
        // Read before the target() call below, which moves this value on.
        const double before = t.getSmoothedCorrection();
        // The factor climbs linearly from 1 to 4: after 0.175 s it is 1 + 3 * 0.5 = 2.5, which
        // stretches the 20 ms retune to 50 ms, and from 0.35 s on it stays at 80 ms. The time
        // comes from the targeting itself, so the check covers how it is used more than how it is
        // counted.
        const double factor = 1.0 + 3.0 * std::min (1.0, t.getVoicedTime() / 0.35);
        const double alpha = 1.0 - std::exp (-(hop / sr) / (0.020 * factor));
        EXPECT_NEAR (t.target (hzAt (voice), false, p, sr).correctionCents, before + (desired - before) * alpha, 1e-9);
        if (voicedSeconds >= 0.35)
        {
            EXPECT_DOUBLE_EQ (factor, 4.0);
        }
    }
}

// The note is chosen from the untransposed voice, then the correction is amount * (note - voice +
// 100 * transpose + fine). In the last row that is 6000 - 5990 - 300 - 10 = -300; at amount 0.5 a
// voice 20 cents sharp moves by -10.
TEST (PitchCorrectorTargeting, AmountScalesTheWholeCorrectionTransposeAndFineIncluded)
{
    const struct
    {
        float amount, transpose, fine;
        double voice, correction;
    } rows[] {
        { 0.5f, 12.0f, 0.0f, 6000.0, 600.0 }, // on a note: six semitones up
        { 1.0f, 12.0f, 0.0f, 6000.0, 1200.0 },
        { 0.0f, 12.0f, 0.0f, 6020.0, 0.0 },
        { 0.5f, 0.0f, 0.0f, 6020.0, -10.0 },
        { 1.0f, 0.0f, 25.0f, 6020.0, 5.0 },
        { 1.0f, -3.0f, -10.0f, 5990.0, -300.0 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE ("amount " + std::to_string (row.amount) + " transpose " + std::to_string (row.transpose));
        PitchParams p = immediate();
        p.amount = row.amount;
        p.transposeSemitones = row.transpose;
        p.fineCents = row.fine;
        auto t = targetingFor (p);
        const GrainTarget g = t.target (hzAt (row.voice), true, p, sr);
        EXPECT_NEAR (g.correctionCents, row.correction, 1e-6);
        EXPECT_NEAR (g.ratio, std::exp2 (row.correction / 1200.0), 1e-12);
    }
}

// Only the ratio is limited, to 0.5 ... 2; the correction in cents keeps its full value. A voice
// at 6030 sent an octave down needs -30 - 1200 = -1230 cents, a ratio of about 0.491, which is
// raised to 0.5. At -1170 the ratio is about 0.509 and passes unchanged.
TEST (PitchCorrectorTargeting, RatioIsClampedToOneOctaveEitherWay)
{
    const struct
    {
        float transpose;
        double voice, correction, ratio;
    } rows[] {
        { -12.0f, 6030.0, -1230.0, 0.5 }, // 30 cents sharp, an octave down
        { 12.0f, 5970.0, 1230.0, 2.0 },
        { -12.0f, 5970.0, -1170.0, std::exp2 (-1170.0 / 1200.0) },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.transpose);
        PitchParams p = immediate();
        p.transposeSemitones = row.transpose;
        auto t = targetingFor (p);
        const GrainTarget g = t.target (hzAt (row.voice), true, p, sr);
        EXPECT_NEAR (g.correctionCents, row.correction, 1e-6);
        EXPECT_NEAR (g.ratio, row.ratio, 1e-12);
    }
}

TEST (PitchCorrectorTargeting, DetectedFrequencyIsHeldInsideTheRange)
{
    // Below 0.8 x range low the frequency is raised to it, above 1.2 x range high it
    // is lowered; the analysis period and the detected pitch follow the limited value.
    const struct
    {
        float low, high;
        double f, expected;
    } rows[] {
        // clang-format off
        { 200.0f, 1000.0f, 100.0, 160.0 }, { 200.0f, 1000.0f, 170.0, 170.0 }, { 80.0f, 500.0f, 1000.0, 600.0 },
        { 80.0f, 500.0f, 590.0, 590.0 },   { 80.0f, 1000.0f, 64.0, 64.0 },
    };
    // clang-format on
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.f);
        PitchParams p;
        p.rangeLowHz = row.low;
        p.rangeHighHz = row.high;
        auto t = targetingFor (p);
        // For a range starting at 200 Hz the floor is 160 Hz, so 100 Hz is treated as 160 and its
        // period becomes 300 samples instead of 480. 170 Hz and 590 Hz lie outside their ranges
        // but within the margin and stay as they are, as does 64 Hz, exactly on its floor.
        const GrainTarget g = t.target (row.f, true, p, sr);
        EXPECT_NEAR (g.periodSamples, sr / row.expected, 1e-9);
        EXPECT_NEAR (g.detectedCents, pitchvoices::centsFromHz (row.expected), 1e-9);
    }
}

// 6900 stands for the reference frequency itself, so 432 Hz is exactly on A4 here. Against 440 Hz
// the same tone would read about 32 cents flat and be corrected upwards.
TEST (PitchCorrectorTargeting, PitchesFollowTheReferenceFrequency)
{
    PitchParams p = immediate();
    p.referenceHz = 432.0f;
    auto t = targetingFor (p);
    const GrainTarget g = t.target (432.0, true, p, sr);
    EXPECT_NEAR (g.detectedCents, 6900.0, 1e-9);
    EXPECT_NEAR (g.correctionCents, 0.0, 1e-9);
}
