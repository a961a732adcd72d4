#include "LiveShifter.h"
#include "HeldNotes.h"
#include "OnsetVoices.h"
#include "PitchTestVoices.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace pitchvoices;

namespace
{
    struct Shifted
    {
        std::vector<float> output;
        double lowestDelay = 1e9, highestDelay = -1e9;
        int64_t splices = 0;
    };

    Shifted shift (const std::vector<float>& input, double sr, double longestPeriod, double ratio, double period)
    {
        LiveShifter shifter;
        shifter.prepare (sr, longestPeriod);
        Shifted s;
        s.output.resize (input.size());
        for (size_t n = 0; n < input.size(); ++n)
        {
            shifter.push (input[n]);
            s.output[n] = shifter.shift (ratio, period);
            s.lowestDelay = std::min (s.lowestDelay, shifter.getDelay());
            s.highestDelay = std::max (s.highestDelay, shifter.getDelay());
        }
        s.splices = shifter.getSpliceCount();
        return s;
    }

    double rmsOf (const std::vector<float>& x, size_t from)
    {
        double e = 0.0;
        for (size_t n = from; n < x.size(); ++n)
            e += (double) x[n] * x[n];
        return std::sqrt (e / (double) (x.size() - from));
    }

    struct ShiftCase
    {
        double sr, f0Hz, cents;
    };

    std::vector<ShiftCase> shiftCases()
    {
        std::vector<ShiftCase> cases;
        for (double sr : { 44100.0, 96000.0 })
            for (double hz : { 81.0, 150.0, 330.0, 1000.0 })
                for (double cents : { -200.0, -50.0, 30.0, 100.0, 700.0 })
                    cases.push_back ({ sr, hz, cents });
        return cases;
    }
}

TEST (LiveShifter, AtRatioOneTheOutputIsTheInputDelayedByTheCentreDelay)
{
    for (double sr : { 22050.0, 44100.0, 48000.0, 192000.0 })
    {
        SCOPED_TRACE (sr);
        const auto x = testsignals::noise ((int) sr / 2, 0.5f, testsignals::testSeed());
        LiveShifter shifter;
        shifter.prepare (sr, sr / 80.0);
        const int delay = shifter.getCentreDelay();
        for (size_t n = 0; n < x.size(); ++n)
        {
            shifter.push (x[n]);
            const float expected = n >= (size_t) delay ? x[n - (size_t) delay] : 0.0f;
            ASSERT_EQ (shifter.shift (1.0, 0.0), expected) << n;
            ASSERT_EQ (shifter.dry(), expected) << n;
        }
    }
}

TEST (LiveShifter, CentreDelayIsHalfTheLongestPeriodAndALittleRoom)
{
    // The delay the live modes report: about half of the longest period they splice.
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        for (double lowestHz : { 80.0, 160.0 })
        {
            LiveShifter shifter;
            shifter.prepare (sr, sr / lowestHz);
            EXPECT_GE (shifter.getCentreDelay(), 0.5 * sr / lowestHz + 3.0);
            EXPECT_LE (shifter.getCentreDelay(), 0.5 * sr / lowestHz + 24.0);
        }
}

// A tone read at a ratio comes out at the ratio times its frequency through every
// splice (a sine, which the reference estimator reads to a hundredth of a cent), and a
// voice-like pulse train at its own level and without the half- and 1.5-pitch components
// that splices out of phase would leave; the read never comes closer to the newest
// input than the interpolation allows.
TEST (LiveShifter, ShiftsAToneByTheRatioThroughItsSplices)
{
    for (const auto& c : shiftCases())
    {
        SCOPED_TRACE (::testing::Message() << c.sr << " Hz, " << c.f0Hz << " Hz tone, " << c.cents << " c");
        const double period = c.sr / c.f0Hz;
        const double ratio = std::exp2 (c.cents / 1200.0);
        const int n = (int) (1.5 * c.sr);
        const size_t from = (size_t) (0.3 * c.sr);

        const Shifted sine = shift (harmonicTone (ToneShape::sine, c.f0Hz, c.sr, n), c.sr, c.sr / 80.0, ratio, period);
        const double expectedHz = c.f0Hz * ratio;
        int frames = 0;
        const double lowestHz = 0.8 * expectedHz;
        for (size_t pos = from; pos + (size_t) referenceSpan (c.sr, lowestHz) < sine.output.size(); pos += (size_t) (0.03 * c.sr))
        {
            const double hz = referencePitchHz (sine.output.data() + pos, c.sr, lowestHz, 4000.0);
            ASSERT_GT (hz, 0.0) << pos;
            EXPECT_NEAR (1200.0 * std::log2 (hz / expectedHz), 0.0, 0.5) << pos;
            ++frames;
        }
        EXPECT_GT (frames, 30);
        EXPECT_GT (sine.splices, 0);
        EXPECT_GE (sine.lowestDelay, 3.0);

        const auto x = harmonicTone (ToneShape::glottalPulse, c.f0Hz, c.sr, n);
        const Shifted s = shift (x, c.sr, c.sr / 80.0, ratio, period);
        EXPECT_GE (s.lowestDelay, 3.0);
        EXPECT_NEAR (20.0 * std::log10 (rmsOf (s.output, from) / rmsOf (x, from)), 0.0, 0.1);
        onsetvoices::OnsetVoice steady;
        steady.voice.samples = s.output;
        steady.voice.f0Hz.assign (s.output.size(), (float) expectedHz);
        steady.voice.gliding.assign (s.output.size(), 0);
        std::fill (steady.voice.f0Hz.begin(), steady.voice.f0Hz.begin() + (long) from, 0.0f);
        EXPECT_LT (onsetvoices::worstSubharmonicDb (s.output, steady, c.sr, false), -50.0);
    }
}

// On a voice-like tone the read stays within the reach of one jump around the centre,
// and no splice steps: the output never moves from one sample to the next by more than
// the input does, scaled by the ratio (a splice out of phase jumps by up to the whole
// swing of the wave).
TEST (LiveShifter, ReadStaysNearTheCentreAndSplicesWithoutSteps)
{
    for (double cents : { -100.0, -20.0, 20.0, 100.0 })
        for (double hz : { 81.0, 220.0, 600.0 })
        {
            SCOPED_TRACE (::testing::Message() << hz << " Hz, " << cents << " c");
            const double sr = 48000.0, period = sr / hz, ratio = std::exp2 (cents / 1200.0);
            const auto x = harmonicTone (ToneShape::glottalPulse, hz, sr, (int) sr);
            const Shifted s = shift (x, sr, sr / 80.0, ratio, period);
            LiveShifter reference;
            reference.prepare (sr, sr / 80.0);
            const double centre = reference.getCentreDelay();
            EXPECT_GE (s.lowestDelay, std::max (3.0, centre - 0.65 * period - 2.0));
            EXPECT_LE (s.highestDelay, centre + 0.65 * period + 2.0);
            EXPECT_GT (s.splices, 0);

            float largestStep = 0.0f, inputStep = 0.0f;
            for (size_t k = (size_t) (0.1 * sr); k < x.size(); ++k)
            {
                largestStep = std::max (largestStep, std::fabs (s.output[k] - s.output[k - 1]));
                inputStep = std::max (inputStep, std::fabs (x[k] - x[k - 1]));
            }
            EXPECT_LT (largestStep, 1.1f * inputStep * (float) std::max (1.0, ratio));
        }
}

// A sung note with vibrato and breath, pulled onto its note as the corrector would (the
// ratio and the period from the generator's true f0): every splice lands on a voice that
// has moved on since the period it jumps over, and on noise that does not repeat at
// all. The crossfades keep the band above 8 kHz, where a step in the waveform shows, at
// the input's level.
TEST (LiveShifter, SplicesOnAMovingNoisyVoiceAddNoClicks)
{
    for (double sr : { 44100.0, 96000.0 })
        for (double noteHz : { 110.0, 440.0 })
        {
            SCOPED_TRACE (::testing::Message() << sr << " Hz, note " << noteHz << " Hz");
            heldnotes::HeldNoteRecipe recipe;
            recipe.noteHz = noteHz;
            recipe.offsetCents = 40.0;
            recipe.vibratoCents = 40.0;
            recipe.seconds = 1.5;
            const auto note = heldnotes::heldNote (recipe, sr);
            const auto& x = note.voice.voice.samples;
            const auto& f0 = note.voice.voice.f0Hz;
            LiveShifter shifter;
            shifter.prepare (sr, sr / 80.0);
            const auto delay = (size_t) shifter.getCentreDelay();
            std::vector<float> y (x.size(), 0.0f);
            for (size_t n = 0; n < x.size(); ++n)
            {
                shifter.push (x[n]);
                const size_t read = n >= delay ? n - delay : 0;
                y[n] = f0[read] > 0.0f ? shifter.shift (noteHz / f0[read], sr / f0[read]) : shifter.dry();
            }
            EXPECT_GT (shifter.getSpliceCount(), 3);
            // The output against the input at the same (centre) delay, over the voice.
            auto highBandEnergy = [sr] (const std::vector<float>& s, size_t from, size_t to) {
                Biquad a, b;
                designBiquad (a, BiquadType::HighPass, sr, 8000.0, 0.5412, 0.0);
                designBiquad (b, BiquadType::HighPass, sr, 8000.0, 1.3066, 0.0);
                double e = 0.0;
                for (size_t n = 0; n < to; ++n)
                {
                    const double v = b.process (a.process (s[n]));
                    e += n >= from ? v * v : 0.0;
                }
                return e;
            };
            const size_t from = note.onset + delay + (size_t) (0.05 * sr), to = note.end;
            std::vector<float> dry (x.size(), 0.0f);
            std::copy (x.begin(), x.end() - (long) delay, dry.begin() + (long) delay);
            EXPECT_LT (10.0 * std::log10 (highBandEnergy (y, from, to) / highBandEnergy (dry, from, to)), 1.0);
        }
}
