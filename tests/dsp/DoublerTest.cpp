#include "Doubler.h"
#include "BusyStages.h"
#include "Stereo.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    using testsignals::Stereo;

    std::vector<float> difference (const std::vector<float>& a, const std::vector<float>& b)
    {
        std::vector<float> d (a.size());
        for (size_t i = 0; i < a.size(); ++i)
            d[i] = a[i] - b[i];
        return d;
    }

    double sum (const std::vector<float>& v, size_t from, size_t to)
    {
        double s = 0.0;
        for (size_t i = from; i < std::min (to, v.size()); ++i)
            s += v[i];
        return s;
    }

    int firstAbove (const std::vector<float>& v, float threshold, size_t from = 0)
    {
        for (size_t i = from; i < v.size(); ++i)
            if (std::fabs (v[i]) > threshold)
                return (int) i;
        return -1;
    }

    // Frequency of the strongest component between lowHz and highHz (1 Hz grid,
    // Hann-windowed DFT).
    double strongestFrequency (const std::vector<float>& x, double sampleRate, double lowHz, double highHz)
    {
        const size_t n = x.size();
        double bestHz = 0.0, bestMagnitude = -1.0;
        for (double f = lowHz; f <= highHz; f += 1.0)
        {
            std::complex<double> acc = 0.0;
            const std::complex<double> step = std::polar (1.0, -2.0 * testsignals::pi * f / sampleRate);
            std::complex<double> rot = 1.0;
            for (size_t i = 0; i < n; ++i)
            {
                const double w = 0.5 - 0.5 * std::cos (2.0 * testsignals::pi * (double) i / (double) n);
                acc += w * (double) x[i] * rot;
                rot *= step;
            }
            if (std::abs (acc) > bestMagnitude)
            {
                bestMagnitude = std::abs (acc);
                bestHz = f;
            }
        }
        return bestHz;
    }

}

TEST (DoublerStage, AtZeroAmountTheOutputEqualsTheInputExactly)
{
    const double sr = 48000.0;
    const auto x = testsignals::noise (24000, 0.8f, testsignals::testSeed());
    const Stereo input { x, testsignals::noise (24000, 0.8f, testsignals::testSeed() + 1) };

    for (const bool wasActive : { false, true })
    {
        SCOPED_TRACE (wasActive ? "after running with amount 0.5" : "from prepare");
        DoublerStage d;
        d.setSettings (busystages::fullDoubler());
        d.prepare (sr, 512);
        if (wasActive)
        {
            busystages::change (d, [&] (DoublerStage::Settings& s) { s.amount01 = 0.5f; });
            testsignals::run (d, input);
        }
        busystages::change (d, [&] (DoublerStage::Settings& s) { s.amount01 = 0.0f; });
        const auto out = testsignals::run (d, input);
        EXPECT_EQ (out.left, input.left);
        EXPECT_EQ (out.right, input.right);
    }
}

// "Haas Delay": one voice, 18 ms, no detune, full width. Voice 0 pans to angle 0, so the
// copy goes to the left only, with gain 1.4142 x 0.75 x amount, through the tone
// one-pole y = (1 - c) v + c y, c = exp (-2 pi tone / rate).
TEST (DoublerStage, HaasSettingsAddOneLowPassedCopy18MsLateToTheLeftOnly)
{
    const float amount = 0.35f;
    const float toneHz = 9000.0f;
    const int impulseAt = 100;

    for (const double sr : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (sr);
        DoublerStage d;
        busystages::change (d, [&] (DoublerStage::Settings& s) {
            s.amount01 = amount;
            s.voices = 1;
            s.delayMs = 18.0f;
            s.detuneCents = 0.0f;
            s.width01 = 1.0f;
            s.toneHz = toneHz;
            s.octaveMix01 = 0.0f;
        });
        d.prepare (sr, 512);

        const auto input = Stereo::mono (testsignals::impulse ((int) (0.1 * sr), impulseAt));
        const auto out = testsignals::run (d, input);
        EXPECT_EQ (out.right, input.right);

        const auto wet = difference (out.left, input.left);
        const double delaySamples = 0.018 * sr;
        EXPECT_EQ (firstAbove (wet, 1e-6f), impulseAt + (int) std::floor (delaySamples + 1e-9));

        const double gain = 1.4142 * 0.75 * amount;
        EXPECT_NEAR (sum (wet, 0, wet.size()), gain, 1e-5 * gain);

        const double c = std::exp (-2.0 * testsignals::pi * toneHz / sr);
        const int onset = firstAbove (wet, 1e-6f);
        EXPECT_LE (testsignals::peakAbs (wet), gain * (1.0 - c) * (1.0 + 1e-5));
        for (int k = onset + 2; k < onset + 6; ++k)
            EXPECT_NEAR (wet[(size_t) k + 1] / wet[(size_t) k], c, 1e-4);
    }
}

// Constant-power pan: angle = (1 + side x spread x width) pi / 4, left cos, right sin,
// times 1.4142. Voices 0 and 1 have spread 1, voices 2 and 3 spread 0.5; even voices
// lean left. Each voice's copy is measured in its own time window.
TEST (DoublerStage, VoicesPanByTheConstantPowerLawAndFullWidthPutsVoicesZeroAndOneHardLeftAndRight)
{
    const double sr = 48000.0;
    const float delayMs = 20.0f;
    const float sides[4] { -1.0f, 1.0f, -1.0f, 1.0f };
    const float spreads[4] { 1.0f, 1.0f, 0.5f, 0.5f };
    const double gain = 0.75 / std::sqrt (0.5 * 4 + 0.5);

    for (const float width : { 0.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (width);
        DoublerStage d;
        busystages::change (d, [&] (DoublerStage::Settings& s) {
            s.amount01 = 1.0f;
            s.voices = 4;
            s.delayMs = delayMs;
            s.detuneCents = 0.0f;
            s.width01 = width;
            s.toneHz = 20000.0f;
        });
        d.prepare (sr, 512);

        const auto input = Stereo::mono (testsignals::impulse (4800, 0));
        const auto out = testsignals::run (d, input);
        const auto wetL = difference (out.left, input.left);
        const auto wetR = difference (out.right, input.right);

        for (int j = 0; j < 4; ++j)
        {
            SCOPED_TRACE (j);
            const auto from = (size_t) (delayMs * 0.001 * (1.0 + 0.4 * j) * sr) - 2;
            const auto to = from + 200;
            const double angle = (1.0 + sides[j] * spreads[j] * width) * testsignals::pi / 4.0;
            EXPECT_NEAR (sum (wetL, from, to), gain * 1.4142 * std::cos (angle), 1e-5);
            EXPECT_NEAR (sum (wetR, from, to), gain * 1.4142 * std::sin (angle), 1e-5);
        }

        if (width == 1.0f)
        {
            const auto voice1 = (size_t) (delayMs * 0.001 * 1.4 * sr);
            for (size_t i = 0; i < voice1 - 2; ++i)
                ASSERT_EQ (out.right[i], input.right[i]) << "voice 0 leaked into the right channel at " << i;
            EXPECT_LT (testsignals::peakAbs (wetL, voice1 - 2, voice1 + 200), 1e-6f);
        }
    }
}

// Two taps whose delay shrinks by one sample per sample read at twice the writing
// speed. With one voice at full width the right channel carries only the octave voice.
// Each tap jumps back by the 30 ms window once per window. When half the window holds a
// whole number of input periods the two taps read the same phase, the jumps are seamless
// and the voice is a pure tone at 2f. Otherwise every jump shifts the phase, and the
// voice's partials lie at f + k / 30 ms: the strongest is less than one window rate
// away from 2f.
TEST (DoublerStage, OctaveVoiceSoundsAnOctaveAboveTheInput)
{
    const double sr = 48000.0;
    const double windowRate = sr / (0.03 * sr);
    struct Case
    {
        double inputHz;
        double toleranceHz;
    };
    const Case cases[] {
        { 200.0, 1.0 },
        { 400.0, 1.0 },
        { 220.0, windowRate },
        { 300.0, windowRate },
        { 310.0, windowRate },
        { 440.0, windowRate },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputHz);
        DoublerStage d;
        busystages::change (d, [&] (DoublerStage::Settings& s) {
            s.amount01 = 1.0f;
            s.voices = 1;
            s.detuneCents = 0.0f;
            s.width01 = 1.0f;
            s.octaveMix01 = 1.0f;
        });
        d.prepare (sr, 512);

        const auto input = Stereo::mono (testsignals::sine (c.inputHz, sr, 24000 + 9600));
        const auto out = testsignals::run (d, input);
        const auto wetR = difference (out.right, input.right);
        const std::vector<float> settled (wetR.begin() + 9600, wetR.end());
        EXPECT_NEAR (strongestFrequency (settled, sr, c.inputHz, 3.0 * c.inputHz), 2.0 * c.inputHz, c.toleranceHz);
    }
}

// At 200 Hz the 30 ms window holds six whole periods and the taps, half a window apart,
// read the same phase: their sin^2 + cos^2 weights give the plain level
// 1.2 x 0.75 / sqrt (0.5 N + 0.5) x input.
TEST (DoublerStage, FullOctaveMixAddsTheOctaveVoiceAtItsNominalLevel)
{
    const double sr = 48000.0;
    const float amplitude = 0.5f;
    DoublerStage d;
    busystages::change (d, [&] (DoublerStage::Settings& s) {
        s.amount01 = 1.0f;
        s.voices = 1;
        s.detuneCents = 0.0f;
        s.width01 = 1.0f;
        s.octaveMix01 = 1.0f;
    });
    d.prepare (sr, 512);

    const auto input = Stereo::mono (testsignals::sine (200.0, sr, 48000, amplitude));
    const auto out = testsignals::run (d, input);
    const auto wetR = difference (out.right, input.right);
    const double expected = 1.2 * 0.75 / std::sqrt (0.5 * 1 + 0.5) * amplitude;
    EXPECT_NEAR (testsignals::peakAbs (wetR, 9600), expected, 1e-3 * expected);
}

// The longest voice (4 voices, 60 ms: 60 x 2.2 = 132 ms, plus at most 4.6 ms of wobble
// at 30 cents) lies well inside the ring at every rate, so it is never clamped.
TEST (DoublerStage, FourVoicesAt60MsStayInsideTheRing)
{
    for (const double sr : { 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sr);
        DoublerStage d;
        busystages::change (d, [&] (DoublerStage::Settings& s) {
            s.amount01 = 1.0f;
            s.voices = 4;
            s.delayMs = 60.0f;
            s.detuneCents = 0.0f;
            s.width01 = 0.0f;
        });
        d.prepare (sr, 512);

        const double longest = 0.132 * sr;
        const double wobble = 1000.0 * (std::pow (2.0, 30.0 / 1200.0) - 1.0) / (2.0 * testsignals::pi * 0.61);
        EXPECT_LT (longest + wobble * 0.001 * sr, d.getRingSize() - 5);

        const auto input = Stereo::mono (testsignals::impulse ((int) (0.2 * sr), 0));
        const auto out = testsignals::run (d, input);
        const auto wetL = difference (out.left, input.left);
        const int onset = firstAbove (wetL, 1e-6f, (size_t) (0.120 * sr));
        EXPECT_EQ (onset, (int) std::floor (longest + 1e-9));

        // Centred (width 0): cos (pi / 4) x 1.4142 is unit gain.
        const double gain = 0.75 / std::sqrt (0.5 * 4 + 0.5);
        EXPECT_NEAR (sum (wetL, (size_t) onset, wetL.size()), gain, 1e-4);
    }
}

// A delay that jumps when an oscillator wraps would put a step into a steady tone; the
// copy of a 150 Hz sine may only change as fast as a 150 Hz sine bent by the wobble.
TEST (DoublerStage, DetunedVoicesWobbleWithoutJumps)
{
    const double sr = 48000.0;
    const float amplitude = 0.5f;
    const double f = 150.0;
    DoublerStage d;
    busystages::change (d, [&] (DoublerStage::Settings& s) {
        s.amount01 = 1.0f;
        s.voices = 4;
        s.delayMs = 20.0f;
        s.detuneCents = 30.0f;
        s.width01 = 0.0f;
        s.toneHz = 20000.0f;
    });
    d.prepare (sr, 512);

    // Six seconds pass the wrap of every voice's oscillator at least once (0.29 Hz is
    // the slowest).
    const auto input = Stereo::mono (testsignals::sine (f, sr, (int) (6.0 * sr), amplitude));
    const auto out = testsignals::run (d, input);
    const auto wetL = difference (out.left, input.left);

    // Each voice's copy has amplitude <= gain x amplitude and a frequency raised by at
    // most 1 + 1.51 r (the two-sine shape's steepest slope), well inside a factor 1.1.
    const double gain = 0.75 / std::sqrt (0.5 * 4 + 0.5);
    const double maxStep = 4.0 * gain * amplitude * 2.0 * testsignals::pi * f * 1.1 / sr;
    float largest = 0.0f;
    for (size_t i = (size_t) (0.2 * sr); i < wetL.size(); ++i)
        largest = std::max (largest, std::fabs (wetL[i] - wetL[i - 1]));
    EXPECT_LT (largest, maxStep);
    EXPECT_GT (largest, 0.2 * maxStep);
}

// Amount and width only scale and pan what the voices read, so a stage whose amount or
// width changes between blocks must give, from the next block on, what a twin set that
// way from the start gives.
TEST (DoublerStage, AnAmountOrWidthChangeBetweenBlocksTakesEffectInTheNextBlock)
{
    struct Change
    {
        const char* name;
        void (*set) (DoublerStage&, bool later);
    };
    const Change changes[] {
        { "amount", [] (DoublerStage& d, bool later) { busystages::change (d, [later] (DoublerStage::Settings& s) { s.amount01 = later ? 0.9f : 0.2f; }); } },
        { "width", [] (DoublerStage& d, bool later) { busystages::change (d, [later] (DoublerStage::Settings& s) { s.width01 = later ? 0.1f : 1.0f; }); } },
    };
    const auto left = testsignals::noise (8192, 0.5f, testsignals::testSeed());
    const auto right = testsignals::noise (8192, 0.5f, testsignals::testSeed() + 1);
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        DoublerStage changed, twin;
        for (auto* d : { &changed, &twin })
        {
            d->prepare (48000.0, 512);
            d->setSettings (busystages::fullDoubler());
        }
        change.set (changed, false);
        change.set (twin, true);

        auto l1 = left, r1 = right, l2 = left, r2 = right;
        changed.process (l1.data(), r1.data(), 4096);
        twin.process (l2.data(), r2.data(), 4096);
        change.set (changed, true);
        changed.process (l1.data() + 4096, r1.data() + 4096, 4096);
        twin.process (l2.data() + 4096, r2.data() + 4096, 4096);
        EXPECT_EQ (std::vector<float> (l1.begin() + 4096, l1.end()), std::vector<float> (l2.begin() + 4096, l2.end()));
        EXPECT_EQ (std::vector<float> (r1.begin() + 4096, r1.end()), std::vector<float> (r2.begin() + 4096, r2.end()));
    }
}
