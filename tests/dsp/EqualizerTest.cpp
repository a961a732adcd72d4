/*
 * Checks the equalizer stage against textbook filter responses, then when its bands run and what
 * becomes of their memories while they don't. One table of single-band settings drives two sweeps
 * over three sample rates: the first reads gains off the designed coefficients, the second
 * measures them on tones sent through process(). Where a test inspects a design before any audio,
 * it calls recalculate() first; elsewhere process() has to pick up the changed settings itself.
 * The pause tests run a copy of the stage that never pauses and demand identical samples from
 * both.
 */
#include "Equalizer.h"
#include "BusyStages.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRates[] { 44100.0, 48000.0, 96000.0 };

    // The stage's gain for a steady tone (a cosine, so DC and Nyquist are plain
    // constant and alternating signals), measured through process() after 0.75 s.
    double processedGain (EqStage& eq, double frequencyHz)
    {
        const double fs = eq.getSampleRate();
        const int n = (int) fs;
        const float amplitude = 0.25f;
        std::vector<float> left ((size_t) n), right ((size_t) n);
        for (int i = 0; i < n; ++i)
            left[(size_t) i] = right[(size_t) i] = amplitude * (float) std::cos (2.0 * testsignals::pi * frequencyHz * i / fs);

        eq.process (left.data(), right.data(), n);

        // At 44.1 kHz this is sample 33075 of 44100, so the filter's start-up from empty memories
        // stays out of the measurement.
        const auto from = (size_t) (0.75 * fs);
        // Both channels got the same input, so a difference would mean that their sections were
        // designed or run differently. Only the left one is measured below.
        EXPECT_EQ (left, right);
        return testsignals::toneAmplitude (left, from, frequencyHz, fs) / amplitude;
    }

    // Meaningful on a freshly prepared stage fed a signal that isn't silent: a non-zero s1 or s2
    // then shows that the section has run.
    bool memoryMoved (const Biquad& s) { return s.s1 != 0.0 || s.s2 != 0.0; }

    // One band switched on, the others flat or open (the stage's construction values).
    struct BandCase
    {
        const char* name;
        // Serves both as the index for getSection() and as the key by which cookbook() picks its
        // formula.
        int position;
        double f0;
        double gainDb; // 0 for the cuts
        // Must set the same frequency and gain as f0 and gainDb, because the expected values come
        // from those fields, not from the stage.
        std::function<void (EqStage::Settings&)> setUp;
    };

    // Each f0 and gain here is exact as a float, so the stage's float settings and the double
    // expectations agree to the last bit. The bells' Q values differ, but don't enter the
    // expectations: a bell's gain at f0, DC and Nyquist doesn't depend on Q.
    std::vector<BandCase> bandCases()
    {
        return {
            { "low cut", EqStage::lowCut, 200.0, 0.0, [] (EqStage::Settings& e) { e.lowCutHz = 200.0f; } },
            { "low shelf", EqStage::lowShelf, 300.0, 9.0, [] (EqStage::Settings& e) { e.lowShelfHz = 300.0f; e.lowShelfDb = 9.0f; } },
            { "bell 1", EqStage::bell1, 500.0, -8.0, [] (EqStage::Settings& e) { e.bellHz[0] = 500.0f; e.bellDb[0] = -8.0f; e.bellQ[0] = 2.0f; } },
            { "bell 2", EqStage::bell2, 2000.0, 6.0, [] (EqStage::Settings& e) { e.bellHz[1] = 2000.0f; e.bellDb[1] = 6.0f; e.bellQ[1] = 0.7f; } },
            { "bell 3", EqStage::bell3, 6000.0, -12.0, [] (EqStage::Settings& e) { e.bellHz[2] = 6000.0f; e.bellDb[2] = -12.0f; e.bellQ[2] = 4.0f; } },
            { "high shelf", EqStage::highShelf, 4000.0, -7.5, [] (EqStage::Settings& e) { e.highShelfHz = 4000.0f; e.highShelfDb = -7.5f; } },
            { "high cut", EqStage::highCut, 8000.0, 0.0, [] (EqStage::Settings& e) { e.highCutHz = 8000.0f; } },
        };
    }

    struct Expected
    {
        // Linear gains, not decibels.
        double atF0, atDc, atNyquist;
    };

    // Audio EQ Cookbook (R. Bristow-Johnson): with A = 10^(dB/40) a bell has A^2 at f0
    // and 1 at both ends; a shelf reaches A^2 on its own side, 1 on the other and A
    // (half the dB) at f0; the second-order cuts pass 1, block 0 and have |H| = Q at f0.
    Expected cookbook (int position, double gainDb)
    {
        // For the low shelf at 9 dB, A = 10^0.225, about 1.679, so the expected gains are 1.679 at
        // f0, 2.818 at DC and 1 at Nyquist.
        const double A = std::pow (10.0, gainDb / 40.0);
        const double q = butterworthQ;
        switch (position)
        {
            case EqStage::lowCut: return { q, 0.0, 1.0 };
            case EqStage::lowShelf: return { A, A * A, 1.0 };
            case EqStage::highShelf: return { A, 1.0, A * A };
            case EqStage::highCut: return { q, 1.0, 0.0 };
            // The three bells land here. At -8 dB, A * A = 10^-0.4, about 0.398, at f0.
            default: return { A * A, 1.0, 1.0 };
        }
    }

    // Tests pass process() buffers of up to a second, far longer than the 512 given here, so they
    // also rely on it accepting such lengths.
    EqStage preparedEq (double fs)
    {
        EqStage eq;
        eq.prepare (fs, 512);
        return eq;
    }
}

TEST (EqStage, EachDesignedBandMatchesTheCookbookAtItsFrequencyDcAndNyquist)
{
    for (double fs : sampleRates)
        for (const auto& band : bandCases())
        {
            SCOPED_TRACE (std::string (band.name) + " at " + std::to_string ((int) fs) + " Hz");
            auto eq = preparedEq (fs);
            busystages::change (eq, band.setUp);
            // No audio runs in this test, so the sections must be brought up to date by hand
            // before they are read.
            eq.recalculate();

            const auto expected = cookbook (band.position, band.gainDb);
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto& s = eq.getSection (ch, band.position);
                // The magnitude is computed from the coefficients, with no 32-bit audio in
                // between, which is why the tolerance can be so much tighter than for processed
                // tones.
                EXPECT_NEAR (testsignals::sectionMagnitude (s, band.f0, fs), expected.atF0, 1e-9);
                EXPECT_NEAR (testsignals::sectionMagnitude (s, 0.0, fs), expected.atDc, 1e-9);
                EXPECT_NEAR (testsignals::sectionMagnitude (s, fs / 2.0, fs), expected.atNyquist, 1e-9);
            }
        }
}

TEST (EqStage, ProcessedTonesMatchTheCookbookAtEachBandsFrequencyDcAndNyquist)
{
    // Measured on the 32-bit output after 0.75 s; 1e-3 is about 0.01 dB.
    for (double fs : sampleRates)
        for (const auto& band : bandCases())
        {
            SCOPED_TRACE (std::string (band.name) + " at " + std::to_string ((int) fs) + " Hz");
            const auto expected = cookbook (band.position, band.gainDb);
            const double points[3][2] { { band.f0, expected.atF0 }, { 0.0, expected.atDc }, { fs / 2.0, expected.atNyquist } };
            for (const auto& point : points)
            {
                SCOPED_TRACE ("at " + std::to_string (point[0]) + " Hz");
                // A new stage for each tone, so that no memory left by the previous one leaks into
                // the measurement.
                auto eq = preparedEq (fs);
                busystages::change (eq, band.setUp);
                EXPECT_NEAR (processedGain (eq, point[0]), point[1], 1e-3);
            }
        }
}

// Pins the switching points: a bell or shelf rests only at exactly 0 dB, the high cut runs at
// 19989 Hz but not at 19990 Hz, and the low cut rests at 20.5 Hz but runs at 21 Hz.
TEST (EqStage, ABandRunsOnlyWhenItsGainIsNotZeroOrItsCutIsClosed)
{
    struct Case
    {
        const char* name;
        std::function<void (EqStage::Settings&)> setUp;
        // The complete list: a position missing from it is required to stay idle.
        std::vector<int> running;
    };

    // The parameter defaults: low cut 80 Hz, every gain 0 dB, high cut 20 kHz.
    const auto defaults = [] (EqStage::Settings& e) { e.lowCutHz = 80.0f; e.highCutHz = 20000.0f; };

    const Case cases[] {
        // clang-format off
        { "parameter defaults", defaults, { EqStage::lowCut } },
        { "bell at exactly 0 dB", [&] (EqStage::Settings& e) { defaults (e); e.bellDb[1] = 0.0f; }, { EqStage::lowCut } },
        { "bell at 0.1 dB", [&] (EqStage::Settings& e) { defaults (e); e.bellDb[1] = 0.1f; }, { EqStage::lowCut, EqStage::bell2 } },
        { "bell at -0.1 dB", [&] (EqStage::Settings& e) { defaults (e); e.bellDb[2] = -0.1f; }, { EqStage::lowCut, EqStage::bell3 } },
        { "shelves at 0.1 dB", [&] (EqStage::Settings& e) { defaults (e); e.lowShelfDb = 0.1f; e.highShelfDb = -0.1f; },
          { EqStage::lowCut, EqStage::lowShelf, EqStage::highShelf } },
        { "high cut at 19989 Hz", [&] (EqStage::Settings& e) { defaults (e); e.highCutHz = 19989.0f; }, { EqStage::lowCut, EqStage::highCut } },
        { "high cut at 19990 Hz", [&] (EqStage::Settings& e) { defaults (e); e.highCutHz = 19990.0f; }, { EqStage::lowCut } },
        { "low cut at 20 Hz", [] (EqStage::Settings& e) { e.lowCutHz = 20.0f; }, {} },
        { "low cut at 20.5 Hz", [] (EqStage::Settings& e) { e.lowCutHz = 20.5f; }, {} },
        { "low cut at 21 Hz", [] (EqStage::Settings& e) { e.lowCutHz = 21.0f; }, { EqStage::lowCut } },
    };
    // clang-format on

    const auto input = testsignals::noise (4096, 0.5f, testsignals::testSeed());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto eq = preparedEq (44100.0);
        busystages::change (eq, c.setUp);
        auto left = input, right = input;
        eq.process (left.data(), right.data(), (int) left.size());

        for (int p = 0; p < EqStage::numPositions; ++p)
        {
            SCOPED_TRACE ("position " + std::to_string (p));
            const bool expected = std::find (c.running.begin(), c.running.end(), p) != c.running.end();
            // The stage's own report and the memories of both channels must agree, so a band that
            // claims to rest but still filters fails here, as does one that runs on one channel
            // only.
            EXPECT_EQ (eq.bandRuns (p), expected);
            EXPECT_EQ (memoryMoved (eq.getSection (0, p)), expected);
            EXPECT_EQ (memoryMoved (eq.getSection (1, p)), expected);
        }

        // With no band running the samples must come out untouched, not merely close to the input.
        if (c.running.empty())
        {
            EXPECT_EQ (left, input);
            EXPECT_EQ (right, input);
        }
    }
}

// The setting of 19989 Hz is low enough for the band to run, yet lies above the 19845 Hz margin,
// so the design must use the margin instead. At 48 kHz the same factor gives 21600 Hz, and the
// setting would not reach it.
TEST (EqStage, AHighCutJustBelowTheTopRunsAndDesignsAtTheNyquistMarginAt44k1)
{
    // 0.45 x 44100 = 19845 Hz: the section has its -3 dB point (|H| = Q) there.
    constexpr double fs = 44100.0;
    auto eq = preparedEq (fs);
    busystages::change (eq, [] (EqStage::Settings& s) { s.highCutHz = 19989.0f; });
    eq.recalculate();
    // Stops the test here if the band rests, since the gains below would then say nothing about
    // the design in use.
    ASSERT_TRUE (eq.bandRuns (EqStage::highCut));
    EXPECT_NEAR (testsignals::sectionMagnitude (eq.getSection (0, EqStage::highCut), 19845.0, fs), butterworthQ, 1e-9);
    EXPECT_NEAR (testsignals::sectionMagnitude (eq.getSection (1, EqStage::highCut), 19845.0, fs), butterworthQ, 1e-9);

    // A second stage without recalculate(), to show that process() arrives at the same limited
    // design.
    auto processed = preparedEq (fs);
    busystages::change (processed, [] (EqStage::Settings& s) { s.highCutHz = 19989.0f; });
    EXPECT_NEAR (processedGain (processed, 19845.0), butterworthQ, 1e-3);
}

TEST (EqStage, SwitchedOffItPassesBitExactlyAndResumesFromFrozenMemories)
{
    const auto a = testsignals::noise (3000, 0.5f, testsignals::testSeed());
    const auto b = testsignals::noise (2000, 0.5f, testsignals::testSeed() + 1);
    const auto c = testsignals::noise (3000, 0.5f, testsignals::testSeed() + 2);

    auto eq = preparedEq (48000.0);
    eq.setSettings (busystages::allBandsActive());
    // Copied before any audio, so both start from equal state. The reference hears a and then c,
    // never b.
    auto reference = eq;

    auto l = a, r = a;
    eq.process (l.data(), r.data(), (int) l.size());
    auto rl = a, rr = a;
    reference.process (rl.data(), rr.data(), (int) rl.size());

    // Filled channel by channel, position by position; the lookup below, ch * numPositions + p,
    // depends on this order.
    std::vector<Biquad> frozen;
    for (int ch = 0; ch < 2; ++ch)
        for (int p = 0; p < EqStage::numPositions; ++p)
            frozen.push_back (eq.getSection (ch, p));

    // Off, with a moved value that would call for a redesign.
    busystages::change (eq, [] (EqStage::Settings& s) { s.on = false; s.bellQ[0] = 3.0f; });
    auto bl = b, br = b;
    eq.process (bl.data(), br.data(), (int) bl.size());
    EXPECT_EQ (bl, b);
    EXPECT_EQ (br, b);
    for (int ch = 0; ch < 2; ++ch)
        for (int p = 0; p < EqStage::numPositions; ++p)
        {
            const auto& now = eq.getSection (ch, p);
            const auto& then = frozen[(size_t) (ch * EqStage::numPositions + p)];
            // s1 and s2 show that no audio reached the section. b0 shows that it wasn't
            // redesigned, since the new Q would change it for bell 1.
            EXPECT_TRUE (now.s1 == then.s1 && now.s2 == then.s2 && now.b0 == then.b0) << ch << ", " << p;
        }

    // The old Q has to return along with the switch, or the design would differ from the
    // reference's and the outputs could not match.
    busystages::change (eq, [] (EqStage::Settings& s) { s.on = true; s.bellQ[0] = busystages::allBandsActive().bellQ[0]; });
    auto cl = c, cr = c;
    eq.process (cl.data(), cr.data(), (int) cl.size());
    auto refl = c, refr = c;
    reference.process (refl.data(), refr.data(), (int) refl.size());
    // Exact equality also rules out a fade or a memory reset on resuming: the stage must carry on
    // as if b had never been played.
    EXPECT_EQ (cl, refl);
    EXPECT_EQ (cr, refr);
}

TEST (EqStage, ABellBackAtZeroDbKeepsItsMemoryAndResumesFromIt)
{
    const auto a = testsignals::noise (3000, 0.5f, testsignals::testSeed());
    const auto b = testsignals::noise (2000, 0.5f, testsignals::testSeed() + 1);
    const auto c = testsignals::noise (3000, 0.5f, testsignals::testSeed() + 2);

    // The bell alone, so its pauses leave the signal bit-exact.
    auto eq = preparedEq (48000.0);
    busystages::change (eq, [] (EqStage::Settings& s) { s.bellDb[1] = 6.0f; });
    // Stays at 6 dB throughout and skips b, so it shows what an unbroken run from a to c sounds
    // like.
    auto reference = eq;

    auto l = a, r = a;
    eq.process (l.data(), r.data(), (int) l.size());
    auto rl = a, rr = a;
    reference.process (rl.data(), rr.data(), (int) rl.size());
    // A copy by value, so processing b can't alter it.
    const Biquad memory = eq.getSection (0, EqStage::bell2);

    busystages::change (eq, [] (EqStage::Settings& s) { s.bellDb[1] = 0.0f; });
    auto bl = b, br = b;
    eq.process (bl.data(), br.data(), (int) bl.size());
    EXPECT_EQ (bl, b);
    EXPECT_EQ (eq.getSection (0, EqStage::bell2).s1, memory.s1);
    EXPECT_EQ (eq.getSection (0, EqStage::bell2).s2, memory.s2);

    // Going back to 6 dB must give the very same coefficients as before, as the comparison with
    // the reference allows no rounding difference.
    busystages::change (eq, [] (EqStage::Settings& s) { s.bellDb[1] = 6.0f; });
    auto cl = c, cr = c;
    eq.process (cl.data(), cr.data(), (int) cl.size());
    auto refl = c, refr = c;
    reference.process (refl.data(), refr.data(), (int) refl.size());
    EXPECT_EQ (cl, refl);
}
