/*
 * Feeds synthetic voices, noise and extreme signals through PitchCorrector sample by sample and
 * judges the result in two ways. Where the output should be the dry signal it is compared with the
 * input shifted by getLatency(), exactly once settled. Where the pitch should move, a reference
 * estimator measures the output in cents against the expected frequency. Checks that need a
 * settled voice skip the first 0.25 to 0.3 s. Tests that read the corrector's getters afterwards
 * keep their own instance and go through process(); the others use correct(), which builds a new
 * one for each call.
 */
#include "PitchCorrector.h"
#include "PitchTestVoices.h"
#include "Scales.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

using namespace pitchvoices;

namespace
{
    // The corrector's state carries on from call to call, so a second call continues the same
    // stream. The output is as long as the input, which means the last getLatency() input samples
    // never come out.
    std::vector<float> process (PitchCorrector& corrector, const std::vector<float>& input)
    {
        std::vector<float> out (input.size());
        for (size_t i = 0; i < input.size(); ++i)
            out[i] = corrector.processSample (input[i]);
        return out;
    }

    std::vector<float> correct (const std::vector<float>& input, double sr, const PitchParams& params = {})
    {
        PitchCorrector corrector;
        corrector.prepare (sr);
        corrector.setParams (params, false);
        return process (corrector, input);
    }

    // With no pitched frame the extremes keep their start values, and 1e9 as minimum and -1e9 as
    // maximum would pass every "greater than -3, less than 3" check. Callers therefore assert on
    // the frame count before they trust the cents.
    struct PitchStats
    {
        int frames = 0, unpitched = 0;
        double minCents = 1e9, maxCents = -1e9;
    };

    // The reference estimator over the output from `fromSeconds` on, in cents against
    // an expected frequency.
    PitchStats measureOutput (const std::vector<float>& out, double sr, double expectedHz, double fromSeconds,
                              double minHz = 60.0, double maxHz = 2000.0)
    {
        PitchStats s;
        const int span = referenceSpan (sr, minHz);
        // Moves on 10 ms at a time and stops once a whole estimator span no longer fits. From 0.25
        // s to the end of a 0.7 s signal there are at most 45 starting points, less those lost to
        // the span, which is why tests ask for more than 30 frames.
        for (size_t pos = (size_t) (fromSeconds * sr); pos + (size_t) span < out.size(); pos += (size_t) (0.01 * sr))
        {
            const double hz = referencePitchHz (out.data() + pos, sr, minHz, maxHz);
            // Zero or less counts as no pitch found. Such a frame has to be left out here because
            // its logarithm would be infinite or NaN and spoil the extremes.
            if (hz <= 0.0)
            {
                ++s.unpitched;
                continue;
            }
            // An octave is 1200 cents and a semitone 100; 441 Hz against 440 Hz gives about +3.9,
            // already outside the 3 cents most tests allow.
            const double cents = 1200.0 * std::log2 (hz / expectedHz);
            ++s.frames;
            s.minCents = std::min (s.minCents, cents);
            s.maxCents = std::max (s.maxCents, cents);
        }
        return s;
    }

    // 100 cents per MIDI note: 6900 is A4 at 440 Hz, 8100 is A5 at 880 Hz.
    double noteHz (double midiCents) { return hzFromCents (midiCents); }

    // Looks the scale up by its label, so reordering the table does no harm. Without a match the
    // result is index 0, so renaming the label would silently run the callers on the first scale.
    int majorScale()
    {
        for (int i = 0; i < numScales; ++i)
            if (std::string (scaleTable[(size_t) i].label) == "Major")
                return i;
        return 0;
    }
}

TEST (PitchCorrector, SilenceAndUnvoicedSignalsComeOutDelayedByExactlyTheLatency)
{
    // The gate accounts for the quiet rows, but the loud noise is far above its gate and must stay
    // dry because it has no period.
    const struct
    {
        const char* name;
        float gateDb;
        std::function<std::vector<float> (int)> make;
    } rows[] {
        { "silence", -80.0f, [] (int n) { return std::vector<float> ((size_t) n, 0.0f); } },
        { "noise at -50 dB under a -30 dB gate", -30.0f, [] (int n) { return testsignals::noise (n, 0.0055f, testsignals::testSeed()); } },
        { "voice at -100 dB under the default gate", -80.0f,
          [] (int n) { return harmonicTone (ToneShape::glottalPulse, 220.0, 44100.0, n, 2e-5f); } },
        { "loud white noise", -80.0f, [] (int n) { return testsignals::noise (n, 0.7f, testsignals::testSeed() + 1); } },
    };

    for (double sr : { 44100.0, 48000.0 })
    {
        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (row.name) + " at " + std::to_string (sr));
            const int n = (int) (0.5 * sr);
            const auto input = row.make (n);
            PitchParams params;
            params.gateDb = row.gateDb;
            PitchCorrector corrector;
            corrector.prepare (sr);
            corrector.setParams (params, false);
            const auto out = process (corrector, input);
            const int latency = corrector.getLatency();

            for (int i = 0; i < latency; ++i)
                ASSERT_EQ (out[(size_t) i], 0.0f) << "sample " << i;
            // Equality is exact, so the dry path may not scale, filter or crossfade the signal at
            // all. ASSERT stops at the first wrong sample instead of reporting thousands.
            for (int i = latency; i < n; ++i)
                ASSERT_EQ (out[(size_t) i], input[(size_t) (i - latency)]) << "sample " << i;
            EXPECT_FALSE (corrector.isPitchValid());
        }
    }
}

TEST (PitchCorrector, TheFirstLatencySamplesAfterResetAreSilent)
{
    const double sr = 48000.0;
    const auto voice = harmonicTone (ToneShape::glottalPulse, 233.0, sr, (int) (0.6 * sr));
    PitchCorrector corrector;
    corrector.prepare (sr);
    const int latency = corrector.getLatency();

    // The second round starts from the reset() at the end of the first, with a voice still
    // sounding. Anything left in the delay line would show up among the first latency samples.
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round == 0 ? "after prepare" : "after reset mid-phrase");
        EXPECT_EQ (corrector.getDetectedPitchCents(), 0.0);
        EXPECT_EQ (corrector.getTargetPitchCents(), 0.0);
        EXPECT_FALSE (corrector.isPitchValid());

        const auto out = process (corrector, voice);
        for (int i = 0; i < latency; ++i)
            ASSERT_EQ (out[(size_t) i], 0.0f) << "sample " << i;
        // Measured from the latency on, this proves that the corrector does produce sound, so the
        // silence before it is not just a dead output.
        EXPECT_GT (testsignals::peakAbs (out, (size_t) latency), 0.1f);
        EXPECT_TRUE (corrector.isPitchValid());
        corrector.reset();
    }
}

TEST (PitchCorrector, PrepareAgainBehavesLikeAFreshCorrector)
{
    const double sr = 44100.0;
    VoiceStyle style;
    style.vibratoDepthCents = 30.0;
    // Both notes lie off the semitones, 30 cents above 5500 and 20 below 6000. Together with
    // vibrato and glide they keep the correction changing throughout the phrase.
    SungNote a, b;
    a.cents = 5530.0;
    a.seconds = 0.4;
    b.cents = 5980.0;
    b.seconds = 0.4;
    b.glideSeconds = 0.1;
    const auto voice = renderPhrase ({ a, b }, style, sr).samples;

    PitchCorrector used;
    used.prepare (96000.0);
    // Noise at another rate leaves buffers, detector and lengths in a state that prepare() has to
    // replace completely.
    process (used, testsignals::noise (20000, 0.3f, testsignals::testSeed()));
    used.prepare (sr);
    // The used corrector never gets setParams(), while correct() passes default parameters.
    // Equality therefore also needs a default PitchParams to match the corrector's own initial
    // settings.
    EXPECT_EQ (process (used, voice), correct (voice, sr));
}

TEST (PitchCorrector, AVoiceOnANoteIsReassembledCloseToTheInput)
{
    // With the pitch on a note the ratio is 1: grains every period, each read one
    // period further on. The output is the input again, up to a constant shift of less
    // than a period (grains follow the voice's own pulses).
    for (double sr : { 44100.0, 96000.0 })
    {
        for (auto shape : { ToneShape::glottalPulse, ToneShape::sawtooth })
        {
            for (double cents : { 4500.0, 5700.0, 6900.0, 8100.0 })
            {
                const double f = noteHz (cents);
                SCOPED_TRACE (std::to_string (f) + " Hz at " + std::to_string (sr) + (shape == ToneShape::sawtooth ? " sawtooth" : " voice"));
                const int n = (int) (0.8 * sr);
                const auto input = harmonicTone (shape, f, sr, n);
                PitchCorrector corrector;
                corrector.prepare (sr);
                const auto out = process (corrector, input);
                EXPECT_TRUE (corrector.isPitchValid());
                const int latency = corrector.getLatency();
                const int period = (int) std::ceil (sr / f);
                const int window = (int) (0.02 * sr);

                double worst = 1.0, outEnergy = 0.0, inEnergy = 0.0;
                // The bounds keep every lagged read inside the input: the start leaves room for
                // latency plus one period below, the end for one period above.
                for (int start = (int) (0.3 * sr); start + window + period < n; start += window)
                {
                    double best = -1.0;
                    // Tries each shift up to a period either way, since the constant offset is not
                    // known. At 220 Hz and 44.1 kHz the period is 200.45 samples, rounded up to
                    // 201.
                    for (int lag = -period; lag <= period; ++lag)
                    {
                        double c = 0.0, e1 = 0.0, e2 = 0.0;
                        for (int j = 0; j < window; ++j)
                        {
                            const double y = out[(size_t) (start + j)], x = input[(size_t) (start + j - latency + lag)];
                            c += y * x;
                            e1 += y * y;
                            e2 += x * x;
                        }
                        // Dividing by both energies makes the match independent of level, so a
                        // gain error passes here and is caught by the energy comparison below.
                        best = std::max (best, c / std::sqrt (e1 * e2));
                    }
                    // Keeps the poorest window, so one bad 20 ms stretch fails the test instead of
                    // vanishing in an average.
                    worst = std::min (worst, best);
                }
                // No lag is needed here: over half a second, a shift of less than a period hardly
                // changes the energy.
                for (int i = (int) (0.3 * sr); i < n; ++i)
                {
                    outEnergy += (double) out[(size_t) i] * out[(size_t) i];
                    inEnergy += (double) input[(size_t) (i - latency)] * input[(size_t) (i - latency)];
                }
                EXPECT_GT (worst, shape == ToneShape::sawtooth ? 0.97 : 0.995);
                EXPECT_NEAR (10.0 * std::log10 (outEnergy / inEnergy), 0.0, 0.1);
            }
        }
    }
}

TEST (PitchCorrector, AVoiceOffTheScaleComesOutOnTheNearestNote)
{
    const double sr = 44100.0;
    PitchParams params;
    params.scale = majorScale();
    for (double note : { 4800.0, 5200.0, 5500.0, 5700.0, 6000.0, 6400.0, 6900.0, 7200.0, 7600.0 })
    {
        // Offsets stay below 50 cents, so the intended note is the nearest even with a neighbour
        // one semitone away: 5240 is 40 above E and 60 below F.
        for (double offset : { 40.0, -40.0, 25.0 })
        {
            SCOPED_TRACE ("note " + std::to_string (note) + ", offset " + std::to_string (offset));
            PitchCorrector corrector;
            corrector.prepare (sr);
            corrector.setParams (params, false);
            const auto out = process (corrector, harmonicTone (ToneShape::glottalPulse, noteHz (note + offset), sr, (int) (0.7 * sr)));

            const auto s = measureOutput (out, sr, noteHz (note), 0.25);
            ASSERT_GT (s.frames, 30);
            EXPECT_EQ (s.unpitched, 0);
            EXPECT_GT (s.minCents, -3.0);
            EXPECT_LT (s.maxCents, 3.0);
            // The getters hold the state at the end of the run: detected is the pitch of the
            // input, target the note it is moved to.
            EXPECT_NEAR (corrector.getDetectedPitchCents(), note + offset, 2.0);
            EXPECT_NEAR (corrector.getTargetPitchCents(), note, 1.0);
        }
    }
}

TEST (PitchCorrector, TransposeMovesTheVoiceByWholeSemitones)
{
    const double sr = 48000.0;
    for (float transpose : { 12.0f, -12.0f, 7.0f, -5.0f, 1.0f })
    {
        for (double note : { 5700.0, 6400.0, 6700.0 })
        {
            SCOPED_TRACE ("transpose " + std::to_string (transpose) + " from " + std::to_string (note));
            PitchParams params;
            params.transposeSemitones = transpose;
            const auto out = correct (harmonicTone (ToneShape::glottalPulse, noteHz (note), sr, (int) (0.7 * sr)), sr, params);
            // One semitone is 100 cents, so 6400 with -5 is expected at 5900. The extremes, 4500
            // (110 Hz) and 7900 (784 Hz), stay clear of the 80 and 1500 Hz output limits.
            const auto s = measureOutput (out, sr, noteHz (note + 100.0 * transpose), 0.25);
            ASSERT_GT (s.frames, 30);
            EXPECT_EQ (s.unpitched, 0);
            EXPECT_GT (s.minCents, -3.0);
            EXPECT_LT (s.maxCents, 3.0);
        }
    }
}

TEST (PitchCorrector, OutputPitchStaysBetween80And1500Hz)
{
    const double sr = 44100.0;
    const struct
    {
        double inputCents;
        float transpose;
        double expectedHz;
    } rows[] {
        { 4300.0, -12.0f, 80.0 },  // G2 (98 Hz) an octave down would be 49 Hz
        { 4800.0, -12.0f, 80.0 },  // C3 (131 Hz) down to 65 Hz
        { 8100.0, 12.0f, 1500.0 }, // A5 (880 Hz) up to 1760 Hz
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.inputCents);
        PitchParams params;
        params.transposeSemitones = row.transpose;
        const auto out = correct (harmonicTone (ToneShape::glottalPulse, noteHz (row.inputCents), sr, (int) (0.7 * sr)), sr, params);
        // The estimator's range is wider than the output limits, so an unlimited 65 or 1760 Hz
        // would still be measured and fail.
        const auto s = measureOutput (out, sr, row.expectedHz, 0.25, 60.0, 2000.0);
        ASSERT_GT (s.frames, 20);
        EXPECT_GT (s.minCents, -5.0);
        EXPECT_LT (s.maxCents, 5.0);
    }
}

TEST (PitchCorrector, AmountOfHalfWithAnOctaveUpSingsATritoneHigher)
{
    const double sr = 44100.0;
    PitchParams params;
    params.amount = 0.5f;
    params.transposeSemitones = 12.0f;
    const auto out = correct (harmonicTone (ToneShape::glottalPulse, noteHz (5700.0), sr, (int) (0.7 * sr)), sr, params);
    // The voice is already on a note, so the full shift is the 1200 cents of transposition. Half
    // of it leads from 5700 to 6300, a frequency ratio of about 1.414.
    const auto s = measureOutput (out, sr, noteHz (6300.0), 0.25);
    ASSERT_GT (s.frames, 30);
    EXPECT_GT (s.minCents, -3.0);
    EXPECT_LT (s.maxCents, 3.0);
}

TEST (PitchCorrector, TheDryVoiceReturnsWithinMillisecondsOfTheEndOfVoicing)
{
    // A voice followed by noise: once the detector hears no period the output fades to
    // the plain delayed input with a 2 ms time constant and then equals it exactly.
    const double sr = 44100.0;
    // At 40 cents above the note the corrected voice differs clearly from the delayed input, so
    // there is a real difference to fade out.
    auto input = harmonicTone (ToneShape::glottalPulse, noteHz (5740.0), sr, (int) (0.5 * sr));
    const size_t voiceEnd = input.size();
    const auto noise = testsignals::noise ((int) (0.4 * sr), 0.3f, testsignals::testSeed());
    input.insert (input.end(), noise.begin(), noise.end());

    PitchCorrector corrector;
    corrector.prepare (sr);
    const auto out = process (corrector, input);
    const size_t latency = (size_t) corrector.getLatency();

    // Far into the noise the two are identical; shortly after the voice ends they
    // differ by less than a hundredth of the noise level.
    for (size_t i = voiceEnd + latency + (size_t) (0.15 * sr); i < out.size(); ++i)
        ASSERT_EQ (out[i], input[i - latency]) << "sample " << i;
    double worst = 0.0;
    // Starts 30 ms after the voice's end has come through the delay. Falling to a hundredth takes
    // 4.6 time constants, about 9 ms, which leaves some 20 ms for the detector to let go.
    for (size_t i = voiceEnd + latency + (size_t) (0.03 * sr); i < voiceEnd + latency + (size_t) (0.15 * sr); ++i)
        worst = std::max (worst, (double) std::fabs (out[i] - input[i - latency]));
    EXPECT_LT (worst, 0.003);
    EXPECT_FALSE (corrector.isPitchValid());
}

TEST (PitchCorrector, ExtremeInputsGiveFiniteBoundedOutput)
{
    const double sr = 48000.0;
    const int n = (int) (0.5 * sr);
    // These rows strain different spots: DC has no period, the alternating signal sits at half the
    // sample rate, and the square of 1e-30 underflows to zero in float, so an energy used as a
    // divisor could vanish. The 1200 Hz sawtooth an octave up would pass the 1500 Hz limit.
    const struct
    {
        const char* name;
        std::function<float (int)> sample;
    } rows[] {
        { "full-scale square at 200 Hz", [sr] (int i) { return std::fmod (i * 200.0 / sr, 1.0) < 0.5 ? 1.0f : -1.0f; } },
        { "DC at full scale", [] (int) { return 1.0f; } },
        { "alternating full scale", [] (int i) { return (i & 1) != 0 ? 1.0f : -1.0f; } },
        { "tiny 1e-30 tone", [sr] (int i) { return 1e-30f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * i / sr); } },
        { "full-scale sawtooth at 1200 Hz", [sr] (int i) { return (float) (2.0 * std::fmod (i * 1200.0 / sr, 1.0) - 1.0); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::vector<float> input ((size_t) n);
        for (int i = 0; i < n; ++i)
            input[(size_t) i] = row.sample (i);
        for (float transpose : { 0.0f, -12.0f, 12.0f })
        {
            PitchParams params;
            params.transposeSemitones = transpose;
            const auto out = correct (input, sr, params);
            // Checked apart from the peak, because comparisons with NaN are false and a maximum
            // can miss it.
            EXPECT_TRUE (testsignals::allFinite (out));
            // The inputs peak at 1.0 at most; the margin up to 1.5 allows for overlapping grains
            // that add up.
            EXPECT_LE (testsignals::peakAbs (out), 1.5f);
        }
    }
}
