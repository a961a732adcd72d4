#include "PitchDetector.h"
#include "GestureVoices.h"
#include "OnsetVoices.h"
#include "PitchCorrector.h"
#include "PitchTestVoices.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

using namespace pitchvoices;

namespace
{
    const char* shapeName (ToneShape s)
    {
        switch (s)
        {
            case ToneShape::sine: return "sine";
            case ToneShape::sawtooth: return "sawtooth";
            case ToneShape::glottalPulse:
            default: return "glottal pulse /a/";
        }
    }

    // A detector alone over the input (and `trailingZeros` more samples), as the
    // corrector prepares it: sizes from the same configuration.
    PitchDetector runDetector (const std::vector<float>& input, double sampleRate, const PitchParams& params = {},
                               const DetectorConfig& config = {}, size_t trailingZeros = 0)
    {
        CorrectorConfig sizing;
        sizing.detector = config;
        PitchDetector detector;
        detector.prepare (computePitchSizes (sampleRate, sizing), sampleRate, config);
        for (float x : input)
            detector.pushSample (x, params);
        for (size_t i = 0; i < trailingZeros; ++i)
            detector.pushSample (0.0f, params);
        return detector;
    }

    struct MarkSummary
    {
        int marks = 0, voiced = 0;
        double worstCents = 0.0; // of the voiced marks against the expected frequency
    };

    // Marks from `skipSeconds` on, so the summary covers the steady part of a tone.
    MarkSummary summariseMarks (const PitchDetector& detector, double expectedHz, double sampleRate, double skipSeconds = 0.1)
    {
        MarkSummary s;
        for (int64_t i = 0; i < detector.getMarkCount(); ++i)
        {
            const PitchMark m = detector.getMark (i);
            if (m.time < (int64_t) (skipSeconds * sampleRate))
                continue;
            ++s.marks;
            if (m.voiced)
            {
                ++s.voiced;
                s.worstCents = std::max (s.worstCents, std::fabs (1200.0 * ((double) m.log2Hz - std::log2 (expectedHz))));
            }
        }
        return s;
    }

    std::vector<float> withNoise (std::vector<float> x, double snrDb, uint32_t seed)
    {
        const auto n = testsignals::noise ((int) x.size(), 1.0f, seed);
        double ps = 0.0, pn = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            ps += (double) x[i] * x[i];
            pn += (double) n[i] * n[i];
        }
        const double g = std::sqrt (ps / pn / std::pow (10.0, snrDb / 10.0));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] += (float) (g * n[i]);
        return x;
    }
}

TEST (PitchDetector, FindsHarmonicTonesFrom80To1000HzWithinTwoCents)
{
    const double sr = 44100.0;
    for (auto shape : { ToneShape::sine, ToneShape::sawtooth, ToneShape::glottalPulse })
    {
        for (double f : { 80.0, 100.0, 147.0, 220.0, 330.0, 500.0, 700.0, 1000.0 })
        {
            SCOPED_TRACE (std::string (shapeName (shape)) + " at " + std::to_string (f) + " Hz");
            const auto detector = runDetector (harmonicTone (shape, f, sr, (int) (0.4 * sr)), sr);
            const auto s = summariseMarks (detector, f, sr);
            ASSERT_GT (s.marks, 100);
            EXPECT_EQ (s.voiced, s.marks);
            EXPECT_LT (s.worstCents, 2.0);

            const PitchEstimate p = detector.pitchAt ((int64_t) (0.25 * sr));
            EXPECT_TRUE (p.voiced);
            EXPECT_NEAR (1200.0 * std::log2 (p.frequencyHz / f), 0.0, 2.0);
        }
    }
}

TEST (PitchDetector, FindsEveryVowelWithoutOctaveErrors)
{
    // Vowels whose first formant sits on the second or third harmonic make the half
    // period nearly as good a match as the period; the residual check must keep the
    // period (a 1200-cent error would show at once).
    const double sr = 48000.0;
    for (auto vowel : { Vowel::a, Vowel::e, Vowel::i, Vowel::o, Vowel::u })
    {
        for (double f : { 90.0, 150.0, 220.0, 330.0, 440.0, 660.0, 800.0 })
        {
            SCOPED_TRACE ("vowel " + std::to_string ((int) vowel) + " at " + std::to_string (f) + " Hz");
            VoiceStyle style;
            style.vowel = vowel;
            SungNote note;
            note.cents = centsFromHz (f);
            note.seconds = 0.4;
            const auto detector = runDetector (renderPhrase ({ note }, style, sr).samples, sr);
            const auto s = summariseMarks (detector, f, sr);
            EXPECT_EQ (s.voiced, s.marks);
            EXPECT_LT (s.worstCents, 2.0);
        }
    }
}

TEST (PitchDetector, WorksAtEverySampleRateFromNoDecimationToD17)
{
    for (double sr : { 16000.0, 22050.0, 44100.0, 88200.0, 96000.0, 192000.0 })
    {
        for (double f : { 82.0, 196.0, 523.0 })
        {
            SCOPED_TRACE (std::to_string (sr) + " Hz rate, tone " + std::to_string (f));
            const auto detector = runDetector (harmonicTone (ToneShape::glottalPulse, f, sr, (int) (0.3 * sr)), sr);
            const auto s = summariseMarks (detector, f, sr);
            ASSERT_GT (s.marks, 50);
            EXPECT_EQ (s.voiced, s.marks);
            EXPECT_LT (s.worstCents, 2.0);
        }
    }
}

TEST (PitchDetector, AnalysesBeginOnceAWholeFrameIsHeardThenFollowEveryHop)
{
    // The first analysis needs W + maxLag decimated samples, the newest of them formed
    // firHalf input samples after its centre; it runs at the next hop, and from then on
    // one mark follows every hop. pitchAt answers unvoiced until there are marks.
    for (double sr : { 16000.0, 44100.0, 96000.0 })
    {
        SCOPED_TRACE (sr);
        const PitchSizes sizes = computePitchSizes (sr);
        PitchDetector detector;
        detector.prepare (sizes, sr);
        const auto tone = harmonicTone (ToneShape::sine, 220.0, sr, (int) (0.3 * sr));
        std::vector<int64_t> markInputCounts;
        for (float x : tone)
        {
            detector.pushSample (x, PitchParams {});
            if (detector.getMarkCount() > (int64_t) markInputCounts.size())
                markInputCounts.push_back (detector.getInputCount());
            if (markInputCounts.empty())
            {
                ASSERT_FALSE (detector.pitchAt (detector.getInputCount() / 2).voiced);
            }
        }
        ASSERT_GT (markInputCounts.size(), 50u);
        const int64_t frameHeard = (int64_t) sizes.decimation * (sizes.window + sizes.maxLag - 1) + sizes.firHalf + 1;
        EXPECT_GE (markInputCounts[0], frameHeard);
        EXPECT_LT (markInputCounts[0], frameHeard + sizes.hop);
        for (size_t k = 1; k < markInputCounts.size(); ++k)
            ASSERT_EQ (markInputCounts[k] - markInputCounts[k - 1], sizes.hop) << "mark " << k;
    }
}

TEST (PitchDetector, MarkTimesStrictlyIncreaseAcrossVoicedAndUnvoicedFrames)
{
    // Voiced marks sit near the start of the frame, unvoiced ones at its centre, so a
    // voiced mark after an unvoiced one would go back in time without the raise.
    const double sr = 44100.0;
    std::vector<float> input;
    for (int burst = 0; burst < 6; ++burst)
    {
        const auto tone = harmonicTone (ToneShape::glottalPulse, 110.0 + 60.0 * burst, sr, (int) (0.05 * sr + 37 * burst));
        input.insert (input.end(), tone.begin(), tone.end());
        input.insert (input.end(), (size_t) (0.03 * sr), 0.0f);
    }
    const auto detector = runDetector (input, sr);
    ASSERT_GT (detector.getMarkCount(), 100);

    int voiced = 0, unvoiced = 0;
    for (int64_t i = 0; i < detector.getMarkCount(); ++i)
    {
        const PitchMark m = detector.getMark (i);
        (m.voiced ? voiced : unvoiced)++;
        if (i > 0)
        {
            EXPECT_GT (m.time, detector.getMark (i - 1).time) << "mark " << i;
        }
    }
    EXPECT_GT (voiced, 20);
    EXPECT_GT (unvoiced, 20);
}

TEST (PitchDetector, LevelGateDeclaresQuietFramesUnvoiced)
{
    const double sr = 44100.0;
    const struct
    {
        float gateDb;
        double rmsDb;
        bool voiced;
    } rows[] {
        { -80.0f, -70.0, true },  // default gate, quiet voice
        { -80.0f, -90.0, false }, // below the default gate
        { -30.0f, -40.0, false }, // a gate of -30 dB drops a quiet voice
        { -30.0f, -20.0, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("gate " + std::to_string (row.gateDb) + " dB, rms " + std::to_string (row.rmsDb) + " dB");
        const float amplitude = (float) (std::sqrt (2.0) * std::pow (10.0, row.rmsDb / 20.0));
        PitchParams params;
        params.gateDb = row.gateDb;
        const auto detector = runDetector (testsignals::sine (220.0, sr, (int) (0.3 * sr), amplitude), sr, params);
        const auto s = summariseMarks (detector, 220.0, sr);
        ASSERT_GT (s.marks, 50);
        EXPECT_EQ (s.voiced, row.voiced ? s.marks : 0);
    }
}

TEST (PitchDetector, SensitivitySetsHowNoisyAVoiceMayBe)
{
    // White noise 5 dB above a voice fills the difference dips to roughly 0.1 ... 0.3:
    // deeper than the threshold of 0.40 at full sensitivity (and 0.32 by default),
    // shallower than the 0.08 at sensitivity 0.
    const double sr = 44100.0;
    for (double f : { 110.0, 220.0, 440.0 })
    {
        const auto breathy = withNoise (harmonicTone (ToneShape::glottalPulse, f, sr, (int) (0.4 * sr)), -5.0, testsignals::testSeed());
        const struct
        {
            float sensitivity;
            bool voiced;
        } rows[] { { 0.0f, false }, { 0.75f, true }, { 1.0f, true } };

        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::to_string (f) + " Hz at sensitivity " + std::to_string (row.sensitivity));
            PitchParams params;
            params.sensitivity = row.sensitivity;
            const auto s = summariseMarks (runDetector (breathy, sr, params), f, sr);
            if (row.voiced)
                EXPECT_GE (s.voiced, s.marks * 95 / 100);
            else
                EXPECT_EQ (s.voiced, 0);
        }
    }
}

TEST (PitchDetector, NoiseIsNeverVoiced)
{
    const double sr = 44100.0;
    PitchParams params;
    params.sensitivity = 1.0f;
    const auto detector = runDetector (testsignals::noise ((int) sr, 0.5f, testsignals::testSeed()), sr, params);
    const auto s = summariseMarks (detector, 100.0, sr);
    ASSERT_GT (s.marks, 300);
    EXPECT_EQ (s.voiced, 0);
}

TEST (PitchDetector, RangeLowExcludesLongerPeriods)
{
    // rangeLow 300 Hz limits the lags to Fd / 300 = 37, so a 150 Hz voice (lag 73.5)
    // is never reported at its own period.
    const double sr = 44100.0;
    PitchParams params;
    params.rangeLowHz = 300.0f;
    params.rangeHighHz = 1000.0f;
    const auto detector = runDetector (harmonicTone (ToneShape::glottalPulse, 150.0, sr, (int) (0.4 * sr)), sr, params);
    for (int64_t i = 0; i < detector.getMarkCount(); ++i)
    {
        const PitchMark m = detector.getMark (i);
        if (m.voiced)
        {
            EXPECT_GT (std::exp2 ((double) m.log2Hz), 280.0) << "mark " << i;
        }
    }

    // The same voice is found with the default range.
    const auto s = summariseMarks (runDetector (harmonicTone (ToneShape::glottalPulse, 150.0, sr, (int) (0.4 * sr)), sr), 150.0, sr);
    EXPECT_EQ (s.voiced, s.marks);
}

TEST (PitchDetector, RangeHighExcludesShorterPeriods)
{
    const double sr = 44100.0;
    const auto tone = harmonicTone (ToneShape::glottalPulse, 700.0, sr, (int) (0.4 * sr));

    // The tone is found at its pitch while the range admits it, so the check below
    // has something to exclude.
    const auto admitted = summariseMarks (runDetector (tone, sr), 700.0, sr);
    ASSERT_GT (admitted.voiced, admitted.marks / 2);
    ASSERT_LT (admitted.worstCents, 10.0);

    PitchParams params;
    params.rangeHighHz = 400.0f;
    const auto detector = runDetector (tone, sr, params);
    ASSERT_GT (detector.getMarkCount(), 0);
    for (int64_t i = 0; i < detector.getMarkCount(); ++i)
    {
        const PitchMark m = detector.getMark (i);
        if (m.voiced)
        {
            EXPECT_LT (std::exp2 ((double) m.log2Hz), 420.0) << "mark " << i;
        }
    }
}

TEST (PitchDetector, PitchAtIsUnvoicedBeforeAndAfterAVoicedStretch)
{
    const double sr = 44100.0;
    std::vector<float> input ((size_t) (0.2 * sr), 0.0f);
    const auto tone = harmonicTone (ToneShape::glottalPulse, 196.0, sr, (int) (0.3 * sr));
    input.insert (input.end(), tone.begin(), tone.end());
    input.insert (input.end(), (size_t) (0.2 * sr), 0.0f);
    const auto detector = runDetector (input, sr);

    EXPECT_FALSE (detector.pitchAt ((int64_t) (0.1 * sr)).voiced);
    const PitchEstimate middle = detector.pitchAt ((int64_t) (0.35 * sr));
    EXPECT_TRUE (middle.voiced);
    EXPECT_NEAR (1200.0 * std::log2 (middle.frequencyHz / 196.0), 0.0, 2.0);
    EXPECT_FALSE (detector.pitchAt ((int64_t) (0.62 * sr)).voiced);
}

TEST (PitchDetector, ResetForgetsEverythingItHeard)
{
    // After a reset the detector answers as a new one: no marks, no input, and on the
    // next sound the same marks as a detector that never heard the first.
    const double sr = 48000.0;
    const auto first = harmonicTone (ToneShape::glottalPulse, 330.0, sr, (int) (0.2 * sr));
    const auto second = harmonicTone (ToneShape::sawtooth, 147.0, sr, (int) (0.3 * sr));
    PitchDetector detector = runDetector (first, sr);
    ASSERT_GT (detector.getMarkCount(), 0);

    detector.reset();
    EXPECT_EQ (detector.getMarkCount(), 0);
    EXPECT_EQ (detector.getInputCount(), 0);
    EXPECT_FALSE (detector.pitchAt (1000).voiced);

    for (float x : second)
        detector.pushSample (x, PitchParams {});
    const PitchDetector fresh = runDetector (second, sr);
    ASSERT_EQ (detector.getMarkCount(), fresh.getMarkCount());
    for (int64_t k = 0; k < fresh.getMarkCount(); ++k)
    {
        const PitchMark a = detector.getMark (k), b = fresh.getMark (k);
        ASSERT_EQ (a.time, b.time) << "mark " << k;
        ASSERT_EQ (a.voiced, b.voiced) << "mark " << k;
        ASSERT_EQ (a.log2Hz, b.log2Hz) << "mark " << k;
    }
}

// ---- Every rule earns its place --------------------------------------------------------
//
// For each rule of the detector's decision, a case in which the detector goes wrong
// without it: the fault counted with the rule stays within what the case allows, and
// with the rule switched off (DetectorConfig::without) it exceeds that. A rule whose
// case stops failing without it no longer earns its place on that case.
namespace
{
    using namespace onsetvoices;

    const double rulesRates[] { 44100.0, 48000.0, 96000.0 };

    size_t voiceEndOf (const OnsetVoice& v)
    {
        size_t end = 0;
        for (size_t n = 0; n < v.voice.f0Hz.size(); ++n)
            end = v.voice.f0Hz[n] > 0.0f ? n + 1 : end;
        return end;
    }

    double centsBetween (double hz, double reference) { return std::fabs (1200.0 * std::log2 (hz / reference)); }

    // A tone below the default gate (-90 dB RMS): voiced marks.
    long quietToneVoiced (const DetectorConfig& config)
    {
        const double sr = 44100.0;
        const auto amplitude = (float) (std::sqrt (2.0) * std::pow (10.0, -90.0 / 20.0));
        return summariseMarks (runDetector (testsignals::sine (220.0, sr, (int) (0.3 * sr), amplitude), sr, {}, config),
                               220.0, sr)
            .voiced;
    }

    // Notes that stop at once (355 and 870 Hz, hard onsets, every rate): those still
    // answered voiced 2 ms or more after the voice.
    long notesVoicedAfterTheirEnd (const DetectorConfig& config)
    {
        long late = 0;
        for (double sr : rulesRates)
            for (double hz : { 355.0, 870.0 })
            {
                const auto v = heldNote (hz, hz > 500.0 ? Vowel::a : Vowel::o, Onset::hard, sr);
                const auto detector = runDetector (v.voice.samples, sr, {}, config);
                const size_t end = voiceEndOf (v);
                bool voiced = false;
                for (size_t t = end + (size_t) (0.002 * sr); t < end + (size_t) (0.05 * sr); ++t)
                    voiced = voiced || detector.pitchAt ((int64_t) t).voiced;
                late += voiced ? 1 : 0;
            }
        return late;
    }

    // Held notes 81 ... 1000 Hz, hard and breathy, every rate, processed as far as the
    // corrector has heard 25 ms after the voice: answers in those 25 ms more than half an
    // octave from the note (its formants ringing on, read as a pitch).
    long ringingAnsweredAfterTheVoice (const DetectorConfig& config)
    {
        long faults = 0;
        for (double sr : rulesRates)
            for (double hz : { 81.0, 145.0, 258.0, 460.0, 646.0, 1000.0 })
                for (Onset onset : { Onset::hard, Onset::breathy })
                {
                    const auto v = heldNote (hz, hz > 500.0 ? Vowel::a : Vowel::o, onset, sr);
                    const size_t end = voiceEndOf (v), reach = (size_t) std::lround (0.025 * sr);
                    CorrectorConfig sizing;
                    sizing.detector = config;
                    const size_t heard = std::min (v.voice.samples.size(),
                                                   end + reach + (size_t) computePitchSizes (sr, sizing).latency);
                    const std::vector<float> x (v.voice.samples.begin(), v.voice.samples.begin() + (long) heard);
                    const auto detector = runDetector (x, sr, {}, config);
                    for (size_t t = end; t < end + reach; ++t)
                    {
                        const PitchEstimate e = detector.pitchAt ((int64_t) t);
                        faults += e.voiced && centsBetween (e.frequencyHz, hz) > 600.0 ? 1 : 0;
                    }
                }
        return faults;
    }

    // Answers every 16 samples while the voice holds its pitch (steady for 50 ms): those
    // unvoiced, and those more than a semitone off.
    struct SteadyAnswers
    {
        long dropouts = 0, offNote = 0;
    };

    SteadyAnswers steadyAnswers (const OnsetVoice& v, double sr, const DetectorConfig& config)
    {
        const auto detector = runDetector (v.voice.samples, sr, {}, config);
        SteadyAnswers s;
        for (size_t t = 0; t < v.voice.samples.size(); t += 16)
        {
            if (! heldSteadyUntil (v, (int64_t) t, sr))
                continue;
            const PitchEstimate e = detector.pitchAt ((int64_t) t);
            s.dropouts += e.voiced ? 0 : 1;
            s.offNote += e.voiced && centsBetween (e.frequencyHz, v.voice.f0Hz[t]) > 100.0 ? 1 : 0;
        }
        return s;
    }

    // Held 112 Hz notes, hard and breathy, at 44.1 and 48 kHz: unvoiced answers while
    // the voice holds.
    long heldNoteDropouts (const DetectorConfig& config)
    {
        long dropouts = 0;
        for (double sr : { 44100.0, 48000.0 })
            for (Onset onset : { Onset::hard, Onset::breathy })
                dropouts += steadyAnswers (heldNote (112.0, Vowel::o, onset, sr), sr, config).dropouts;
        return dropouts;
    }

    // High notes (600 ... 1000 Hz in quarter tones, every vowel, every rate): marks an
    // octave low or more while the note is steady.
    long highNotesOctaveLow (const DetectorConfig& config)
    {
        long low = 0;
        for (double sr : rulesRates)
            for (double hz = 600.0; hz <= 1000.0; hz *= std::exp2 (0.5 / 12.0))
                for (Vowel vowel : { Vowel::a, Vowel::e, Vowel::i, Vowel::o, Vowel::u })
                {
                    VoiceStyle style;
                    style.vowel = vowel;
                    style.vibratoDepthCents = 20.0;
                    style.vibratoDelaySeconds = 0.1;
                    style.breathNoise = 0.02;
                    SungNote lead;
                    lead.cents = centsFromHz (hz);
                    lead.seconds = 0.0;
                    lead.restAfterSeconds = 0.1;
                    SungNote note = lead;
                    note.seconds = 0.4;
                    const auto detector = runDetector (renderPhrase ({ lead, note }, style, sr).samples, sr, {}, config);
                    for (int64_t k = 0; k < detector.getMarkCount(); ++k)
                    {
                        const PitchMark m = detector.getMark (k);
                        const bool steady = m.time > (int64_t) (0.16 * sr) && m.time < (int64_t) (0.45 * sr);
                        low += steady && m.voiced && m.log2Hz < std::log2 (hz) - 0.5 ? 1 : 0;
                    }
                }
        return low;
    }

    // Fading notes (110, 215, 330 Hz; /a/, /o/, /e/; every rate): marks more than half an
    // octave above the note while it sounds (its second harmonic taken for the period).
    long fadingNotesReadHigh (const DetectorConfig& config)
    {
        long high = 0;
        for (double sr : rulesRates)
            for (double hz : { 110.0, 215.0, 330.0 })
                for (Vowel vowel : { Vowel::a, Vowel::o, Vowel::e })
                {
                    const auto v = heldNote (hz, vowel, Onset::hard, sr);
                    const auto detector = runDetector (v.voice.samples, sr, {}, config);
                    for (int64_t k = 0; k < detector.getMarkCount(); ++k)
                    {
                        const PitchMark m = detector.getMark (k);
                        const bool sounds = m.time < (int64_t) v.voice.f0Hz.size() && v.voice.f0Hz[(size_t) m.time] > 0.0f;
                        high += m.voiced && sounds && (double) m.log2Hz > std::log2 (hz) + 0.5 ? 1 : 0;
                    }
                }
        return high;
    }

    // A 220 Hz tone whose third harmonic comes to dominate (the others fade to 5 %, as
    // where a formant sits on it): marks an octave or more off its pitch.
    long dominantThirdOctaveOff (const DetectorConfig& config)
    {
        const double sr = 44100.0, f = 220.0, pi = 3.141592653589793;
        std::vector<float> x ((size_t) (0.8 * sr));
        for (size_t n = 0; n < x.size(); ++n)
        {
            const double t = (double) n / sr, w = 2.0 * pi * f * t;
            const double others = t < 0.2 ? 1.0 : t > 0.6 ? 0.05
                                                          : 1.0 - 0.95 * (t - 0.2) / 0.4;
            x[n] = (float) (0.2 * (others * (std::sin (w) + 0.5 * std::sin (2 * w) + 0.3 * std::sin (4 * w) + 0.2 * std::sin (5 * w)) + std::sin (3 * w) + 0.4 * std::sin (6 * w)));
        }
        const auto detector = runDetector (x, sr, {}, config);
        long off = 0;
        for (int64_t k = 0; k < detector.getMarkCount(); ++k)
        {
            const PitchMark m = detector.getMark (k);
            off += m.voiced && centsBetween (std::exp2 ((double) m.log2Hz), f) > 600.0 ? 1 : 0;
        }
        return off;
    }

    // Leaps up and down (3, 12 and 24 semitones, straight on, glided 8 ms or after a gap;
    // both voices at every rate): marks an octave or more off a note while it holds.
    long leapsOctaveOff (const DetectorConfig& config)
    {
        using namespace gesturevoices;
        long off = 0;
        for (const GestureGroup group : { GestureGroup { 3, true, Connection::jump }, GestureGroup { 12, true, Connection::glide8 },
                                          GestureGroup { 24, true, Connection::glide8 }, GestureGroup { 12, false, Connection::gap40 } })
            for (const auto& c : gestureCases (group))
            {
                const auto g = renderGesture (c);
                const auto detector = runDetector (g.voice.voice.samples, c.sampleRate, {}, config);
                for (int64_t k = 0; k < detector.getMarkCount(); ++k)
                {
                    const PitchMark m = detector.getMark (k);
                    for (size_t n = 0; n < 2; ++n)
                        if (m.voiced && m.time >= (int64_t) g.steadyFrom[n] && m.time < (int64_t) g.steadyUntil[n])
                            off += centsBetween (std::exp2 ((double) m.log2Hz), g.voice.voice.f0Hz[(size_t) m.time]) > 600.0 ? 1 : 0;
                }
            }
        return off;
    }

    // Syllables around 98 Hz with jumps of 2 ... 4 semitones, at 44.1 and 48 kHz: answers
    // more than a semitone off while the voice holds.
    long syllablesOffNote (const DetectorConfig& config)
    {
        long off = 0;
        for (double sr : { 44100.0, 48000.0 })
            off += steadyAnswers (syllables (98.0, sr, 3), sr, config).offNote;
        return off;
    }

    // The syllables and runs of the onset phrases, every rate: answers unvoiced where the
    // voice sounds, within syllables and across their jumps.
    long phrasesDropouts (const DetectorConfig& config)
    {
        long dropouts = 0;
        for (double sr : rulesRates)
            for (const auto& v : onsetPhrases (sr))
            {
                const auto detector = runDetector (v.voice.samples, sr, {}, config);
                const auto& f0 = v.voice.f0Hz;
                size_t voicedRun = 0;
                for (size_t t = 0; t < f0.size(); ++t)
                {
                    voicedRun = f0[t] > 0.0f ? voicedRun + 1 : 0;
                    // 30 ms into the sound, and 30 ms before its end.
                    const auto margin = (size_t) (0.03 * sr);
                    if (t % 16 != 0 || voicedRun < margin || t + margin >= f0.size() || f0[t + margin] == 0.0f)
                        continue;
                    dropouts += detector.pitchAt ((int64_t) t).voiced ? 0 : 1;
                }
            }
        return dropouts;
    }

    // A breathy 355 Hz note at 48 kHz: answers voiced where the voice is silent.
    long breathAnsweredVoiced (const DetectorConfig& config)
    {
        const double sr = 48000.0;
        const auto v = heldNote (355.0, Vowel::o, Onset::breathy, sr);
        const auto detector = runDetector (v.voice.samples, sr, {}, config);
        long voiced = 0;
        for (size_t t = 0; t < v.voice.samples.size(); t += 16)
            voiced += v.voice.f0Hz[t] == 0.0f && detector.pitchAt ((int64_t) t).voiced ? 1 : 0;
        return voiced;
    }

    // A 220 Hz tone hovering at the gate (-40 dB), its level swinging by 30 % every two
    // analyses, so that its analyses are voiced and unvoiced by turns: the answers at its
    // marks' times, and how often the answer changes between voiced and unvoiced.
    struct EdgeAnswers
    {
        long unvoiced = 0, changes = 0;
    };

    EdgeAnswers toneAtTheGate (const DetectorConfig& config)
    {
        const double sr = 44100.0, pi = 3.141592653589793;
        const int hop = computePitchSizes (sr).hop;
        const double level = std::sqrt (2.0) * std::pow (10.0, -40.0 / 20.0);
        std::vector<float> x ((size_t) (0.5 * sr));
        for (size_t n = 0; n < x.size(); ++n)
            x[n] = (float) (level * (1.0 + 0.3 * std::sin (2.0 * pi * (double) n / (2.0 * hop)))
                            * std::sin (2.0 * pi * 220.0 * (double) n / sr));
        PitchParams params;
        params.gateDb = -40.0f;
        const auto detector = runDetector (x, sr, params, config);
        EdgeAnswers a;
        bool previous = false;
        for (int64_t k = 20; k < detector.getMarkCount() - 8; ++k)
        {
            const bool voiced = detector.pitchAt (detector.getMark (k).time).voiced;
            a.unvoiced += voiced ? 0 : 1;
            a.changes += k > 20 && voiced != previous ? 1 : 0;
            previous = voiced;
        }
        return a;
    }

    // The corrector (chromatic, retune 0) with the detector's configuration, its output
    // aligned with the input.
    std::vector<float> correctedWith (const DetectorConfig& detectorConfig, const std::vector<float>& input, double sr)
    {
        CorrectorConfig config;
        config.detector = detectorConfig;
        PitchCorrector corrector (config);
        corrector.prepare (sr);
        PitchParams params;
        params.retuneMs = 0.0f;
        corrector.setParams (params, false);
        const auto latency = (size_t) corrector.getLatency();
        std::vector<float> out (input.size() + latency);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = corrector.processSample (i < input.size() ? input[i] : 0.0f);
        return { out.begin() + (long) latency, out.end() };
    }

    // The syllables and runs corrected, every rate: onsets and note changes after which a
    // period of the output lies more than 5 % off the notes the voice passes.
    long periodsOffAtChanges (const DetectorConfig& config)
    {
        long off = 0;
        for (double sr : rulesRates)
            for (const auto& v : onsetPhrases (sr))
            {
                const auto y = correctedWith (config, v.voice.samples, sr);
                std::vector<size_t> starts = v.onsets;
                starts.insert (starts.end(), v.changes.begin(), v.changes.end());
                for (size_t from : starts)
                    off += worstPeriodPercent (y, v.voice.samples, v, from, sr) > 5.0 ? 1 : 0;
            }
        return off;
    }

    struct RuleCase
    {
        DetectorRule rule;
        const char* fault; // what goes wrong without the rule
        long (*faults) (const DetectorConfig&);
        long allowed; // faults the detector makes even with the rule
    };

    const RuleCase ruleCases[] {
        { DetectorRule::levelGate, "a tone below the gate is voiced", quietToneVoiced, 0 },
        { DetectorRule::fadeOut, "notes that stop are still voiced 2 ms on", notesVoicedAfterTheirEnd, 0 },
        { DetectorRule::voiceEnd, "the ringing after a voice is read as a pitch", ringingAnsweredAfterTheVoice, 0 },
        { DetectorRule::heldThreshold, "held notes drop out", heldNoteDropouts, 15 },
        { DetectorRule::shorterAtFullRate, "high notes are read an octave low", highNotesOctaveLow, 0 },
        { DetectorRule::octaveUpUndo, "fading notes are read an octave high", fadingNotesReadHigh, 0 },
        { DetectorRule::continuity, "a dominant third harmonic is read as the pitch", dominantThirdOctaveOff, 0 },
        { DetectorRule::continuityDoubled, "syllables are read off their notes", syllablesOffNote, 22 },
        { DetectorRule::continuityOctave, "a note after a leap is read an octave off for its whole length", leapsOctaveOff, 0 },
        { DetectorRule::ringingLevel, "the ringing after a voice is read as a pitch", ringingAnsweredAfterTheVoice, 0 },
        { DetectorRule::unclearJump, "corrected note changes stray off their notes", periodsOffAtChanges, 0 },
        { DetectorRule::loneVoiced, "breath is answered voiced", breathAnsweredVoiced, 0 },
        { DetectorRule::gapFill, "a tone at the gate drops out", [] (const DetectorConfig& c) { return toneAtTheGate (c).unvoiced; }, 65 },
        { DetectorRule::flicker, "a tone at the gate flickers in and out", [] (const DetectorConfig& c) { return toneAtTheGate (c).changes; }, 45 },
        { DetectorRule::bridgedRun, "syllables and runs drop out at their jumps", phrasesDropouts, 0 },
    };
}

class PitchDetectorRules : public testing::TestWithParam<RuleCase>
{
};

TEST_P (PitchDetectorRules, EarnItsPlaceByAFaultWithoutIt)
{
    const RuleCase& c = GetParam();
    const DetectorConfig config;
    EXPECT_LE (c.faults (config), c.allowed) << "with the rule: " << c.fault;
    EXPECT_GT (c.faults (config.without (c.rule)), c.allowed) << "without the rule no longer: " << c.fault;
}

INSTANTIATE_TEST_SUITE_P (EveryRule, PitchDetectorRules, testing::ValuesIn (ruleCases),
                          [] (const testing::TestParamInfo<RuleCase>& param) {
                              std::string name;
                              for (const char* p = detectorRuleName (param.param.rule); *p != '\0'; ++p)
                                  if (std::isalnum ((unsigned char) *p))
                                      name += *p;
                              return name;
                          });
