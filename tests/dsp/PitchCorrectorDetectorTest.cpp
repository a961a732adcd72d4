#include "PitchCorrector.h"
#include "PitchTestVoices.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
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

    PitchCorrector runCorrector (const std::vector<float>& input, double sampleRate, const PitchParams& params = {})
    {
        PitchCorrector corrector;
        corrector.prepare (sampleRate);
        corrector.setParams (params, false);
        for (float x : input)
            corrector.processSample (x);
        return corrector;
    }

    struct MarkSummary
    {
        int marks = 0, voiced = 0;
        double worstCents = 0.0; // of the voiced marks against the expected frequency
    };

    // Marks from `skipSeconds` on, so the summary covers the steady part of a tone.
    MarkSummary summariseMarks (const PitchCorrector& corrector, double expectedHz, double sampleRate, double skipSeconds = 0.1)
    {
        MarkSummary s;
        const auto& detector = corrector.getDetector();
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

TEST (PitchCorrectorDetector, FindsHarmonicTonesFrom80To1000HzWithinTwoCents)
{
    const double sr = 44100.0;
    for (auto shape : { ToneShape::sine, ToneShape::sawtooth, ToneShape::glottalPulse })
    {
        for (double f : { 80.0, 100.0, 147.0, 220.0, 330.0, 500.0, 700.0, 1000.0 })
        {
            SCOPED_TRACE (std::string (shapeName (shape)) + " at " + std::to_string (f) + " Hz");
            const auto corrector = runCorrector (harmonicTone (shape, f, sr, (int) (0.4 * sr)), sr);
            const auto s = summariseMarks (corrector, f, sr);
            ASSERT_GT (s.marks, 100);
            EXPECT_EQ (s.voiced, s.marks);
            EXPECT_LT (s.worstCents, 2.0);

            const PitchEstimate p = corrector.getDetector().pitchAt ((int64_t) (0.25 * sr));
            EXPECT_TRUE (p.voiced);
            EXPECT_NEAR (1200.0 * std::log2 (p.frequencyHz / f), 0.0, 2.0);
        }
    }
}

TEST (PitchCorrectorDetector, FindsEveryVowelWithoutOctaveErrors)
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
            const auto corrector = runCorrector (renderPhrase ({ note }, style, sr).samples, sr);
            const auto s = summariseMarks (corrector, f, sr);
            EXPECT_EQ (s.voiced, s.marks);
            EXPECT_LT (s.worstCents, 2.0);
        }
    }
}

TEST (PitchCorrectorDetector, WorksAtEverySampleRateFromNoDecimationToD17)
{
    for (double sr : { 16000.0, 22050.0, 44100.0, 88200.0, 96000.0, 192000.0 })
    {
        for (double f : { 82.0, 196.0, 523.0 })
        {
            SCOPED_TRACE (std::to_string (sr) + " Hz rate, tone " + std::to_string (f));
            const auto corrector = runCorrector (harmonicTone (ToneShape::glottalPulse, f, sr, (int) (0.3 * sr)), sr);
            const auto s = summariseMarks (corrector, f, sr);
            ASSERT_GT (s.marks, 50);
            EXPECT_EQ (s.voiced, s.marks);
            EXPECT_LT (s.worstCents, 2.0);
        }
    }
}

TEST (PitchCorrectorDetector, FirstAnalysisWaitsForAFullFrameThenOneMarkPerHop)
{
    // At 44.1 kHz the frame is W + maxLag = 288 decimated samples; decimated sample
    // 287 is formed when input 287 * 4 + 16 arrives (count 1165), and the next multiple
    // of the 110-sample hop is 1210. The grid counts from the last silent sample before
    // the sound: a sine's first sample is 0 and its second above the gate, so the
    // grid starts at the reset.
    const double sr = 44100.0;
    const auto tone = harmonicTone (ToneShape::sine, 220.0, sr, 20000);
    PitchCorrector corrector;
    corrector.prepare (sr);
    for (int i = 0; i < 1209; ++i)
        corrector.processSample (tone[(size_t) i]);
    EXPECT_EQ (corrector.getDetector().getMarkCount(), 0);
    EXPECT_FALSE (corrector.getDetector().pitchAt (600).voiced);

    corrector.processSample (tone[1209]);
    EXPECT_EQ (corrector.getDetector().getMarkCount(), 1);

    for (int i = 1210; i < 20000; ++i)
        corrector.processSample (tone[(size_t) i]);
    EXPECT_EQ (corrector.getDetector().getMarkCount(), 20000 / 110 - 10);
}

TEST (PitchCorrectorDetector, MarkTimesStrictlyIncreaseAcrossVoicedAndUnvoicedFrames)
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
    const auto corrector = runCorrector (input, sr);
    const auto& detector = corrector.getDetector();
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

TEST (PitchCorrectorDetector, LevelGateDeclaresQuietFramesUnvoiced)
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
        const auto corrector = runCorrector (testsignals::sine (220.0, sr, (int) (0.3 * sr), amplitude), sr, params);
        const auto s = summariseMarks (corrector, 220.0, sr);
        ASSERT_GT (s.marks, 50);
        EXPECT_EQ (s.voiced, row.voiced ? s.marks : 0);
    }
}

TEST (PitchCorrectorDetector, SensitivitySetsHowNoisyAVoiceMayBe)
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
            const auto s = summariseMarks (runCorrector (breathy, sr, params), f, sr);
            if (row.voiced)
                EXPECT_GE (s.voiced, s.marks * 95 / 100);
            else
                EXPECT_EQ (s.voiced, 0);
        }
    }
}

TEST (PitchCorrectorDetector, NoiseIsNeverVoiced)
{
    const double sr = 44100.0;
    PitchParams params;
    params.sensitivity = 1.0f;
    const auto corrector = runCorrector (testsignals::noise ((int) sr, 0.5f, testsignals::testSeed()), sr, params);
    const auto s = summariseMarks (corrector, 100.0, sr);
    ASSERT_GT (s.marks, 300);
    EXPECT_EQ (s.voiced, 0);
}

TEST (PitchCorrectorDetector, RangeLowExcludesLongerPeriods)
{
    // rangeLow 300 Hz limits the lags to Fd / 300 = 37, so a 150 Hz voice (lag 73.5)
    // is never reported at its own period.
    const double sr = 44100.0;
    PitchParams params;
    params.rangeLowHz = 300.0f;
    params.rangeHighHz = 1000.0f;
    const auto corrector = runCorrector (harmonicTone (ToneShape::glottalPulse, 150.0, sr, (int) (0.4 * sr)), sr, params);
    const auto& detector = corrector.getDetector();
    for (int64_t i = 0; i < detector.getMarkCount(); ++i)
    {
        const PitchMark m = detector.getMark (i);
        if (m.voiced)
        {
            EXPECT_GT (std::exp2 ((double) m.log2Hz), 280.0) << "mark " << i;
        }
    }

    // The same voice is found with the default range.
    const auto s = summariseMarks (runCorrector (harmonicTone (ToneShape::glottalPulse, 150.0, sr, (int) (0.4 * sr)), sr), 150.0, sr);
    EXPECT_EQ (s.voiced, s.marks);
}

TEST (PitchCorrectorDetector, RangeHighExcludesShorterPeriods)
{
    const double sr = 44100.0;
    const auto tone = harmonicTone (ToneShape::glottalPulse, 700.0, sr, (int) (0.4 * sr));

    // The tone is found at its pitch while the range admits it, so the check below
    // has something to exclude.
    const auto admitted = summariseMarks (runCorrector (tone, sr), 700.0, sr);
    ASSERT_GT (admitted.voiced, admitted.marks / 2);
    ASSERT_LT (admitted.worstCents, 10.0);

    PitchParams params;
    params.rangeHighHz = 400.0f;
    const auto corrector = runCorrector (tone, sr, params);
    const auto& detector = corrector.getDetector();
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

TEST (PitchCorrectorDetector, PitchAtIsUnvoicedBeforeAndAfterAVoicedStretch)
{
    const double sr = 44100.0;
    std::vector<float> input ((size_t) (0.2 * sr), 0.0f);
    const auto tone = harmonicTone (ToneShape::glottalPulse, 196.0, sr, (int) (0.3 * sr));
    input.insert (input.end(), tone.begin(), tone.end());
    input.insert (input.end(), (size_t) (0.2 * sr), 0.0f);
    const auto corrector = runCorrector (input, sr);
    const auto& detector = corrector.getDetector();

    EXPECT_FALSE (detector.pitchAt ((int64_t) (0.1 * sr)).voiced);
    const PitchEstimate middle = detector.pitchAt ((int64_t) (0.35 * sr));
    EXPECT_TRUE (middle.voiced);
    EXPECT_NEAR (1200.0 * std::log2 (middle.frequencyHz / 196.0), 0.0, 2.0);
    EXPECT_FALSE (detector.pitchAt ((int64_t) (0.62 * sr)).voiced);
}

TEST (PitchCorrectorDetector, ResetForgetsEveryMark)
{
    const double sr = 48000.0;
    PitchCorrector corrector;
    corrector.prepare (sr);
    for (float x : harmonicTone (ToneShape::glottalPulse, 220.0, sr, (int) (0.2 * sr)))
        corrector.processSample (x);
    ASSERT_GT (corrector.getDetector().getMarkCount(), 0);

    corrector.reset();
    EXPECT_EQ (corrector.getDetector().getMarkCount(), 0);
    EXPECT_EQ (corrector.getDetector().getInputCount(), 0);
    EXPECT_FALSE (corrector.getDetector().pitchAt (1000).voiced);
}
