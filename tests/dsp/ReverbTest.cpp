#include "Reverb.h"
#include "BusyStages.h"
#include "Stereo.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using testsignals::Stereo;

    double rms (const std::vector<float>& v, size_t from, size_t to)
    {
        double e = 0.0;
        for (size_t i = from; i < to; ++i)
            e += (double) v[i] * v[i];
        return std::sqrt (e / (double) (to - from));
    }

}

TEST (ReverbStage, LineLengthsFollowTheSampleRate)
{
    struct Case
    {
        double sampleRate;
        int combs[8];
        int allpasses[4];
        int spread;
        int diffusers[2];
        int preDelay;
    };
    const Case cases[] {
        { 44100.0, { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 }, { 556, 441, 341, 225 }, 23, { 142, 107 }, 16384 },
        { 48000.0, { 1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760 }, { 605, 480, 371, 244 }, 25, { 154, 116 }, 16384 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        ReverbStage r;
        r.prepare (c.sampleRate, 512);
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ (r.getCombLength (0, i), c.combs[i]) << "left comb " << i;
            EXPECT_EQ (r.getCombLength (1, i), c.combs[i] + c.spread) << "right comb " << i;
        }
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (r.getAllpassLength (0, i), c.allpasses[i]) << "left all-pass " << i;
            EXPECT_EQ (r.getAllpassLength (1, i), c.allpasses[i] + c.spread) << "right all-pass " << i;
        }
        EXPECT_EQ (r.getDiffuserLength (0), c.diffusers[0]);
        EXPECT_EQ (r.getDiffuserLength (1), c.diffusers[1]);
        EXPECT_EQ (r.getPreDelayLength(), c.preDelay);
    }
}

TEST (ReverbStage, SilentStageLeavesTheSignalBitIdentical)
{
    const Stereo input { testsignals::noise (30000, 0.8f, testsignals::testSeed()),
                         testsignals::noise (30000, 0.8f, testsignals::testSeed() + 1) };
    for (const bool switchOff : { false, true })
    {
        SCOPED_TRACE (switchOff ? "switched off" : "mix 0");
        ReverbStage r;
        r.setSettings (busystages::busyReverb());
        r.prepare (48000.0, 512);
        testsignals::run (r, input);

        if (switchOff)
            busystages::change (r, [&] (ReverbStage::Settings& s) { s.on = false; });
        else
            busystages::change (r, [&] (ReverbStage::Settings& s) { s.mix01 = 0.0f; });
        const auto out = testsignals::run (r, input);
        EXPECT_EQ (out.left, input.left);
        EXPECT_EQ (out.right, input.right);
    }
}

// The send is mono, and the first tail sample reaches the output through the direct
// paths of the diffusers and all-passes plus the shortest comb: pre-delay + 1214
// samples at 48 kHz.
TEST (ReverbStage, TailStartsAfterThePreDelayAndTheShortestComb)
{
    const double sr = 48000.0;
    for (const float preDelayMs : { 0.0f, 20.0f, 200.0f })
    {
        SCOPED_TRACE (preDelayMs);
        ReverbStage r;
        r.setSettings (busystages::busyReverb());
        busystages::change (r, [&] (ReverbStage::Settings& s) { s.preDelayMs = preDelayMs; });
        r.prepare (sr, 512);

        const auto out = testsignals::run (r, Stereo::mono (testsignals::impulse (16000, 0)));
        int onset = -1;
        for (size_t i = 1; i < out.left.size() && onset < 0; ++i)
            if (out.left[i] != 0.0f || out.right[i] != 0.0f)
                onset = (int) i;
        EXPECT_EQ (onset, (int) std::lround (preDelayMs * 0.001 * sr) + 1214);
    }
}

// Width 0: wet1 = wet2 = 0.5, both sides receive (tailL + tailR) x 0.5 x 3 x mix. Width
// 1: wet2 = 0, each side receives only its own tail, so the width-0 tail is the mean of
// the two width-1 sides.
TEST (ReverbStage, WidthZeroGivesBothSidesTheSameTail)
{
    const double sr = 44100.0;
    const auto input = Stereo::mono (testsignals::noise (4410, 0.7f, testsignals::testSeed()));
    Stereo padded = input;
    padded.left.resize (3 * 44100, 0.0f);
    padded.right.resize (3 * 44100, 0.0f);

    auto render = [&] (float width) {
        ReverbStage r;
        r.setSettings (busystages::busyReverb());
        busystages::change (r, [&] (ReverbStage::Settings& s) { s.width01 = width; });
        r.prepare (sr, 512);
        return testsignals::run (r, padded);
    };
    const auto narrow = render (0.0f);
    const auto wide = render (1.0f);

    EXPECT_EQ (narrow.left, narrow.right);
    EXPECT_NE (wide.left, wide.right);
    for (size_t i = input.left.size(); i < padded.left.size(); ++i)
        ASSERT_NEAR (narrow.left[i], 0.5f * (wide.left[i] + wide.right[i]), 1e-6f) << i;
}

// Off, only the pre-delay is flushed: combs, all-passes, diffusers and filters stand
// still. Once the send has left the pre-delay the tail lives in those lines alone, so a
// silent gap of any length just postpones the rest of the tail, sample for sample.
TEST (ReverbStage, SwitchingOffAndOnInsideATailResumesIt)
{
    const double sr = 48000.0;
    const int stopAt = 24000;
    const int rest = 48000;
    const auto burst = testsignals::noise (2400, 0.7f, testsignals::testSeed());

    for (const int gap : { 1, 777, 96000 })
    {
        SCOPED_TRACE (gap);
        ReverbStage reference;
        reference.setSettings (busystages::busyReverb());
        reference.prepare (sr, 512);
        auto x = burst;
        x.resize ((size_t) (stopAt + rest), 0.0f);
        const auto expected = testsignals::run (reference, Stereo::mono (x));

        ReverbStage r;
        r.setSettings (busystages::busyReverb());
        r.prepare (sr, 512);
        auto head = burst;
        head.resize ((size_t) stopAt, 0.0f);
        testsignals::run (r, Stereo::mono (head));
        busystages::change (r, [&] (ReverbStage::Settings& s) { s.on = false; });
        testsignals::run (r, Stereo::mono (std::vector<float> ((size_t) gap, 0.0f)));
        busystages::change (r, [&] (ReverbStage::Settings& s) { s.on = true; });
        const auto resumed = testsignals::run (r, Stereo::mono (std::vector<float> ((size_t) rest, 0.0f)));

        EXPECT_GT (testsignals::peakAbs (resumed.left), 1e-4f);
        for (int i = 0; i < rest; ++i)
        {
            ASSERT_EQ (resumed.left[(size_t) i], expected.left[(size_t) (stopAt + i)]) << i;
            ASSERT_EQ (resumed.right[(size_t) i], expected.right[(size_t) (stopAt + i)]) << i;
        }
    }
}

// Comb feedback is 0.7 + 0.28 x size. A comb of L samples with loop gain g decays by
// 20 log10 (g) x rate / L dB per second; the damping one-pole only lowers the loop gain,
// so no part of the tail can decay more slowly than the longest comb (1640 samples on
// the right at 44.1 kHz) at DC. At size 100 % that bound is -4.7 dB/s; the low end of
// the tail, barely damped, comes close to it: a long tail, but a decaying one.
TEST (ReverbStage, FullSizeGivesALongButFiniteTail)
{
    const double sr = 44100.0;
    struct Case
    {
        float size;
        double fromSeconds, toSeconds;
        double slowestAllowedDbPerSecond;
        double fastestExpectedDbPerSecond;
    };
    auto slowest = [sr] (double gain) { return 20.0 * std::log10 (gain) * sr / 1640.0; };
    const Case cases[] { { 1.0f, 2.0, 10.0, slowest (0.98), 2.0 * slowest (0.98) },
                         { 0.0f, 0.1, 0.5, slowest (0.7), 2.0 * slowest (0.7) } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        ReverbStage r;
        r.setSettings (busystages::busyReverb());
        busystages::change (r, [&] (ReverbStage::Settings& s) {
            s.size01 = c.size;
            s.mix01 = 1.0f;
        });
        r.prepare (sr, 512);

        const auto out = testsignals::run (r, Stereo::mono (testsignals::impulse ((int) (c.toSeconds * sr) + 4410, 0)));
        EXPECT_TRUE (testsignals::allFinite (out.left));
        EXPECT_TRUE (testsignals::allFinite (out.right));

        const auto window = (size_t) (0.1 * sr);
        const auto a = (size_t) (c.fromSeconds * sr);
        const auto b = (size_t) (c.toSeconds * sr);
        const double early = rms (out.left, a, a + window) + rms (out.right, a, a + window);
        const double late = rms (out.left, b, b + window) + rms (out.right, b, b + window);
        ASSERT_GT (late, 0.0);
        const double dbPerSecond = 20.0 * std::log10 (late / early) / (c.toSeconds - c.fromSeconds);
        EXPECT_LT (dbPerSecond, c.slowestAllowedDbPerSecond);
        EXPECT_GT (dbPerSecond, c.fastestExpectedDbPerSecond);
    }
}
