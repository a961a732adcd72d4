/*
 * Renders a synthetic sung phrase through the whole vocal engine twice, as one block and as random
 * smaller blocks, and requires identical stereo output. A third pass with tuning switched off
 * shows that the corrector really altered the signal. Each pass builds its own engine and works on
 * a copy of the input, so no state carries over between them.
 */
#include "ParamTable.h"
#include "PitchTestVoices.h"
#include "Stereo.h"
#include "TestSignals.h"
#include "VocalEngine.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pitchvoices;

namespace
{
    using testsignals::Stereo;

    // A sung phrase, 30 cents off its notes, panned slightly so the side is not silent.
    Stereo phrase (double sr)
    {
        VoiceStyle style;
        style.vibratoDepthCents = 25.0;
        style.breathNoise = 0.05;
        std::vector<SungNote> notes;
        // In midi cents, alternately sharp and flat: 5730 is 30 above 5700, 5970 is 30 below 6000.
        for (double cents : { 5730.0, 5970.0, 6430.0, 6170.0 })
        {
            SungNote n;
            n.cents = cents;
            n.seconds = 0.3;
            // The first note has no earlier pitch to glide from; this must be read before the
            // push_back below.
            n.glideSeconds = notes.empty() ? 0.0 : 0.06;
            notes.push_back (n);
        }
        notes.back().restAfterSeconds = 0.15;
        const auto voice = renderPhrase (notes, style, sr).samples;
        Stereo s { voice, voice };
        const auto noise = testsignals::noise ((int) voice.size(), 0.01f, testsignals::testSeed());
        for (size_t i = 0; i < voice.size(); ++i)
        {
            // Noise enters with opposite signs, so it cancels in the sum: half the sum is 0.8 of
            // the voice, half the difference 0.1 of the voice plus the noise.
            s.left[i] = 0.9f * voice[i] + noise[i];
            s.right[i] = 0.7f * voice[i] - noise[i];
        }
        return s;
    }

    Stereo runEngine (const Stereo& input, double sr, const ParamSnapshot& snapshot, int maxBlock, bool randomBlocks)
    {
        VocalEngine engine;
        engine.prepare (sr, maxBlock);
        Stereo out = input;
        const int total = (int) input.left.size();
        if (! randomBlocks)
        {
            // The entire input goes in one call, so maxBlock must be at least the input length
            // here.
            engine.process (out.left.data(), out.right.data(), total, snapshot, 120.0);
            return out;
        }
        testsignals::forEachRandomBlock (total, maxBlock, testsignals::testSeed(), [&] (int offset, int n) {
            engine.process (out.left.data() + offset, out.right.data() + offset, n, snapshot, 120.0);
        });
        return out;
    }
}

TEST (PitchCorrectorEngine, OutputWithTuningOnDoesNotDependOnTheBlockSizes)
{
    for (double sr : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (sr);
        const auto input = phrase (sr);
        const ParamSnapshot snapshot = defaultSnapshot();
        ASSERT_GT (snapshot[Param::tuneOn], 0.5f);

        const int total = (int) input.left.size();
        const auto whole = runEngine (input, sr, snapshot, total, false);
        const auto pieces = runEngine (input, sr, snapshot, 700, true);
        EXPECT_TRUE (testsignals::allFinite (whole.left));
        EXPECT_TRUE (testsignals::allFinite (whole.right));
        // Vector equality has no tolerance: even a rounding difference in one sample fails.
        EXPECT_EQ (whole.left, pieces.left);
        EXPECT_EQ (whole.right, pieces.right);

        // The comparison means something only if the corrector changed the signal.
        ParamSnapshot untuned = snapshot;
        untuned[Param::tuneOn] = 0.0f;
        const auto bypassed = runEngine (input, sr, untuned, total, false);
        double difference = 0.0;
        for (size_t i = 0; i < bypassed.left.size(); ++i)
            difference = std::max (difference, (double) std::fabs (bypassed.left[i] - whole.left[i]));
        EXPECT_GT (difference, 0.01);
    }
}
