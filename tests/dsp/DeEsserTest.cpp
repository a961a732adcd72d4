/*
 * Checks a stereo de-esser stage that detects sibilance through a high-pass and a peak follower
 * and cuts it with a bell filter in each channel. Expected levels come from closed-form models of
 * the high-pass and the follower, so a threshold can be placed a known distance below what the
 * detector reads. The tests prepare a stage, run noise or tones through it in place, then read the
 * reduction, the envelope and the filter sections. Filter memory, envelope and cut persist between
 * runs, and several tests rest on this by comparing against a snapshot or a copy taken midway.
 */
#include "DeEsser.h"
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

    // The gain must be above zero: 0 would give minus infinity.
    double toDb (double gain) { return 20.0 * std::log10 (gain); }

    // |H| of the second-order high-pass at frequencyHz: the analog Butterworth-type
    // response s^2 / (s^2 + s/Q + 1) after the bilinear transform, which maps f to
    // tan(pi f / fs) / tan(pi f0 / fs) on the analog axis.
    double highPassGain (double frequencyHz, double cornerHz, double sampleRate)
    {
        // At the corner itself w is 1, the first term under the root vanishes, and the result is
        // butterworthQ.
        const double w = std::tan (testsignals::pi * frequencyHz / sampleRate)
                       / std::tan (testsignals::pi * cornerHz / sampleRate);
        return w * w / std::sqrt ((1.0 - w * w) * (1.0 - w * w) + (w / butterworthQ) * (w / butterworthQ));
    }

    // Where a peak follower with attack time ta and release time tr settles on a sine of
    // amplitude 1, when both times are long against the period: each half cycle the
    // attack gains integral (|sin| - e) / ta over the cap above e = 1 - eps, which is
    // (2/3) (2 eps)^1.5 / (2 pi f ta), and the release gives back (e - mean |sin|) / (2 f tr).
    // Balancing the two gives (2 eps)^1.5 = (3 pi / 2) (ta / tr) (1 - 2/pi - eps).
    double sineFollowerLevelDb (double attackSeconds, double releaseSeconds)
    {
        double lo = 0.0, hi = 0.5;
        for (int i = 0; i < 60; ++i)
        {
            // Bisection: the gain term rises with eps and the loss term falls, so they cross once.
            // At eps 0 the loss is larger and at 0.5 it is negative, so the bracket holds the
            // crossing. For 1 ms and 40 ms it lies near eps = 0.055, a level of about -0.49 dB.
            const double eps = 0.5 * (lo + hi);
            const double gain = std::pow (2.0 * eps, 1.5);
            const double loss = 1.5 * testsignals::pi * attackSeconds / releaseSeconds * (1.0 - 2.0 / testsignals::pi - eps);
            (gain > loss ? hi : lo) = eps;
        }
        return toDb (1.0 - lo);
    }

    DeEsserStage preparedDeEsser (double fs, float frequencyHz, float thresholdDb, float amount)
    {
        DeEsserStage ds;
        // The braces fill Settings by position: on, frequency, threshold, amount. They are in
        // place before prepare, so the stage starts out with them.
        ds.setSettings ({ true, frequencyHz, thresholdDb, amount });
        ds.prepare (fs, 512);
        return ds;
    }

    void run (DeEsserStage& ds, std::vector<float>& left, std::vector<float>& right)
    {
        ds.process (left.data(), right.data(), (int) left.size());
    }

    // A copy of the stage's observable state: detector readings plus both high-passes and both
    // bells with their memories, to prove that a block left nothing changed.
    struct Snapshot
    {
        float envelope, reductionDb, appliedDb;
        Biquad sections[4];

        explicit Snapshot (const DeEsserStage& ds)
            : envelope (ds.getEnvelope()), reductionDb (ds.getReductionDb()), appliedDb (ds.getAppliedDb())
        {
            for (int i = 0; i < 4; ++i)
                sections[i] = ds.getSection (i);
        }

        // Compares exactly, without a tolerance, and takes in the filter memories s1 and s2 as
        // well as the coefficients. A NaN in a compared value makes the result false.
        bool sameAs (const DeEsserStage& ds) const
        {
            bool same = envelope == ds.getEnvelope() && reductionDb == ds.getReductionDb() && appliedDb == ds.getAppliedDb();
            for (int i = 0; i < 4; ++i)
                same = same && testsignals::coefficients (sections[i]) == testsignals::coefficients (ds.getSection (i))
                    && sections[i].s1 == ds.getSection (i).s1 && sections[i].s2 == ds.getSection (i).s2;
            return same;
        }
    };
}

TEST (DeEsserStage, ASteadySibilantSettlesAtExcessTimesAmountCappedAt15Db)
{
    // A tone at the bell's centre (1.25 x the detection frequency); the threshold is
    // set relative to the level the detector's envelope settles at: the tone's
    // amplitude after the high-pass, less the ripple of the 1 ms / 40 ms follower.
    struct Case
    {
        double overDb;
        float amount;
        double expectedDb;
    };
    // The expected cut is excess times amount, held to the range 0 to 15 dB: 30 * 0.6 = 18 and 40
    // * 0.5 = 20 both stop at 15, and an excess of -6 gives no cut.
    const Case cases[] {
        { 10.0, 0.5f, 5.0 },
        { 20.0, 0.5f, 10.0 },
        { 6.0, 1.0f, 6.0 },
        { 30.0, 0.6f, 15.0 },
        { 40.0, 0.5f, 15.0 },
        { 20.0, 1.0f, 15.0 },
        { -6.0, 1.0f, 0.0 },
    };

    constexpr double fs = 48000.0;
    constexpr float detectHz = 7000.0f;
    constexpr double toneHz = 1.25 * detectHz;
    const float amplitude = 0.5f;
    const double detectedDb = toDb (amplitude * highPassGain (toneHz, detectHz, fs)) + sineFollowerLevelDb (0.001, 0.04);
    // One second is 25 release times, so the envelope has settled well before the last quarter,
    // where the tone is measured.
    const auto input = testsignals::sine (toneHz, fs, (int) fs, amplitude);
    const auto from = (size_t) (0.75 * fs);

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("excess " + std::to_string (c.overDb) + " dB, amount " + std::to_string (c.amount));
        // The threshold goes overDb below the level the detector will read. An excess of 10 dB at
        // amount 0.5 must then give a 5 dB cut.
        auto ds = preparedDeEsser (fs, detectHz, (float) (detectedDb - c.overDb), c.amount);
        auto left = input, right = input;
        run (ds, left, right);

        EXPECT_NEAR (ds.getReductionDb(), c.expectedDb, 0.02);

        // The tone sits at the bell's centre, so it is cut by the reduction itself.
        const double cutDb = toDb (testsignals::toneAmplitude (left, from, toneHz, fs) / amplitude);
        EXPECT_NEAR (cutDb, -ds.getReductionDb(), 0.05);
        EXPECT_EQ (left, right);
        if (c.expectedDb == 0.0)
        {
            // Without a cut the bells must leave the samples untouched, not merely close.
            EXPECT_EQ (left, input);
        }
    }
}

TEST (DeEsserStage, TheCutIsCentredAtAQuarterAboveTheDetectionFrequency)
{
    struct Case
    {
        double fs;
        float detectHz;
        double centreHz;
    };
    const Case cases[] {
        { 44100.0, 3000.0f, 3750.0 },
        { 48000.0, 7000.0f, 8750.0 },
        { 44100.0, 12000.0f, 15000.0 },
        { 48000.0, 12000.0f, 15000.0 },
        { 96000.0, 12000.0f, 15000.0 },
        // Beyond the control's range the centre stops at 0.45 x the sample rate.
        { 44100.0, 16000.0f, 19845.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string ((int) c.detectHz) + " Hz at " + std::to_string ((int) c.fs));
        auto ds = preparedDeEsser (c.fs, c.detectHz, -40.0f, 1.0f);
        // Noise has energy above each detection frequency in the table, so one signal triggers a
        // cut in all the rows.
        auto left = testsignals::noise ((int) (0.3 * c.fs), 0.8f, testsignals::testSeed());
        auto right = left;
        run (ds, left, right);
        // A bell with no cut is flat and has no centre to find, so a real cut has to be there
        // first.
        ASSERT_GT (ds.getAppliedDb(), 1.0f);

        const auto& bell = ds.getSection (DeEsserStage::bellLeft);
        const double depth = testsignals::sectionMagnitude (bell, c.centreHz, c.fs);
        // The depth is checked against the applied figure, because that is the cut the section's
        // coefficients carry.
        EXPECT_NEAR (toDb (depth), -ds.getAppliedDb(), 1e-6);
        // The response must rise on both sides of the centre: for 3750 Hz the probes are 3675 and
        // 3825 Hz. The upper probe is kept at or below half the sample rate, beyond which the
        // response mirrors.
        EXPECT_GT (testsignals::sectionMagnitude (bell, c.centreHz * 0.98, c.fs), depth);
        EXPECT_GT (testsignals::sectionMagnitude (bell, std::min (c.centreHz * 1.02, c.fs / 2.0), c.fs), depth);

        const auto& other = ds.getSection (DeEsserStage::bellRight);
        EXPECT_EQ (testsignals::coefficients (other), testsignals::coefficients (bell));
    }
}

TEST (DeEsserStage, OffOrAtAmountZeroItPassesBitExactlyAndFreezesTheDetector)
{
    struct Case
    {
        const char* name;
        std::function<void (DeEsserStage&, bool)> hold; // true: hold still, false: back to work
    };
    // Going back to work restores amount 0.5, the value the stage is prepared with below.
    // Otherwise it could not match the reference afterwards.
    const Case cases[] {
        { "switched off", [] (DeEsserStage& d, bool h) { busystages::change (d, [h] (DeEsserStage::Settings& s) { s.on = ! h; }); } },
        { "amount 0", [] (DeEsserStage& d, bool h) { busystages::change (d, [h] (DeEsserStage::Settings& s) { s.amount01 = h ? 0.0f : 0.5f; }); } },
    };

    constexpr double fs = 48000.0;
    const auto warm = testsignals::noise (6000, 0.8f, testsignals::testSeed());
    const auto held = testsignals::noise (4000, 0.8f, testsignals::testSeed() + 1);
    const auto after = testsignals::noise (6000, 0.8f, testsignals::testSeed() + 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto ds = preparedDeEsser (fs, 6000.0f, -30.0f, 0.5f);
        auto wl = warm, wr = warm;
        run (ds, wl, wr);
        ASSERT_GT (ds.getReductionDb(), 1.0f);
        // The copy is taken before the hold and skips the held block, so it shows what the stage
        // would do had that block never come.
        auto reference = ds;
        const Snapshot before (ds);

        c.hold (ds, true);
        // Different noise from the warm-up, so a detector still listening would move its envelope
        // and filter memories.
        auto hl = held, hr = held;
        run (ds, hl, hr);
        EXPECT_EQ (hl, held);
        EXPECT_EQ (hr, held);
        EXPECT_TRUE (before.sameAs (ds));

        c.hold (ds, false);
        auto al = after, ar = after, rl = after, rr = after;
        run (ds, al, ar);
        run (reference, rl, rr);
        EXPECT_EQ (al, rl);
        EXPECT_EQ (ar, rr);
    }
}

TEST (DeEsserStage, ALoudToneWellBelowTheDetectionFrequencyPassesUnchanged)
{
    struct Case
    {
        float detectHz;
        double toneHz;
        float amplitude;
    };
    // A second-order high-pass falls by the square of the frequency ratio well below its corner.
    // The tightest row, 1000 Hz at full scale into 7000 Hz, arrives at about 1/49, or -34 dB,
    // still under the -30 dB threshold.
    const Case cases[] {
        { 7000.0f, 200.0, 0.5f },
        { 7000.0f, 1000.0, 1.0f },
        { 3000.0f, 300.0, 0.5f },
        { 12000.0f, 1500.0, 1.0f },
    };

    for (double fs : sampleRates)
        for (const auto& c : cases)
        {
            SCOPED_TRACE (std::to_string (c.toneHz) + " Hz into " + std::to_string ((int) c.detectHz)
                          + " Hz at " + std::to_string ((int) fs));
            auto ds = preparedDeEsser (fs, c.detectHz, -30.0f, 1.0f);
            const auto input = testsignals::sine (c.toneHz, fs, (int) (0.5 * fs), c.amplitude);
            auto left = input, right = input;
            run (ds, left, right);

            EXPECT_LE (ds.getReductionDb(), 0.05f);
            const auto from = left.size() / 2;
            // Input and output are fitted over the same samples, so an error of the fit itself
            // cancels in the ratio.
            const double changeDb = toDb (testsignals::toneAmplitude (left, from, c.toneHz, fs) / testsignals::toneAmplitude (input, from, c.toneHz, fs));
            EXPECT_NEAR (changeDb, 0.0, 0.1);
        }
}

TEST (DeEsserStage, BothChannelsAreCutByTheLouderOnesSibilance)
{
    constexpr double fs = 48000.0;
    constexpr double toneHz = 1.25 * 6000.0;
    const auto loud = testsignals::sine (toneHz, fs, (int) fs, 0.5f);
    const auto quiet = testsignals::sine (toneHz, fs, (int) fs, 0.005f); // 40 dB down, under the threshold

    auto ds = preparedDeEsser (fs, 6000.0f, -30.0f, 0.5f);
    auto left = loud, right = quiet;
    run (ds, left, right);
    ASSERT_GT (ds.getReductionDb(), 5.0f);

    const auto from = (size_t) (0.75 * fs);
    // Both tones sit at the bell's centre, so each must drop by the full reduction, though the
    // quiet one alone would not trigger a cut.
    EXPECT_NEAR (toDb (testsignals::toneAmplitude (left, from, toneHz, fs) / 0.5), -ds.getReductionDb(), 0.05);
    EXPECT_NEAR (toDb (testsignals::toneAmplitude (right, from, toneHz, fs) / 0.005), -ds.getReductionDb(), 0.05);
}

TEST (DeEsserStage, AFrequencyChangeRedesignsTheDetectorAtTheNextBlockAndKeepsItsMemory)
{
    constexpr double fs = 48000.0;
    auto ds = preparedDeEsser (fs, 5000.0f, -30.0f, 0.5f);
    auto left = testsignals::noise (5000, 0.8f, testsignals::testSeed());
    // Separate noise per channel gives the two detectors different memories, so mixing up left and
    // right would show.
    auto right = testsignals::noise (5000, 0.8f, testsignals::testSeed() + 1);
    run (ds, left, right);

    const Snapshot before (ds);
    busystages::change (ds, [] (DeEsserStage::Settings& s) { s.frequencyHz = 9000.0f; });
    // An empty block takes up the new settings without feeding a sample, so the memories and the
    // envelope can be compared exactly.
    ds.process (left.data(), right.data(), 0);

    for (int i : { DeEsserStage::detectorLeft, DeEsserStage::detectorRight })
    {
        SCOPED_TRACE (i);
        const auto& detector = ds.getSection (i);
        // A gain of Q at 9000 Hz and of zero at DC identifies the new high-pass and its corner.
        EXPECT_NEAR (testsignals::sectionMagnitude (detector, 9000.0, fs), butterworthQ, 1e-9);
        EXPECT_NEAR (testsignals::sectionMagnitude (detector, 0.0, fs), 0.0, 1e-9);
        EXPECT_EQ (detector.s1, before.sections[i].s1);
        EXPECT_EQ (detector.s2, before.sections[i].s2);
        // Zeroed memory would make a reset pass unnoticed in the equality checks above, so there
        // has to be something to keep.
        EXPECT_NE (detector.s1, 0.0);
    }
    EXPECT_EQ (ds.getEnvelope(), before.envelope);
    EXPECT_EQ (ds.getReductionDb(), before.reductionDb);
}

TEST (DeEsserStage, OnceTheCutHasReleasedTheBellsLeaveTheSignalBitExact)
{
    constexpr double fs = 48000.0;
    auto ds = preparedDeEsser (fs, 6000.0f, -30.0f, 1.0f);
    auto left = testsignals::noise ((int) (0.2 * fs), 0.8f, testsignals::testSeed());
    auto right = left;
    run (ds, left, right);
    ASSERT_GT (ds.getReductionDb(), 5.0f);

    // Half a second of a quiet vowel: the envelope falls with its 40 ms release and
    // the cut glides after it, each step no deeper than the one before.
    const auto vowel = testsignals::sine (300.0, fs, (int) (0.5 * fs), 0.3f);
    float previous = ds.getReductionDb();
    // The 24000 samples divide into 375 blocks of 64. A length that is not a multiple of 64 would
    // make the last block read past the end.
    for (size_t offset = 0; offset < vowel.size(); offset += 64)
    {
        std::vector<float> l (vowel.begin() + (long) offset, vowel.begin() + (long) offset + 64), r = l;
        run (ds, l, r);
        // Through the high-pass at 6000 Hz the 300 Hz vowel is about 52 dB down, so nothing renews
        // the cut and it can only shrink or hold.
        EXPECT_LE (ds.getReductionDb(), previous);
        previous = ds.getReductionDb();
    }
    EXPECT_LE (ds.getReductionDb(), 0.05f);
    EXPECT_LE (ds.getAppliedDb(), 0.05f);

    // Half a second holds 150 whole cycles of 300 Hz, so starting the vowel again continues the
    // sine without a click that could trigger the detector.
    auto l = vowel, r = vowel;
    run (ds, l, r);
    // Equality to the bit leaves no room for a small residual cut or for ringing from the bells'
    // memories.
    EXPECT_EQ (l, vowel);
    EXPECT_EQ (r, vowel);
}
