#include "TuneCrossfade.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    constexpr double rate = 44100.0;
    constexpr int latency = 1819;    // the corrector's at 44.1 kHz
    constexpr int fadeSamples = 441; // 10 ms

    // The share of the corrector in each of `n` samples of one block: aligned = 0 and
    // corrected = 1 make mix() return the share itself.
    std::vector<float> shares (TuneCrossfade& fade, int n)
    {
        std::vector<float> out;
        for (int i = 0; i < n; ++i)
            out.push_back (fade.mix (0.0f, 1.0f));
        fade.endBlock();
        return out;
    }
}

// Switching on keeps the aligned input for exactly the corrector's latency (its silent
// start), then fades over 10 ms; switching off fades back and lets the corrector stop.
// The first block after prepare takes its side at once; a gap restarts the warm-up.
TEST (TuneCrossfade, WarmsUpForTheLatencyThenFadesOverTenMillisecondsBothWays)
{
    TuneCrossfade fade;
    fade.prepare (rate, latency);
    EXPECT_FALSE (fade.beginBlock (false, false));
    EXPECT_FALSE (fade.isRunning());
    shares (fade, 64);

    ASSERT_TRUE (fade.beginBlock (true, false)); // the caller resets the corrector
    auto on = shares (fade, latency + fadeSamples + 10);
    for (int i = 0; i < latency; ++i)
        ASSERT_EQ (on[(size_t) i], 0.0f) << i;
    EXPECT_NEAR (on[(size_t) latency], 1.0f / fadeSamples, 1.0e-6f);
    EXPECT_LT (on[(size_t) (latency + fadeSamples - 2)], 1.0f);
    EXPECT_EQ (on.back(), 1.0f);

    EXPECT_FALSE (fade.beginBlock (true, false)); // staying on resets nothing
    EXPECT_FALSE (fade.beginBlock (false, false));
    auto off = shares (fade, fadeSamples + 10);
    EXPECT_NEAR (off.front(), 1.0f - 1.0f / fadeSamples, 1.0e-6f);
    EXPECT_EQ (off.back(), 0.0f);
    EXPECT_FALSE (fade.isRunning());

    // Back on while still fading out: no reset, the fade turns round where it is.
    ASSERT_TRUE (fade.beginBlock (true, false));
    shares (fade, latency + fadeSamples);
    EXPECT_FALSE (fade.beginBlock (false, false));
    const auto half = shares (fade, 100);
    EXPECT_FALSE (fade.beginBlock (true, false));
    EXPECT_NEAR (shares (fade, 1).front(), half.back() + 1.0f / fadeSamples, 1.0e-6f);

    // A gap in the input: the corrector starts afresh from the aligned side.
    ASSERT_TRUE (fade.beginBlock (true, true));
    EXPECT_EQ (shares (fade, latency).back(), 0.0f);

    TuneCrossfade startsOn;
    startsOn.prepare (rate, latency);
    ASSERT_TRUE (startsOn.beginBlock (true, false));
    EXPECT_EQ (shares (startsOn, 1).front(), 1.0f);
}
