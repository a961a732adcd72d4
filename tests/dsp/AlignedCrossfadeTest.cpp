#include "AlignedCrossfade.h"
#include "HostBypass.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int latency = 1819;    // the corrector's at 44.1 kHz
    constexpr int fadeSamples = 441; // 10 ms

    // The processed side's share in each of `n` samples of one block: dry = 0 and
    // processed = 1 make mix() return the share itself.
    std::vector<float> shares (AlignedCrossfade& fade, int n)
    {
        std::vector<float> out;
        for (int i = 0; i < n; ++i)
            out.push_back (fade.mix (0.0f, 1.0f));
        return out;
    }
}

// Switching on keeps the dry side for exactly the warm-up (a reset path's silent
// start), then fades over 10 ms; switching off fades back, and the path stops at the
// first block that starts faded out. The first block after prepare takes its side at
// once; a gap restarts the warm-up.
TEST (AlignedCrossfade, WarmsUpThenFadesOverTenMillisecondsBothWays)
{
    AlignedCrossfade fade;
    fade.prepare (rate, latency);
    EXPECT_FALSE (fade.beginBlock (false));
    EXPECT_FALSE (fade.isRunning());
    shares (fade, 64);

    ASSERT_TRUE (fade.beginBlock (true)); // the caller starts the path afresh
    auto on = shares (fade, latency + fadeSamples + 10);
    for (int i = 0; i < latency; ++i)
        ASSERT_EQ (on[(size_t) i], 0.0f) << i;
    EXPECT_NEAR (on[(size_t) latency], 1.0f / fadeSamples, 1.0e-6f);
    EXPECT_LT (on[(size_t) (latency + fadeSamples - 2)], 1.0f);
    EXPECT_EQ (on.back(), 1.0f);

    EXPECT_FALSE (fade.beginBlock (true)); // staying on restarts nothing
    EXPECT_TRUE (fade.isSettled());
    EXPECT_FALSE (fade.beginBlock (false));
    EXPECT_FALSE (fade.isSettled());
    auto off = shares (fade, fadeSamples + 10);
    EXPECT_NEAR (off.front(), 1.0f - 1.0f / fadeSamples, 1.0e-6f);
    EXPECT_EQ (off.back(), 0.0f);
    EXPECT_TRUE (fade.isRunning()); // it ran through this block: its state is current
    EXPECT_FALSE (fade.beginBlock (false));
    EXPECT_FALSE (fade.isRunning());

    // Back on while still fading out: no restart, the fade turns round where it is.
    ASSERT_TRUE (fade.beginBlock (true));
    shares (fade, latency + fadeSamples);
    EXPECT_FALSE (fade.beginBlock (false));
    const auto half = shares (fade, 100);
    EXPECT_FALSE (fade.beginBlock (true));
    EXPECT_NEAR (shares (fade, 1).front(), half.back() + 1.0f / fadeSamples, 1.0e-6f);

    // A gap in the input: the path starts afresh from the dry side.
    ASSERT_TRUE (fade.beginBlock (true, true));
    EXPECT_EQ (shares (fade, latency).back(), 0.0f);

    AlignedCrossfade startsOn;
    startsOn.prepare (rate, latency);
    ASSERT_TRUE (startsOn.beginBlock (true));
    EXPECT_TRUE (startsOn.isSettled());
    EXPECT_EQ (shares (startsOn, 1).front(), 1.0f);
}

// Turned away before its warm-up is over, the path has given nothing yet: it stops at
// once, and turned back it warms up from the start. Faded out completely in the last
// block, it ran all along: turned back, it fades in at once.
TEST (AlignedCrossfade, StopsAtOnceDuringItsWarmUpButNotAfterItRanThroughTheFade)
{
    AlignedCrossfade fade;
    fade.prepare (rate, latency);
    fade.beginBlock (false);
    ASSERT_TRUE (fade.beginBlock (true));
    shares (fade, latency / 2);

    EXPECT_FALSE (fade.beginBlock (false));
    EXPECT_FALSE (fade.isRunning());
    ASSERT_TRUE (fade.beginBlock (true));
    const auto again = shares (fade, latency + 1);
    EXPECT_EQ (again[(size_t) latency - 1], 0.0f);
    EXPECT_GT (again[(size_t) latency], 0.0f);

    shares (fade, fadeSamples);
    EXPECT_FALSE (fade.beginBlock (false));
    EXPECT_EQ (shares (fade, fadeSamples).back(), 0.0f);
    EXPECT_FALSE (fade.beginBlock (true));
    EXPECT_NEAR (shares (fade, 1).front(), 1.0f / fadeSamples, 1.0e-6f);
}

TEST (AlignedCrossfade, BlendIsExactlyEitherSideAtItsEnds)
{
    const float dry = 0.3f, processed = 0.1f + 1.0e-7f;
    EXPECT_EQ (AlignedCrossfade::blend (dry, processed, 1.0f), processed);
    EXPECT_EQ (AlignedCrossfade::blend (dry, processed, 0.0f), dry);
    EXPECT_FLOAT_EQ (AlignedCrossfade::blend (dry, processed, 0.25f), 0.75f * dry + 0.25f * processed);
}

namespace
{
    // A stand-in for the engine: a fixed gain, and a count of its restarts.
    struct GainEngine
    {
        float gain = 2.0f;
        int restarts = 0;
        int blocksRun = 0;

        void operator() (float* left, float* right, int n, bool restart)
        {
            restarts += restart ? 1 : 0;
            ++blocksRun;
            for (int i = 0; i < n; ++i)
            {
                left[i] *= gain;
                right[i] *= gain;
            }
        }
    };

    struct BypassRun
    {
        std::vector<float> left, right;
    };

    // Runs `input` (the right channel negated) through the bypass in blocks of `block`,
    // bypassed in the blocks b for which bypassed (b) holds.
    template <typename Bypassed>
    BypassRun runBypass (HostBypass& bypass, GainEngine& engine, const std::vector<float>& input, int block,
                         Bypassed&& bypassed)
    {
        BypassRun run { input, input };
        for (auto& x : run.right)
            x = -x;
        for (int start = 0, b = 0; start < (int) input.size(); start += block, ++b)
        {
            const int n = std::min (block, (int) input.size() - start);
            bypass.process (run.left.data() + start, run.right.data() + start, n, bypassed (b), engine);
        }
        return run;
    }

    float delayedInput (const std::vector<float>& input, int i)
    {
        return i < latency ? 0.0f : input[(size_t) (i - latency)];
    }
}

// Bypassed, the output is the sanitised input delayed by the latency, whatever the
// engine would do; the engine stops once faded out, and back from the bypass it has
// missed input: it is restarted, the delayed input plays a full latency, then the fade.
TEST (HostBypass, DelaysByTheLatencyWhileBypassedAndRestartsTheEngineAfterwards)
{
    constexpr int block = 64;
    const int total = 40 * latency;
    auto input = testsignals::noise (total, 0.5f, testsignals::testSeed());
    const int from = 200, to = 600;      // blocks
    const int odd = from * block + 1000; // reaches the output while bypassed
    input[(size_t) odd] = std::numeric_limits<float>::quiet_NaN();
    input[(size_t) odd + 1] = 1.0e30f;

    HostBypass bypass;
    bypass.prepare (rate, latency, block);
    GainEngine engine;
    const auto run = runBypass (bypass, engine, input, block, [&] (int b) { return b >= from && b < to; });
    EXPECT_EQ (engine.restarts, 2); // its first block after prepare, and after the bypass
    const int numBlocks = (total + block - 1) / block;
    EXPECT_EQ (engine.blocksRun, from + (fadeSamples + block - 1) / block + (numBlocks - to));

    // NaN is silence, a finite level is held within +-64.
    auto dryAt = [&] (int i) { return i == odd + latency ? 0.0f : std::clamp (delayedInput (input, i), -64.0f, 64.0f); };
    const int bypassStart = from * block, bypassEnd = to * block;
    for (int i = 0; i < total; ++i)
    {
        const float processed = 2.0f * input[(size_t) i];
        float expected = processed;
        if (i >= bypassStart && i < bypassStart + fadeSamples)
            expected = dryAt (i) + (1.0f - (float) (i - bypassStart + 1) / fadeSamples) * (processed - dryAt (i));
        else if (i >= bypassStart && i < bypassEnd + latency)
            expected = dryAt (i);
        else if (i >= bypassEnd + latency && i < bypassEnd + latency + fadeSamples - 1)
            expected = dryAt (i) + (float) (i - bypassEnd - latency + 1) / fadeSamples * (processed - dryAt (i));

        SCOPED_TRACE (i);
        ASSERT_NEAR (run.left[(size_t) i], expected, 1.0e-4f);
        ASSERT_NEAR (run.right[(size_t) i], -expected, 1.0e-4f);
        if (i >= bypassStart + fadeSamples && i < bypassEnd + latency)
        {
            ASSERT_EQ (run.left[(size_t) i], expected);
        }
    }
    EXPECT_EQ (run.left[(size_t) (odd + latency)], 0.0f);
    EXPECT_EQ (run.left[(size_t) (odd + 1 + latency)], 64.0f);
}

// A host that starts bypassed, or bypasses again before the engine has warmed up,
// never hears the engine's stale output: the delayed input plays on, sample for
// sample, and the engine is restarted when the bypass ends.
TEST (HostBypass, ABypassDuringTheWarmUpGoesBackToTheDelayedInputAtOnce)
{
    constexpr int block = 128;
    const auto input = testsignals::noise (60 * block + 2 * latency, 0.5f, testsignals::testSeed() + 1);
    const int to = 10, again = to + 3, end = again + 30; // 3 blocks: well inside the warm-up

    HostBypass bypass;
    bypass.prepare (rate, latency, block);
    GainEngine engine;
    const auto run = runBypass (bypass, engine, input, block, [&] (int b) { return b < to || (b >= again && b < end); });

    for (int i = 0; i < end * block + latency; ++i)
        ASSERT_EQ (run.left[(size_t) i], delayedInput (input, i)) << i;
    EXPECT_EQ (engine.restarts, 2);
    EXPECT_EQ (run.left.back(), 2.0f * input.back());
}
