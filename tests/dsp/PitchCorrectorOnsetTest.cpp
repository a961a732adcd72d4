#include "AlignedCorrection.h"
#include "OnsetVoices.h"
#include "PitchCorrector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace onsetvoices;

namespace
{
    // Chromatic, retune 0 ms; the output with the latency removed, so output[n]
    // belongs to input[n]. `leadIn` zeros go in first and are cut off again.
    std::vector<float> corrected (const std::vector<float>& input, double sr, float amount, size_t leadIn = 0)
    {
        return testvoices::alignedCorrection (input, sr, amount, leadIn);
    }

    double correlationWhileVoiced (const std::vector<float>& a, const std::vector<float>& b, const OnsetVoice& v)
    {
        double c = 0.0, ea = 0.0, eb = 0.0;
        for (size_t n = 0; n < a.size(); ++n)
        {
            if (v.voice.f0Hz[n] <= 0.0f)
                continue;
            c += (double) a[n] * b[n];
            ea += (double) a[n] * a[n];
            eb += (double) b[n] * b[n];
        }
        return c / std::sqrt (ea * eb + 1e-30);
    }

    struct HeldCase
    {
        double f0Hz;
        Onset onset;
        double sampleRate;
    };

    std::vector<HeldCase> heldCases()
    {
        std::vector<HeldCase> cases;
        for (double sr : { 44100.0, 48000.0, 96000.0 })
            for (double hz : { 81.0, 145.0, 258.0, 460.0, 646.0, 1000.0 })
                for (Onset o : { Onset::hard, Onset::breathy })
                    cases.push_back ({ hz, o, sr });
        return cases;
    }

    // Plain: without aspiration noise or breath.
    OnsetVoice heldVoice (const HeldCase& c, bool plain = false)
    {
        return heldNote (c.f0Hz, c.f0Hz > 500.0 ? Vowel::a : Vowel::o, c.onset, c.sampleRate, 0.2, plain);
    }
}

// The settle measure itself: a tone that sits 30 cents flat of its note and moves onto
// it 20 ms after its onset (phase-continuous, as where the corrected signal takes over
// from the dry input) settles no earlier than the move and within one period after it.
// A reading that looked two periods ahead credited the note up to 7.5 ms early.
TEST (PitchCorrectorOnset, SettleTimeIsNeverCreditedBeforeTheOutputReachesItsNote)
{
    const double sr = 48000.0;
    for (double note : { 82.41, 146.83, 466.16, 987.77 })
    {
        SCOPED_TRACE (std::to_string (note) + " Hz");
        const auto lead = (size_t) (0.1 * sr), length = (size_t) (0.5 * sr);
        const auto move = lead + (size_t) (0.020 * sr);
        OnsetVoice v;
        v.voice.samples.assign (lead + length, 0.0f);
        v.voice.f0Hz.assign (lead + length, 0.0f);
        v.voice.gliding.assign (lead + length, 0);
        double phase = 0.0;
        for (size_t n = lead; n < lead + length; ++n)
        {
            const double hz = n < move ? note * std::exp2 (-30.0 / 1200.0) : note;
            phase += hz / sr;
            phase -= std::floor (phase);
            double y = 0.0;
            for (int k = 1; k <= 30 && k * note < 0.45 * sr; ++k)
                y += std::sin (2.0 * pi * k * phase) / k;
            v.voice.samples[n] = (float) (0.1 * y);
            v.voice.f0Hz[n] = (float) hz;
        }
        const double ms = settleMs (v.voice.samples, v, lead, sr);
        EXPECT_GE (ms, 20.0);
        EXPECT_LE (ms, 20.0 + 1000.0 / note);
    }
}

// The period measure itself: the phrase as an ideal hard-tuned render would sing it
// (every note on its semitone, jumps without glide), scored against the natural
// phrase's truth, reads well inside 5 % at every onset and jump (up to 3.6 % at the
// onsets, where its own attack rises under breath, and 1.7 % at the jumps). Scored
// against the note at the start of each reading it read 16.5 ... 16.8 % at the jumps.
TEST (PitchCorrectorOnset, AnIdealRenderHasNoPeriodOffItsNoteAtJumps)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (double spokenHz : { 98.0, 210.0 })
        {
            const auto v = syllables (spokenHz, sr, 3);
            const auto ideal = syllables (spokenHz, sr, 3, true);
            ASSERT_EQ (ideal.voice.samples.size(), v.voice.samples.size());
            ASSERT_FALSE (v.changes.empty());
            std::vector<size_t> starts = v.onsets;
            starts.insert (starts.end(), v.changes.begin(), v.changes.end());
            for (size_t from : starts)
            {
                SCOPED_TRACE (v.name + " at " + std::to_string ((int) sr) + " Hz, from sample " + std::to_string (from));
                EXPECT_LE (worstPeriodPercent (ideal.voice.samples, v.voice.samples, v, from, sr), 4.0);
            }
        }
    }
}

// Through a note change the output's periods stay on the notes the voice passes, as
// an ideal hard-tuned render's do: speech-like syllables with jumps of 2 ... 4 semitones
// within 10 ms, and sung runs of 80 ... 120 ms notes with 15 ms glides. Where a change
// is faster than the analysis window the detector's marks turn unvoiced for up to 7 ms;
// ending the segment there laid old-note grains, the gliding dry voice and new-note
// grains one after the other (a period 24.5 % off in the 210 Hz syllables, 22.8 % in
// the 150 Hz run). And over a glide shorter than the analysis window the detected pitch
// lags the generator's f0 by 2 ... 4 ms: choosing the note from it moved the output to
// the next note that much after the voice crossed into it (5.4 % in the 150 Hz run,
// 6.1 ... 6.2 % in the 440 Hz run); the input's own cycle from each grain's pulse
// chooses it now (at most 2.9 % in the syllables, 4.6 % in the runs).
TEST (PitchCorrectorOnset, NoteChangesKeepEveryPeriodOnTheNotesTheVoicePasses)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& v : onsetPhrases (sr))
        {
            ASSERT_FALSE (v.changes.empty());
            const auto y = corrected (v.voice.samples, sr, 1.0f);
            std::vector<size_t> starts = v.onsets;
            starts.insert (starts.end(), v.changes.begin(), v.changes.end());
            for (size_t from : starts)
            {
                SCOPED_TRACE (v.name + " at " + std::to_string ((int) sr) + " Hz, from sample " + std::to_string (from));
                EXPECT_LE (worstPeriodPercent (y, v.voice.samples, v, from, sr), 5.0);
            }
        }
    }
}

// The output of a held note, scored on the generator's true f0 with each pitch reading
// standing for the middle of the span it reads: after a hard onset it is on its note
// within 8 ms (7.5 ms at 81 Hz, at most 6 ms above), after a breathy one (a 40 ms rise
// under breath) within 8.5 ms (8 ms at 460 Hz): the grains laid back from a segment's
// first one cover the periods the detector heard before it confirmed the voice. And no
// period the corrector has touched strays from the target period.
TEST (PitchCorrectorOnset, HeldNotesAreOnTheirNoteFromTheStartAtEveryRate)
{
    for (const auto& c : heldCases())
    {
        const auto v = heldVoice (c);
        SCOPED_TRACE (v.name + " at " + std::to_string ((int) c.sampleRate) + " Hz");
        const auto y = corrected (v.voice.samples, c.sampleRate, 1.0f);
        ASSERT_EQ (v.onsets.size(), 1u);
        const size_t onset = v.onsets.front();
        EXPECT_LE (settleMs (y, v, onset, c.sampleRate), c.onset == Onset::hard ? 8.0 : 8.5);
        EXPECT_LE (worstPeriodPercent (y, v.voice.samples, v, onset, c.sampleRate), 6.0);
    }
}

// Speech and fast runs: after every rest the output is on its note within 10 ms of the
// voice's start (10 ms at the low voice's third syllable, whose own input shows no clear
// period for its first 9 ms; at most 8 ms elsewhere).
TEST (PitchCorrectorOnset, SyllablesAndRunsAreOnTheirNoteWithinTenMillisecondsOfEachStart)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& v : onsetPhrases (sr))
        {
            const auto y = corrected (v.voice.samples, sr, 1.0f);
            for (size_t onset : v.onsets)
            {
                SCOPED_TRACE (v.name + " at " + std::to_string ((int) sr) + " Hz, onset at sample "
                              + std::to_string (onset));
                EXPECT_LE (settleMs (y, v, onset, sr), 10.0);
            }
        }
    }
}

// Breath before a breathy onset and the exhale after the note, wherever it lies more than
// 10 ms from the voice, comes out exactly as it went in: the voiced state ends with the
// voice (its ringing formants and the breath after it are not read as a pitch) and the
// corrected signal is faded out completely, not only exponentially.
TEST (PitchCorrectorOnset, BreathAwayFromTheVoiceIsLeftExactlyAsItWas)
{
    for (const auto& c : heldCases())
    {
        if (c.onset != Onset::breathy)
            continue;
        const auto v = heldVoice (c);
        SCOPED_TRACE (v.name + " at " + std::to_string ((int) c.sampleRate) + " Hz");
        const auto y = corrected (v.voice.samples, c.sampleRate, 1.0f);
        int altered = 0;
        const double worstDb = worstBreathChangeDb (y, v.voice.samples, v, c.sampleRate, &altered);
        EXPECT_EQ (altered, 0) << "worst change " << worstDb << " dB against the breath";
    }
}

// With correction at 0 % the grains rebuild the input itself, in phase, so a Dry/Wet
// blend neither thins nor cancels the voice.
TEST (PitchCorrectorOnset, AtZeroCorrectionTheOutputIsTheInputInPhase)
{
    for (const auto& c : heldCases())
    {
        const auto v = heldVoice (c);
        SCOPED_TRACE (v.name + " at " + std::to_string ((int) c.sampleRate) + " Hz");
        const auto y = corrected (v.voice.samples, c.sampleRate, 0.0f);
        EXPECT_GE (correlationWhileVoiced (y, v.voice.samples, v), 0.99);
    }
}

TEST (PitchCorrectorOnset, DryWetBlendsAtZeroCorrectionKeepThePhraseLevel)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& v : { syllables (210.0, sr, 4), fastRun (440.0, sr, 6), syllables (98.0, sr, 3) })
        {
            SCOPED_TRACE (v.name + " at " + std::to_string ((int) sr) + " Hz");
            const auto y = corrected (v.voice.samples, sr, 0.0f);
            const auto& x = v.voice.samples;
            for (double mix : { 0.25, 0.5, 0.75, 1.0 })
            {
                double ex = 0.0, eb = 0.0;
                for (size_t n = 0; n < x.size(); ++n)
                {
                    const double b = mix * y[n] + (1.0 - mix) * x[n];
                    ex += (double) x[n] * x[n];
                    eb += b * b;
                }
                EXPECT_NEAR (10.0 * std::log10 (eb / ex), 0.0, 0.5) << "Dry/Wet " << mix;
            }
        }
    }
}

// The same vocal after more or less silence: once trimmed, the renders agree, since
// analysis grid and synthesis clock restart at the voice's first sample.
TEST (PitchCorrectorOnset, RendersAfterDifferentLeadInSilencesAgree)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& v : { syllables (210.0, sr, 4), fastRun (150.0, sr, 5) })
        {
            const auto plain = corrected (v.voice.samples, sr, 1.0f);
            for (size_t lead : { 1, 17, 64, 111, 1000, 4097, 10000 })
            {
                SCOPED_TRACE (v.name + " at " + std::to_string ((int) sr) + " Hz, lead-in " + std::to_string (lead));
                const auto shifted = corrected (v.voice.samples, sr, 1.0f, lead);
                double e = 0.0;
                for (size_t n = 0; n < plain.size(); ++n)
                    e += ((double) shifted[n] - plain[n]) * ((double) shifted[n] - plain[n]);
                EXPECT_LT (10.0 * std::log10 (e / (double) plain.size() + 1e-30), -90.0);
            }
        }
    }
}

// As a note fades out, its last weak pulses are followed by formant ringing that repeats
// faster than the pulses; while the note still sounds the detector must not read that
// ringing as a pitch two octaves up (a vertical line in the pitch picture, and a target
// far above the note for its last milliseconds).
TEST (PitchCorrectorOnset, AFadingNoteNeverReadsFarAboveItsPitch)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (double hz : { 110.0, 215.0, 330.0 })
        {
            for (Vowel vowel : { Vowel::a, Vowel::o, Vowel::e })
            {
                SCOPED_TRACE (std::to_string ((int) hz) + " Hz, vowel " + std::to_string ((int) vowel) + " at "
                              + std::to_string ((int) sr) + " Hz");
                const auto v = heldNote (hz, vowel, Onset::hard, sr);
                PitchCorrector corrector;
                corrector.prepare (sr);
                int64_t seen = 0;
                double worstCents = 0.0;
                for (size_t i = 0; i < v.voice.samples.size(); ++i)
                {
                    corrector.processSample (v.voice.samples[i]);
                    const auto& detector = corrector.getDetector();
                    for (; seen < detector.getMarkCount(); ++seen)
                    {
                        const PitchMark m = detector.getMark (seen);
                        const bool noteSounds = m.time < (int64_t) v.voice.f0Hz.size() && v.voice.f0Hz[(size_t) m.time] > 0.0f;
                        if (m.voiced && noteSounds)
                            worstCents = std::max (worstCents, 1200.0 * ((double) m.log2Hz - std::log2 (hz)));
                    }
                }
                EXPECT_LT (worstCents, 600.0);
            }
        }
    }
}

// While the voice holds its pitch (steady for the 50 ms before, no glide) no analysis
// reads it an octave or more off: held notes 81 ... 1000 Hz with both attacks, the
// syllables and the runs, at every rate. At the end of a low syllable the last
// analyses read the first formant's ringing (534 Hz over an 88 Hz voice, 44.1 kHz)
// until a jump that far down in level counted as the ringing it is.
TEST (PitchCorrectorOnset, NoAnalysisOfAHeldPitchIsAnOctaveOff)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        std::vector<OnsetVoice> voices = onsetPhrases (sr);
        for (const auto& c : heldCases())
            if (c.sampleRate == sr)
                voices.push_back (heldVoice (c));
        for (const auto& v : voices)
        {
            SCOPED_TRACE (v.name + " at " + std::to_string ((int) sr) + " Hz");
            int64_t seen = 0;
            testvoices::alignedCorrection (v.voice.samples, sr, 1.0f, 0, [&] (const PitchCorrector& c) {
                const auto& detector = c.getDetector();
                for (; seen < detector.getMarkCount(); ++seen)
                {
                    const PitchMark m = detector.getMark (seen);
                    if (! m.voiced || ! heldSteadyUntil (v, m.time, sr))
                        continue;
                    const double cents = 1200.0 * ((double) m.log2Hz - std::log2 ((double) v.voice.f0Hz[(size_t) m.time]));
                    EXPECT_LT (std::fabs (cents), 600.0) << "mark at " << 1000.0 * (double) m.time / sr << " ms";
                }
            });
        }
    }
}

// After the voice has stopped, its formants ring on for a few milliseconds and the
// breath of the exhale rises; an analysis there may repeat at the ringing (281 Hz after
// an 81 Hz note) between unvoiced ones. The detector's answer in the 25 ms after the
// voice is never a pitch more than half an octave from the note's: such a flicker
// drove grains at 281 Hz for 2.5 ms after the 81 Hz breathy note at 44.1 and 96 kHz.
TEST (PitchCorrectorOnset, AfterTheVoiceStopsNoPitchFarFromItsNoteIsAnswered)
{
    for (const auto& c : heldCases())
    {
        const auto v = heldVoice (c);
        SCOPED_TRACE (v.name + " at " + std::to_string ((int) c.sampleRate) + " Hz");
        const auto& f0 = v.voice.f0Hz;
        size_t voiceEnd = 0;
        for (size_t n = 0; n < f0.size(); ++n)
            voiceEnd = f0[n] > 0.0f ? n + 1 : voiceEnd;
        const auto reach = (size_t) std::lround (0.025 * c.sampleRate);
        PitchCorrector corrector;
        corrector.prepare (c.sampleRate);
        // Processed far enough on that every mark up to the end of the span is final.
        const size_t until = std::min (v.voice.samples.size(), voiceEnd + reach + (size_t) corrector.getLatency());
        for (size_t i = 0; i < until; ++i)
            corrector.processSample (v.voice.samples[i]);
        for (size_t t = voiceEnd; t < voiceEnd + reach; ++t)
        {
            const PitchEstimate e = corrector.getDetector().pitchAt ((int64_t) t);
            const double cents = e.voiced ? std::fabs (1200.0 * std::log2 (e.frequencyHz / c.f0Hz)) : 0.0;
            EXPECT_LT (cents, 600.0) << "at " << 1000.0 * (double) (t - voiceEnd) / c.sampleRate
                                     << " ms after the voice";
        }
    }
}

// Where a segment's grains end (the end of a syllable) the corrected signal fades into
// the dry one instead of switching to it, which clicked; through a fast change the
// grains go on, and the band above 12 kHz around onsets and note changes gains at most
// 3 dB over the input's at every rate (it gained up to 4.3 dB at 96 kHz while the
// segments broke off in the middle of a change).
TEST (PitchCorrectorOnset, NoteChangesAddNoClicksAboveTwelveKilohertz)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (const auto& v : { fastRun (150.0, sr, 5), fastRun (440.0, sr, 6), syllables (98.0, sr, 3),
                               syllables (210.0, sr, 4), heldNote (1000.0, Vowel::a, Onset::hard, sr) })
        {
            SCOPED_TRACE (v.name + " at " + std::to_string ((int) sr) + " Hz");
            const auto y = corrected (v.voice.samples, sr, 1.0f);
            EXPECT_LE (worstHighBandRiseDb (y, v.voice.samples, v, sr), 3.0);
        }
    }
}

// Corrected by a fraction of a semitone, a held voice keeps its level: the grains'
// content is scaled for the narrower window of downward shifts.
TEST (PitchCorrectorOnset, CorrectedVoiceKeepsItsLevel)
{
    for (const auto& c : heldCases())
    {
        const auto v = heldVoice (c);
        SCOPED_TRACE (v.name + " at " + std::to_string ((int) c.sampleRate) + " Hz");
        const auto y = corrected (v.voice.samples, c.sampleRate, 1.0f);
        EXPECT_NEAR (voicedLevelDb (y, v.voice.samples, v, c.sampleRate), 0.0, 0.05);
    }
}

// Period doubling, at every pitch: on the held notes without aspiration noise (which
// fills the band between the harmonics in input and output alike, -24 ... -60 dB) the
// corrected output carries no half- or 1.5-pitch component above -55 dB (they read
// -63 ... -113 dB), hard or slow attack, at every rate.
TEST (PitchCorrectorOnset, PlainHeldNotesCarryNoPeriodDoubling)
{
    for (const auto& c : heldCases())
    {
        const auto v = heldVoice (c, true);
        SCOPED_TRACE (v.name + " at " + std::to_string ((int) c.sampleRate) + " Hz, no noise");
        EXPECT_LE (worstSubharmonicDb (corrected (v.voice.samples, c.sampleRate, 1.0f), v, c.sampleRate), -55.0);
    }
}

// A high voice whose period falls between two decimated lags shows a shallow dip at its
// period and a perfect one at twice the period; the full-rate comparison keeps the
// detector on the right octave. Notes 600 ... 1000 Hz in quarter tones with vibrato and
// a little breath, every vowel, at every rate: no mark an octave low while the note is
// steady; and on plain steady notes the corrected output carries no period doubling
// (half- and 1.5-pitch components at most -55 dB).
TEST (PitchCorrectorOnset, HighNotesAreNeverReadAnOctaveLow)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        for (double hz = 600.0; hz <= 1000.0; hz *= std::exp2 (0.5 / 12.0))
        {
            for (Vowel vowel : { Vowel::a, Vowel::e, Vowel::i, Vowel::o, Vowel::u })
            {
                SCOPED_TRACE (std::to_string ((int) hz) + " Hz, vowel " + std::to_string ((int) vowel) + " at "
                              + std::to_string ((int) sr) + " Hz");
                for (bool plain : { false, true })
                {
                    VoiceStyle style;
                    style.vowel = vowel;
                    style.vibratoDepthCents = plain ? 0.0 : 20.0;
                    style.vibratoDelaySeconds = 0.1;
                    style.breathNoise = plain ? 0.0 : 0.02;
                    SungNote lead;
                    lead.cents = centsFromHz (hz);
                    lead.seconds = 0.0;
                    lead.restAfterSeconds = 0.1;
                    SungNote note = lead;
                    note.seconds = 0.4;
                    note.restAfterSeconds = 0.1;
                    OnsetVoice v;
                    v.voice = renderPhrase ({ lead, note }, style, sr);

                    PitchCorrector corrector;
                    corrector.prepare (sr);
                    PitchParams params;
                    params.retuneMs = 0.0f;
                    corrector.setParams (params, false);
                    const auto latency = (size_t) corrector.getLatency();
                    std::vector<float> y (v.voice.samples.size(), 0.0f);
                    int64_t seen = 0;
                    int octaveLow = 0;
                    for (size_t i = 0; i < y.size() + latency; ++i)
                    {
                        const float out = corrector.processSample (i < y.size() ? v.voice.samples[i] : 0.0f);
                        if (i >= latency)
                            y[i - latency] = out;
                        const auto& detector = corrector.getDetector();
                        for (; seen < detector.getMarkCount(); ++seen)
                        {
                            const PitchMark m = detector.getMark (seen);
                            const bool steady = m.time > (int64_t) (0.16 * sr) && m.time < (int64_t) (0.45 * sr);
                            octaveLow += steady && m.voiced && m.log2Hz < std::log2 (hz) - 0.5 ? 1 : 0;
                        }
                    }
                    EXPECT_EQ (octaveLow, 0) << (plain ? "plain" : "vibrato and breath");
                    if (plain)
                    {
                        EXPECT_LE (worstSubharmonicDb (y, v, sr), -55.0);
                    }
                }
            }
        }
    }
}
