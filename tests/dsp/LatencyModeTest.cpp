#include "LatencyMode.h"
#include "PitchTestVoices.h"
#include "TestSignals.h"
#include "VocalEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr LatencyMode allModes[] { LatencyMode::studio, LatencyMode::live, LatencyMode::liveHigh };

    // Every stage that would colour the signal switched off; the limiter stays on.
    ParamSnapshot neutralSnapshot (bool tuneOn)
    {
        auto s = defaultSnapshot();
        s[Param::tuneOn] = tuneOn ? 1.0f : 0.0f;
        s[Param::eqOn] = 0.0f;
        s[Param::dsOn] = 0.0f;
        s[Param::cpOn] = 0.0f;
        s[Param::satOn] = 0.0f;
        return s;
    }

    struct Switch
    {
        size_t atSample;
        LatencyMode to;
    };

    // The signal (the same on both channels) through an engine in blocks of 256 that
    // starts in `first` and switches mode where asked; the left channel.
    std::vector<float> run (const std::vector<float>& x, double sr, LatencyMode first, const std::vector<Switch>& switches,
                            const ParamSnapshot& snapshot)
    {
        VocalEngine engine;
        engine.setLatencyMode (first);
        engine.prepare (sr, 256);
        std::vector<float> left = x, right = x;
        size_t next = 0;
        for (size_t offset = 0; offset < x.size(); offset += 256)
        {
            while (next < switches.size() && switches[next].atSample <= offset)
                engine.setLatencyMode (switches[next++].to);
            const int n = (int) std::min<size_t> (256, x.size() - offset);
            engine.process (left.data() + offset, right.data() + offset, n, snapshot, 120.0);
        }
        return left;
    }

    std::vector<double> windowLevels (const std::vector<float>& y, size_t window)
    {
        std::vector<double> levels;
        for (size_t from = 0; from + window <= y.size(); from += window / 2)
        {
            double e = 0.0;
            for (size_t k = from; k < from + window; ++k)
                e += (double) y[k] * y[k];
            levels.push_back (std::sqrt (e / (double) window));
        }
        return levels;
    }
}

TEST (LatencyMode, EachModeDelaysAnImpulseByTheLatencyItReports)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
        for (const auto mode : allModes)
            for (const bool tuneOn : { false, true })
            {
                SCOPED_TRACE (::testing::Message() << rate << " Hz, " << latencyModeName (mode) << (tuneOn ? ", tuning on" : ""));
                VocalEngine engine;
                engine.setLatencyMode (mode);
                engine.prepare (rate, 512);
                const int latency = engine.getReportedLatency();
                EXPECT_EQ (latency, VocalEngine::reportedLatencyFor (rate, mode));
                const double limitMs = mode == LatencyMode::studio ? 45.0 : mode == LatencyMode::live ? 10.0
                                                                                                      : 6.0;
                EXPECT_LE (1000.0 * latency / rate, limitMs);

                const int at = 37;
                std::vector<float> left = testsignals::impulse (latency + 2000, at, 0.5f);
                std::vector<float> right = testsignals::impulse (latency + 2000, at, -0.25f);
                for (size_t offset = 0; offset < left.size(); offset += 512)
                {
                    const int n = (int) std::min<size_t> (512, left.size() - offset);
                    engine.process (left.data() + offset, right.data() + offset, n, neutralSnapshot (tuneOn), 120.0);
                }
                for (size_t i = 0; i < left.size(); ++i)
                {
                    const bool hit = (int) i == at + latency;
                    ASSERT_EQ (left[i], hit ? 0.5f : 0.0f) << i;
                    ASSERT_EQ (right[i], hit ? -0.25f : 0.0f) << i;
                }
            }
}

// A voice gliding up and down an octave, and one holding a note with vibrato, switched
// from mode to mode while it sings: the two paths lie tens of milliseconds apart, and a
// plain crossfade between them could cancel. No 5 ms window of the switched output
// falls below half the level that the two modes have there without a switch.
TEST (LatencyMode, ASwitchWhileAVoiceSingsLeavesNoHole)
{
    using namespace pitchvoices;
    for (double sr : { 44100.0, 48000.0 })
        for (const bool glide : { true, false })
            for (const bool tuneOn : { true, false })
            {
                SCOPED_TRACE (::testing::Message() << sr << " Hz, " << (glide ? "glide" : "held note") << (tuneOn ? ", tuning on" : ", tuning off"));
                VoiceStyle style;
                style.vowel = Vowel::a;
                style.breathNoise = 0.05;
                std::vector<SungNote> notes;
                if (glide)
                    notes = { { centsFromHz (150.0), 0.4, 0.0, 0.0 }, { centsFromHz (300.0), 1.6, 1.6, 0.0 }, { centsFromHz (150.0), 1.6, 1.6, 0.0 } };
                else
                {
                    // 25 cents above its note, within 20 c of vibrato: never near the
                    // point half-way to the next note, where the two correctors may pick
                    // different notes at different moments.
                    notes = { { 5525.0, 3.6, 0.0, 0.0 } };
                    style.vibratoDepthCents = 20.0;
                    style.vibratoDelaySeconds = 0.0;
                }
                const auto x = renderPhrase (notes, style, sr).samples;
                const auto snapshot = neutralSnapshot (tuneOn);
                const auto window = (size_t) std::lround (0.005 * sr);

                const struct
                {
                    LatencyMode from, to;
                } pairs[] { { LatencyMode::studio, LatencyMode::live }, { LatencyMode::live, LatencyMode::studio }, { LatencyMode::live, LatencyMode::liveHigh }, { LatencyMode::liveHigh, LatencyMode::studio } };
                for (const auto& pair : pairs)
                {
                    SCOPED_TRACE (::testing::Message() << latencyModeName (pair.from) << " to " << latencyModeName (pair.to));
                    const auto steadyFrom = windowLevels (run (x, sr, pair.from, {}, snapshot), window);
                    const auto steadyTo = windowLevels (run (x, sr, pair.to, {}, snapshot), window);
                    // Switches at a few points, each back and forth.
                    for (double t : { 0.7, 1.31, 2.23, 3.07 })
                    {
                        const auto at = (size_t) std::lround (t * sr);
                        const auto y = run (x, sr, pair.from, { { at, pair.to }, { at + (size_t) (0.2 * sr), pair.from } }, snapshot);
                        const auto levels = windowLevels (y, window);
                        const size_t first = at / (window / 2), last = (at + (size_t) (0.4 * sr)) / (window / 2);
                        for (size_t w = first; w < last && w < levels.size(); ++w)
                            ASSERT_GE (levels[w], 0.5 * std::min (steadyFrom[w], steadyTo[w])) << t << " s, window at " << 0.5 * (double) (w * window) / sr << " s";
                    }
                }
            }
}

// After a switch in the middle of a note, the output may run up to a period later than
// the new mode's delay, to keep the crossfade in phase; once the voice has stopped, it is
// exactly the reported latency again.
TEST (LatencyMode, AfterASwitchTheNextRestBringsTheOutputBackToTheReportedLatency)
{
    using namespace pitchvoices;
    const double sr = 48000.0;
    VoiceStyle style;
    style.vowel = Vowel::o;
    for (const bool tuneOn : { true, false })
        for (const auto to : { LatencyMode::live, LatencyMode::liveHigh, LatencyMode::studio })
        {
            SCOPED_TRACE (::testing::Message() << latencyModeName (to) << (tuneOn ? ", tuning on" : ", tuning off"));
            const LatencyMode from = to == LatencyMode::studio ? LatencyMode::live : LatencyMode::studio;
            // A note, a rest, and an impulse after it.
            auto x = renderPhrase ({ { 5740.0, 1.0, 0.0, 0.5 } }, style, sr).samples;
            const size_t impulseAt = x.size() + 100;
            x.resize (impulseAt + 8192, 0.0f);
            x[impulseAt] = 0.5f;
            const auto y = run (x, sr, from, { { (size_t) (0.5 * sr), to } }, neutralSnapshot (tuneOn));
            const auto latency = (size_t) VocalEngine::reportedLatencyFor (sr, to);
            for (size_t n = impulseAt - 1000; n < x.size(); ++n)
                ASSERT_EQ (y[n], n == impulseAt + latency ? 0.5f : 0.0f) << n;
        }
}
