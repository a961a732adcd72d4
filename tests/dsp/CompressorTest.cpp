/*
 * Checks a stereo compressor stage against formulas and against copies of itself. The static curve
 * is evaluated directly through staticGainDb; the other tests prepare a stage, edit its settings
 * through busystages::change, run a constant level or noise through process, and then read the cut
 * with getGainChangeDb. The gain state lives in the stage and carries over from one process call
 * to the next, so the order and length of the runs within a test are part of its expectation.
 * Where exact behaviour matters, a twin or a copied stage supplies the reference and samples are
 * compared for equality.
 */
#include "Compressor.h"
#include "BusyStages.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRates[] { 44100.0, 48000.0, 96000.0 };

    // Gain change in dB for a further dB above the knee: ratio 1 gives 0, ratio 3 gives -2/3 and
    // ratio 20 gives -0.95. The result is zero or negative for ratios of 1 and up, which is the
    // form staticGainDb takes.
    float slopeFor (float ratio) { return 1.0f / ratio - 1.0f; }

    float fromDb (double db) { return (float) std::pow (10.0, db / 20.0); }

    // The stage keeps its default settings here, so a test that depends on a particular knee,
    // ratio or time sets it afterwards, and others read the default back through getSettings.
    CompressorStage preparedCompressor (double fs)
    {
        CompressorStage c;
        c.prepare (fs, 512);
        return c;
    }

    // Runs a constant (DC) level through a stereo pair for n samples.
    void runLevel (CompressorStage& c, float level, int n, std::vector<float>* out = nullptr)
    {
        // A constant has no ripple, so the detector sees the same magnitude at each sample and n
        // counts exact steps of the gain recursion. The right channel has the opposite sign but an
        // equal magnitude. State stays in c, so consecutive calls act as one continuous signal.
        std::vector<float> left ((size_t) n, level), right ((size_t) n, -level);
        c.process (left.data(), right.data(), n);
        if (out != nullptr)
            *out = left;
    }
}

TEST (CompressorStage, TheStaticCurveFollowsTheQuadraticSoftKneeTable)
{
    // Soft knee of Giannoulis, Massberg and Reiss (JAES 2012): with the level x dB over
    // the threshold, knee width W and slope s = 1/R - 1, the gain is 0 for 2x < -W,
    // s (x + W/2)^2 / (2W) inside the knee and s x above it.
    struct Row
    {
        float overDb, kneeDb, ratio;
        double expectedDb;
    };
    // Slope for ratio 3, -2/3. With a 6 dB knee, 1.5 dB under the threshold gives -2/3 * 1.5^2 /
    // 12 = -0.125 dB, and 1.5 dB over it gives -2/3 * 4.5^2 / 12 = -1.125 dB.
    const double s3 = 1.0 / 3.0 - 1.0;
    const Row rows[] {
        { -10.0f, 6.0f, 3.0f, 0.0 },
        { -3.0f, 6.0f, 3.0f, 0.0 }, // lower edge of the knee
        { -1.5f, 6.0f, 3.0f, s3 * 1.5 * 1.5 / 12.0 },
        { 0.0f, 6.0f, 3.0f, -0.5 }, // at threshold: s W / 8
        { 1.5f, 6.0f, 3.0f, s3 * 4.5 * 4.5 / 12.0 },
        { 3.0f, 6.0f, 3.0f, -2.0 }, // upper edge, on the straight line
        { 6.0f, 6.0f, 3.0f, -4.0 },
        { -0.001f, 0.0f, 3.0f, 0.0 }, // hard knee
        { 0.0f, 0.0f, 3.0f, 0.0 },
        { 0.001f, 0.0f, 3.0f, s3 * 0.001 },
        { 12.0f, 0.0f, 3.0f, -8.0 },
        { 0.0f, 6.0f, 1.0f, 0.0 }, // ratio 1: slope 0
        { 20.0f, 6.0f, 1.0f, 0.0 },
        { 0.0f, 12.0f, 20.0f, -0.95 * 36.0 / 24.0 },
        { 6.0f, 12.0f, 20.0f, -0.95 * 6.0 },
        { 30.0f, 24.0f, 20.0f, -0.95 * 30.0 },
    };

    for (const auto& r : rows)
    {
        SCOPED_TRACE ("over " + std::to_string (r.overDb) + " dB, knee " + std::to_string (r.kneeDb)
                      + " dB, ratio " + std::to_string (r.ratio));
        const float g = CompressorStage::staticGainDb (r.overDb, r.kneeDb, slopeFor (r.ratio));
        // With knee width 0 the quadratic's divisor 2W is zero, and exactly at the threshold it
        // would be 0/0, so the hard-knee rows must take a straight branch to stay finite.
        EXPECT_TRUE (std::isfinite (g));
        EXPECT_NEAR (g, r.expectedDb, 1e-5);
    }
}

TEST (CompressorStage, TheStaticCurveIsContinuousAndNeverRisesWithLevel)
{
    for (float knee : { 0.0f, 0.5f, 6.0f, 24.0f })
        for (float ratio : { 1.0f, 1.5f, 3.0f, 20.0f })
        {
            SCOPED_TRACE ("knee " + std::to_string (knee) + ", ratio " + std::to_string (ratio));
            const float slope = slopeFor (ratio);
            // 8000 steps of 0.01 dB sweep from 40 dB below the threshold to 40 dB above it, which
            // spans even the 24 dB knee with its edges at -12 and +12.
            const float step = 0.01f;
            float previous = CompressorStage::staticGainDb (-40.0f, knee, slope);
            for (int i = 1; i <= 8000; ++i)
            {
                const float g = CompressorStage::staticGainDb (-40.0f + step * (float) i, knee, slope);
                ASSERT_LE (g, 0.0f);
                ASSERT_LE (g, previous + 1e-6f);
                // The curve is nowhere steeper than its slope above the knee, so one step may
                // deepen the cut by at most slope times step: 0.0095 dB at ratio 20. A jump at a
                // knee edge would exceed that; the 1e-4 covers float rounding.
                ASSERT_LE (previous - g, -slope * step + 1e-4f);
                previous = g;
            }
        }
}

TEST (CompressorStage, ASteadyLevelSettlesOnTheStaticCurve)
{
    struct Row
    {
        float overDb, kneeDb, ratio, makeupDb;
    };
    const Row rows[] {
        { -10.0f, 6.0f, 3.0f, 0.0f },
        { -3.0f, 6.0f, 3.0f, 0.0f },
        { 0.0f, 6.0f, 3.0f, 0.0f },
        { 3.0f, 6.0f, 3.0f, 0.0f },
        { 10.0f, 6.0f, 3.0f, 4.0f },
        { 10.0f, 0.0f, 8.0f, 0.0f },
        { 20.0f, 12.0f, 20.0f, 12.0f },
    };

    for (double fs : sampleRates)
        for (const auto& r : rows)
        {
            SCOPED_TRACE ("over " + std::to_string (r.overDb) + " dB, knee " + std::to_string (r.kneeDb)
                          + ", ratio " + std::to_string (r.ratio) + " at " + std::to_string ((int) fs));
            // A fresh stage for each row, so no cut is left over from the row before.
            auto c = preparedCompressor (fs);
            busystages::change (c, [&] (CompressorStage::Settings& s) {
                s.kneeDb = r.kneeDb;
                s.ratio = r.ratio;
                s.makeupDb = r.makeupDb;
            });
            // The level is set relative to whatever threshold the stage has by default, so the
            // rows hold without knowing it.
            const float level = fromDb (c.getSettings().thresholdDb + r.overDb);
            std::vector<float> out;
            // Two seconds have to outlast the default attack by far: the deepest row, -19 dB,
            // comes within the 0.001 dB tolerance only after about ten time constants.
            runLevel (c, level, (int) (2.0 * fs), &out);

            const double expectedDb = CompressorStage::staticGainDb (r.overDb, r.kneeDb, slopeFor (r.ratio));
            // The reported gain change leaves out the make-up, while the output includes it. For
            // 10 dB over at ratio 3 with 4 dB make-up, the report is -6.67 dB and the output sits
            // at -2.67 dB, a factor of about 0.736.
            EXPECT_NEAR (c.getGainChangeDb(), expectedDb, 1e-3);
            EXPECT_NEAR (out.back() / level, fromDb (expectedDb + r.makeupDb), 1e-4);
        }
}

TEST (CompressorStage, TheCutDeepensWithTheAttackTimeAndRecoversWithTheReleaseTime)
{
    // A one-pole in dB: after n samples of a step the gain has covered 1 - exp(-n / (t fs))
    // of the way. Times below 0.05 ms (attack) and 1 ms (release) count as those. With
    // coefficients this close to 1 the 32-bit recursion rounds its way to within a few
    // thousandths of a dB of the ideal curve, hence the tolerance.
    struct Row
    {
        float attackMs, releaseMs;
        double effectiveAttackMs, effectiveReleaseMs;
    };
    const Row rows[] {
        { 8.0f, 120.0f, 8.0, 120.0 },
        { 0.1f, 10.0f, 0.1, 10.0 },
        { 100.0f, 1000.0f, 100.0, 1000.0 },
        { 0.0f, 0.0f, 0.05, 1.0 },
    };

    for (double fs : sampleRates)
        for (const auto& r : rows)
        {
            SCOPED_TRACE ("attack " + std::to_string (r.attackMs) + " ms, release " + std::to_string (r.releaseMs)
                          + " ms at " + std::to_string ((int) fs));
            auto c = preparedCompressor (fs);
            busystages::change (c, [&] (CompressorStage::Settings& s) {
                s.attackMs = r.attackMs;
                s.releaseMs = r.releaseMs;
            });
            const double target = CompressorStage::staticGainDb (12.0f, c.getSettings().kneeDb, slopeFor (c.getSettings().ratio));

            const double attackSeconds = r.effectiveAttackMs * 0.001;
            // Very short attacks span few samples: 0.05 ms at 44.1 kHz is 2.2 samples, rounded to
            // 2. The expected value below uses the rounded count, 1 - exp(-2 / 2.205) = 0.60 of
            // the way, instead of assuming the usual 0.63.
            const int attackSamples = std::max (1, (int) std::lround (attackSeconds * fs));
            runLevel (c, fromDb (c.getSettings().thresholdDb + 12.0f), attackSamples);
            EXPECT_NEAR (c.getGainChangeDb(), target * (1.0 - std::exp (-attackSamples / (attackSeconds * fs))), 5e-3);

            // Twenty more time constants leave about 2e-9 of the step, and the added 10 ms gives
            // the shortest attacks hundreds of samples to settle.
            runLevel (c, fromDb (c.getSettings().thresholdDb + 12.0f), (int) ((20.0 * attackSeconds + 0.01) * fs));
            // The release is measured from the value actually reached, so the small rounding
            // offset left by the attack does not count against it.
            const double settled = c.getGainChangeDb();
            ASSERT_NEAR (settled, target, 5e-3);

            // Silence reads as -180 dB, far under the knee: the gain releases towards 0 dB.
            const double releaseSeconds = r.effectiveReleaseMs * 0.001;
            const int releaseSamples = (int) std::lround (releaseSeconds * fs);
            runLevel (c, 0.0f, releaseSamples);
            EXPECT_NEAR (c.getGainChangeDb(), settled * std::exp (-releaseSamples / (releaseSeconds * fs)), 5e-3);
            // Together with the run above this makes ten release times, which leaves exp(-10),
            // about 0.005 % of the cut.
            runLevel (c, 0.0f, 9 * releaseSamples);
            EXPECT_NEAR (c.getGainChangeDb(), settled * std::exp (-10.0), 5e-3);
            // The release may approach 0 dB but must not overshoot into a boost.
            EXPECT_LE (c.getGainChangeDb(), 0.0f);
        }
}

TEST (CompressorStage, AtRatioOneOnlyTheMixedInPartGetsTheMakeUpGain)
{
    struct Row
    {
        float mix, makeupDb;
    };
    const Row rows[] { { 1.0f, 6.0f }, { 0.5f, 6.0f }, { 0.25f, 12.0f }, { 0.0f, 24.0f }, { 1.0f, 0.0f } };
    const auto input = testsignals::noise (20000, 1.0f, testsignals::testSeed());

    for (const auto& r : rows)
    {
        SCOPED_TRACE ("mix " + std::to_string (r.mix) + ", make-up " + std::to_string (r.makeupDb) + " dB");
        auto c = preparedCompressor (48000.0);
        busystages::change (c, [&] (CompressorStage::Settings& s) {
            s.ratio = 1.0f;
            // Full-scale noise lies far above -60 dB, so it is the zero slope, not a quiet input,
            // that keeps the cut at exactly 0.
            s.thresholdDb = -60.0f;
            s.makeupDb = r.makeupDb;
            s.mix01 = r.mix;
        });
        auto left = input, right = input;
        c.process (left.data(), right.data(), (int) left.size());

        EXPECT_EQ (c.getGainChangeDb(), 0.0f);
        // Dry and processed parts add linearly: mix 0.5 with 6 dB gives 0.5 + 0.5 * 1.995 = 1.498,
        // and mix 0 gives 1 whatever the make-up.
        const double gain = (1.0 - r.mix) + r.mix * std::pow (10.0, r.makeupDb / 20.0);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR (left[i], input[i] * gain, 1e-6 * gain) << "sample " << i;
        EXPECT_EQ (left, right);
    }
}

// Make-up gain does not feed back into the gain state, so a stage whose make-up changes
// between blocks must give, from the next block on, what a twin set that way from the
// start gives.
TEST (CompressorStage, AMakeUpChangeBetweenBlocksTakesEffectInTheNextBlock)
{
    const auto input = testsignals::noise (4096, 0.8f, testsignals::testSeed());
    for (const float later : { 6.0f, -3.0f, 0.0f })
    {
        SCOPED_TRACE (later);
        auto changed = preparedCompressor (48000.0);
        auto twin = preparedCompressor (48000.0);
        changed.setSettings (busystages::compressing());
        twin.setSettings (busystages::compressing());
        busystages::change (changed, [&] (CompressorStage::Settings& s) { s.makeupDb = 2.0f; });
        busystages::change (twin, [&] (CompressorStage::Settings& s) { s.makeupDb = later; });

        auto l1 = input, r1 = input, l2 = input, r2 = input;
        // Both stages see the same input and differ only in make-up, so their gain states stay
        // equal through this block although their outputs differ.
        changed.process (l1.data(), r1.data(), 2048);
        twin.process (l2.data(), r2.data(), 2048);
        busystages::change (changed, [&] (CompressorStage::Settings& s) { s.makeupDb = later; });
        changed.process (l1.data() + 2048, r1.data() + 2048, 2048);
        twin.process (l2.data() + 2048, r2.data() + 2048, 2048);
        // Only the second halves are compared. Exact equality also rules out a glide from the old
        // 2 dB to the new make-up.
        EXPECT_EQ (std::vector<float> (l1.begin() + 2048, l1.end()), std::vector<float> (l2.begin() + 2048, l2.end()));
    }
}

TEST (CompressorStage, AtMixZeroTheInputPassesUnchangedWhileTheCutIsStillMeasured)
{
    auto c = preparedCompressor (48000.0);
    busystages::change (c, [&] (CompressorStage::Settings& s) {
        s.thresholdDb = -60.0f;
        s.ratio = 20.0f;
        // A make-up of 24 dB is nearly a 16-fold gain, so even a slight leak of the processed side
        // would show in the output.
        s.makeupDb = 24.0f;
        s.mix01 = 0.0f;
    });
    const auto inL = testsignals::noise (20000, 1.0f, testsignals::testSeed());
    const auto inR = testsignals::noise (20000, 0.3f, testsignals::testSeed() + 1);
    auto left = inL, right = inR;
    c.process (left.data(), right.data(), (int) left.size());

    EXPECT_EQ (left, inL);
    EXPECT_EQ (right, inR);
    // At ratio 20 a 30 dB cut needs a level about 32 dB over the threshold, so the detector must
    // have followed the loud noise despite the mix of 0.
    EXPECT_LT (c.getGainChangeDb(), -30.0f);
}

TEST (CompressorStage, SwitchedOffItReportsNoGainChangeAndResumesFromTheFrozenGain)
{
    const auto loud = testsignals::noise (9600, 1.0f, testsignals::testSeed());
    const auto held = testsignals::noise (4800, 1.0f, testsignals::testSeed() + 1);

    auto c = preparedCompressor (48000.0);
    auto l = loud, r = loud;
    c.process (l.data(), r.data(), (int) l.size());
    ASSERT_LT (c.getGainChangeDb(), -3.0f);
    const float frozen = c.getGainDb();
    // Copied before the switch-off, the reference never sees the held block. If the stage kept
    // listening while off, the two would differ after the restart.
    auto reference = c;

    busystages::change (c, [&] (CompressorStage::Settings& s) { s.on = false; });
    auto hl = held, hr = held;
    c.process (hl.data(), hr.data(), (int) hl.size());
    // While off, getGainChangeDb reports 0 but getGainDb still returns the stored state, which is
    // what the stage resumes from.
    EXPECT_EQ (c.getGainChangeDb(), 0.0f);
    EXPECT_EQ (c.getGainDb(), frozen);
    EXPECT_EQ (hl, held);
    EXPECT_EQ (hr, held);

    busystages::change (c, [&] (CompressorStage::Settings& s) { s.on = true; });
    auto al = loud, ar = loud, rl = loud, rr = loud;
    c.process (al.data(), ar.data(), (int) al.size());
    reference.process (rl.data(), rr.data(), (int) rl.size());
    EXPECT_EQ (al, rl);
    EXPECT_EQ (c.getGainChangeDb(), reference.getGainChangeDb());
}

TEST (CompressorStage, BothChannelsGetTheGainOfTheLouderOne)
{
    auto c = preparedCompressor (48000.0);
    const auto loud = testsignals::sine (220.0, 48000.0, 48000, 0.9f);
    const auto quiet = testsignals::sine (330.0, 48000.0, 48000, 0.01f); // under the threshold alone
    auto left = loud, right = quiet;
    c.process (left.data(), right.data(), (int) left.size());
    ASSERT_LT (c.getGainChangeDb(), -3.0f);

    for (size_t i = 24000; i < left.size(); ++i)
    {
        // Near a zero crossing the quotients below would divide by almost nothing and magnify
        // rounding, so those samples are skipped.
        if (std::fabs (loud[i]) > 0.1f && std::fabs (quiet[i]) > 1e-3f)
        {
            // Output over input is the gain at that sample. The quiet channel would get no cut on
            // its own, so equal quotients show that it follows the loud one.
            ASSERT_NEAR (right[i] / quiet[i], left[i] / loud[i], 1e-5) << "sample " << i;
        }
    }
}
