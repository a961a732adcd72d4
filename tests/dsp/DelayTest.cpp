/*
 * These tests check how a tempo or a time setting becomes milliseconds, and then what a delay
 * stage does with that time. Each stage test builds a fresh stage, sets it, prepares it at a
 * sample rate and passes a known signal through it, mostly through a helper that returns the
 * output as a new pair of channels. Echoes are then looked up by sample position, so a delay
 * constant in a test has to agree with the time set in milliseconds and the rate. Several settings
 * are changed between runs on the same stage where the test is about what its lines still hold.
 */
#include "Delay.h"
#include "BusyStages.h"
#include "ParamTable.h"
#include "Stereo.h"
#include "TestSignals.h"
#include "VocalEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    using testsignals::Stereo;

    // Sums squares over the half-open range from..to. The end is cut to the vector's length, so a
    // window past the end adds nothing, and the sum is kept in double so that faint echoes are not
    // lost to rounding.
    double energy (const std::vector<float>& v, size_t from, size_t to)
    {
        double e = 0.0;
        for (size_t i = from; i < std::min (to, v.size()); ++i)
            e += (double) v[i] * v[i];
        return e;
    }

    // A Hann-windowed tone burst: no clicks at its ends, so its echoes are easy to
    // separate in time.
    std::vector<float> burst (double hz, double sampleRate, int length, int total, float amplitude = 0.5f)
    {
        auto x = testsignals::sine (hz, sampleRate, length, amplitude);
        // The weight is 0 at the first sample and 1 at length / 2, so the peak amplitude is
        // reached only in the middle of the burst.
        for (int i = 0; i < length; ++i)
            x[(size_t) i] *= (float) (0.5 - 0.5 * std::cos (2.0 * testsignals::pi * i / length));
        // The total must be at least the burst length, because a smaller one would cut the burst
        // instead of padding it.
        x.resize ((size_t) total, 0.0f);
        return x;
    }

}

TEST (DelayTime, FollowsTheTempoWhenSyncedAndTheTimeSettingOtherwise)
{
    struct Case
    {
        const char* name;
        bool sync;
        float division;
        float timeMs;
        double bpm;
        float expectedMs;
    };
    // A quarter note lasts 60000 / bpm ms, so a dotted eighth at 120 is 500 x 0.75 = 375. Synced
    // rows carry a time of 350, which no expected value equals, so falling back to the time
    // setting would show. Tempo 0 is tried with an eighth: 3000 / 2 = 1500 lies below the 2000 ms
    // limit and reveals the tempo clamp by itself.
    const Case cases[] {
        { "1/2 at 120", true, 0, 350, 120, 1000.0f },
        { "1/4 at 120", true, 1, 350, 120, 500.0f },
        { "1/4 dotted at 120", true, 2, 350, 120, 750.0f },
        { "1/8 at 120", true, 3, 350, 120, 250.0f },
        { "1/8 dotted at 120", true, 4, 350, 120, 375.0f },
        { "1/8 triplet at 120", true, 5, 350, 120, (float) (500.0 / 3.0) },
        { "1/16 at 120", true, 6, 350, 120, 125.0f },
        { "1/16 triplet at 120", true, 7, 350, 120, (float) (250.0 / 3.0) },
        { "division truncated", true, 4.7f, 350, 120, 375.0f },
        { "1/2 at 20 bpm is 6000 ms, limited", true, 0, 350, 20, 2000.0f },
        { "1/2 at 10 bpm, limited", true, 0, 350, 10, 2000.0f },
        { "tempo 0 counts as 20 bpm", true, 3, 350, 0, 1500.0f },
        { "tempo 1000 counts as 400 bpm", true, 1, 350, 1000, 150.0f },
        { "unsynced uses the time", false, 4, 320, 120, 320.0f },
        { "unsynced ignores the tempo", false, 0, 1500, 20, 1500.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto s = defaultSnapshot();
        s[Param::dlSync] = c.sync ? 1.0f : 0.0f;
        s[Param::dlDiv] = c.division;
        s[Param::dlTime] = c.timeMs;
        // The comparison allows a few units in the last place, which the triplet rows need since
        // their thirds are not exact in float.
        EXPECT_FLOAT_EQ (VocalEngine::delayTimeMs (s, c.bpm), c.expectedMs);
    }
}

// The echo sent to the output is the plain line read: the first repeat is the input
// itself, mix times, however dark the feedback filters are.
TEST (DelayStage, FirstEchoIsTheUnfilteredInputAtTheSetTime)
{
    struct Case
    {
        double sampleRate;
        float timeMs;
        bool pingPong;
    };
    const Case cases[] {
        { 48000.0, 100.0f, false },
        { 44100.0, 350.0f, false },
        { 96000.0, 20.0f, true },
        { 44100.0, 2000.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        SCOPED_TRACE (c.timeMs);
        DelayStage d;
        busystages::change (d, [&] (DelayStage::Settings& s) {
            s.timeMs = c.timeMs;
            s.feedback01 = 0.5f;
            s.toneHz = 1500.0f;
            s.lowCutHz = 600.0f;
            s.mix01 = 0.7f;
            s.pingPong = c.pingPong;
        });
        d.prepare (c.sampleRate, 512);

        // Rounding matters because the product may land just below a whole number, and truncation
        // would then move every expected position by one sample.
        const int delay = (int) std::lround (c.timeMs * 0.001 * c.sampleRate);
        // At most half the delay, so the dry burst is over well before its echo starts. For 20 ms
        // at 96 kHz the delay is 1920 and the burst 960, leaving 960 silent samples between them.
        const int burstLength = std::min (delay / 2, 4000);
        // The channels get different noise, because with equal ones the ping-pong average would be
        // the same as the left input and a channel swap would go unnoticed.
        const Stereo input { testsignals::noise (burstLength, 0.8f, testsignals::testSeed()),
                             testsignals::noise (burstLength, 0.8f, testsignals::testSeed() + 3) };
        Stereo padded = input;
        // Two delays hold the dry burst and the first echo. The second, filtered repeat would
        // begin at exactly 2 x delay, just outside the buffer.
        padded.left.resize ((size_t) (2 * delay), 0.0f);
        padded.right.resize ((size_t) (2 * delay), 0.0f);
        const auto out = testsignals::run (d, padded);

        for (int i = burstLength; i < delay; ++i)
            ASSERT_EQ (out.left[(size_t) i], 0.0f) << "early echo at " << i;

        for (int i = 0; i < burstLength; ++i)
        {
            const auto k = (size_t) i;
            const auto o = (size_t) (i + delay);
            // Ping-pong feeds the average of both inputs to the left line only. Inputs of 0.6 and
            // 0.2 give 0.4, heard as 0.28 at mix 0.7, while the right stays at zero until the
            // first crossing.
            const float expectedL = c.pingPong ? (input.left[k] + input.right[k]) * 0.5f : input.left[k];
            const float expectedR = c.pingPong ? 0.0f : input.right[k];
            ASSERT_NEAR (out.left[o], d.getSettings().mix01 * expectedL, 1e-6f) << i;
            ASSERT_NEAR (out.right[o], d.getSettings().mix01 * expectedR, 1e-6f) << i;
        }
    }
}

// With the tone low-pass at 20 kHz and the low cut at 20 Hz both filters pass a 1 kHz
// burst unchanged (|H| within 1e-7 of 1), so each repeat is the previous one times the
// feedback. In ping-pong mode every crossing to the other line carries the feedback.
TEST (DelayStage, FullFeedbackWithOpenFiltersDecaysByTheFeedbackPerRepeat)
{
    const double sr = 48000.0;
    const int delay = 9600;
    const int burstLength = 2400;

    for (const bool pingPong : { false, true })
    {
        SCOPED_TRACE (pingPong);
        DelayStage d;
        busystages::change (d, [&] (DelayStage::Settings& s) {
            s.timeMs = 200.0f;
            s.feedback01 = 0.95f;
            s.toneHz = 20000.0f;
            s.lowCutHz = 20.0f;
            s.mix01 = 1.0f;
            s.pingPong = pingPong;
        });
        d.prepare (sr, 512);

        const int repeats = 12;
        // One delay for the dry burst and one for each repeat: 13 x 9600 samples, so the last
        // window, starting at 12 x 9600, still fits.
        const auto x = burst (1000.0, sr, burstLength, delay * (repeats + 1));
        const auto out = testsignals::run (d, { x, x });

        double previous = 0.0;
        for (int k = 1; k <= repeats; ++k)
        {
            SCOPED_TRACE (k);
            const auto from = (size_t) (k * delay);
            // The extra 400 samples catch the tail the filters add; the window stays far shorter
            // than the 9600 samples to the next repeat.
            const auto to = from + (size_t) burstLength + 400;
            // Adding both channels gives one measure for both modes, since ping-pong repeats
            // change sides. The root turns energy into level; without it the ratio would be 0.95
            // squared, 0.9025.
            const double level = std::sqrt (energy (out.left, from, to) + energy (out.right, from, to));
            // The first repeat has nothing to be compared with, and previous is still 0 there.
            if (k > 1)
            {
                EXPECT_NEAR (level / previous, 0.95, 1e-3);
            }
            previous = level;
        }
    }
}

// The averaged input enters on the left and changes line at each repeat, so odd repeats belong to
// the left and even ones to the right. Only the sides are compared, which lets the filters be set
// to colour the sound.
TEST (DelayStage, PingPongEchoesAlternateLeftAndRight)
{
    const double sr = 48000.0;
    const int delay = 12000;
    const int burstLength = 2400;

    DelayStage d;
    busystages::change (d, [&] (DelayStage::Settings& s) {
        s.timeMs = 250.0f;
        s.feedback01 = 0.7f;
        s.toneHz = 5000.0f;
        s.lowCutHz = 150.0f;
        s.mix01 = 1.0f;
        s.pingPong = true;
    });
    d.prepare (sr, 512);

    const int repeats = 6;
    const auto x = burst (800.0, sr, burstLength, delay * (repeats + 1));
    const auto out = testsignals::run (d, { x, x });

    for (int k = 1; k <= repeats; ++k)
    {
        SCOPED_TRACE (k);
        const auto from = (size_t) (k * delay);
        const auto to = from + (size_t) burstLength + 400;
        const bool onLeft = k % 2 == 1;
        const double own = energy (onLeft ? out.left : out.right, from, to);
        const double other = energy (onLeft ? out.right : out.left, from, to);
        EXPECT_GT (own, 0.0);
        // A millionth of the energy is a thousandth of the amplitude, or 60 dB down.
        EXPECT_LT (other, 1e-6 * own);
    }
}

// A loop gain of 0.95 on in-phase repeats would reach 20 times the input; an overdriven
// input alone exceeds the limit. Either way every stored value stays within +-8.
TEST (DelayStage, LineValuesNeverExceedEight)
{
    const double sr = 48000.0;
    struct Case
    {
        const char* name;
        std::vector<float> signal;
        bool pingPong;
    };
    // 100 ms holds exactly 100 periods of 1 kHz, so every repeat adds in phase.
    const auto tone = testsignals::sine (1000.0, sr, 3 * 48000, 1.0f);
    // The sum 1 + 0.95 + 0.95^2 ... passes 8 at its tenth term. In ping-pong a round trip takes
    // two delays and has gain 0.9025, so the ideal sum heads for about 10.3 and passes 8 only near
    // the 29th of the 30 delays; a shorter tone could miss the limit.
    const Case cases[] { { "in-phase tone", tone, false },
                         { "in-phase tone, ping-pong", tone, true },
                         { "noise at 20", testsignals::noise (3 * 48000, 20.0f, testsignals::testSeed()), false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DelayStage d;
        busystages::change (d, [&] (DelayStage::Settings& s) {
            s.timeMs = 100.0f;
            s.feedback01 = 0.95f;
            s.toneHz = 20000.0f;
            s.lowCutHz = 20.0f;
            s.mix01 = 1.0f;
            s.pingPong = c.pingPong;
        });
        d.prepare (sr, 512);

        Stereo s { c.signal, c.signal };
        float largest = 0.0f;
        const int n = (int) s.left.size();
        // The lines are inspected after each block, as later writes replace older values. The last
        // block is shorter: 144000 samples leave 128 after 281 full blocks.
        for (int offset = 0; offset < n; offset += 512)
        {
            d.process (s.left.data() + offset, s.right.data() + offset, std::min (512, n - offset));
            largest = std::max ({ largest, testsignals::peakAbs (d.getLine (0)), testsignals::peakAbs (d.getLine (1)) });
        }
        // Equality also proves that the limit was reached; a mere upper bound would pass with a
        // signal too weak to test it.
        EXPECT_EQ (largest, 8.0f);
        EXPECT_TRUE (testsignals::allFinite (s.left));
        EXPECT_TRUE (testsignals::allFinite (s.right));
    }
}

// Silent (mix 0, or switched off) the stage passes the signal bit for bit, writes
// silence into its lines and clears its feedback filters, so neither the old echoes nor
// the filters' ringing come back when it becomes audible again.
TEST (DelayStage, SilentStagePassesTheSignalExactlyAndEmptiesItsLines)
{
    const double sr = 48000.0;
    const int delay = 14400;
    for (const bool switchOff : { false, true })
    {
        SCOPED_TRACE (switchOff ? "switched off" : "mix 0");
        DelayStage d;
        // The complete settings go in first, since they would otherwise overwrite the 300 ms set
        // next.
        d.setSettings (busystages::busyDelay());
        busystages::change (d, [&] (DelayStage::Settings& s) { s.timeMs = 300.0f; });
        d.prepare (sr, 512);

        const auto busy = testsignals::noise (48000, 0.7f, testsignals::testSeed());
        testsignals::run (d, { busy, busy });

        if (switchOff)
            busystages::change (d, [&] (DelayStage::Settings& s) { s.on = false; });
        else
            busystages::change (d, [&] (DelayStage::Settings& s) { s.mix01 = 0.0f; });
        // The silent phase must outlast one delay. With 14500 samples against 14400, everything
        // read after the stage resumes was written while it was silent.
        const Stereo input { testsignals::noise (delay + 100, 0.7f, testsignals::testSeed() + 1),
                             testsignals::noise (delay + 100, 0.7f, testsignals::testSeed() + 2) };
        const auto passed = testsignals::run (d, input);
        EXPECT_EQ (passed.left, input.left);
        EXPECT_EQ (passed.right, input.right);

        // Both switches are restored so that the same step undoes either variant.
        busystages::change (d, [&] (DelayStage::Settings& s) {
            s.on = true;
            s.mix01 = 0.5f;
        });
        const std::vector<float> silence ((size_t) (3 * delay), 0.0f);
        const auto resumed = testsignals::run (d, { silence, silence });
        // The check is for exact zero, so even a faint filter tail would fail it.
        EXPECT_EQ (testsignals::peakAbs (resumed.left), 0.0f);
        EXPECT_EQ (testsignals::peakAbs (resumed.right), 0.0f);
    }
}

TEST (DelayStage, TimesShorterThanEightSamplesReadEightSamplesBack)
{
    const double sr = 48000.0;
    struct Case
    {
        float timeMs;
        int expectedDelay;
    };
    // At 48 kHz 0.05 ms is 2.4 samples and 0.1 ms is 4.8, both raised to 8, while 0.25 ms is 12
    // and stays as set.
    const Case cases[] { { 0.0f, 8 }, { 0.05f, 8 }, { 0.1f, 8 }, { 0.25f, 12 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.timeMs);
        DelayStage d;
        busystages::change (d, [&] (DelayStage::Settings& s) {
            s.timeMs = c.timeMs;
            // Without feedback there is a single echo; otherwise repeats at 16, 24 and so on would
            // fall within the 64 samples.
            s.feedback01 = 0.0f;
            s.mix01 = 1.0f;
            s.pingPong = false;
        });
        d.prepare (sr, 512);

        const auto x = testsignals::impulse (64, 0);
        const auto out = testsignals::run (d, { x, x });
        // Sample 0 is skipped because it carries the dry impulse.
        for (int i = 1; i < 64; ++i)
            EXPECT_NEAR (out.left[(size_t) i], i == c.expectedDelay ? 1.0f : 0.0f, 1e-6f) << i;
    }
}
