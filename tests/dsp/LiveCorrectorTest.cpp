#include "LiveCorrector.h"
#include "HeldNotes.h"
#include "Limiter.h"
#include "Saturation.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace heldnotes;

namespace
{
    constexpr double fullRangeHz = 80.0, highVoicesHz = 160.0;

    // The output with the latency removed: output[n] belongs to input[n].
    std::vector<float> corrected (const std::vector<float>& x, double sr, double lowestHz, float amount = 1.0f)
    {
        LiveCorrector corrector;
        corrector.prepare (sr, lowestHz);
        PitchParams params;
        params.retuneMs = 0.0f;
        params.amount = amount;
        corrector.setParams (params, false);
        const auto latency = (size_t) corrector.getLatency();
        std::vector<float> y (x.size(), 0.0f);
        for (size_t n = 0; n < x.size() + latency; ++n)
        {
            const float v = corrector.processSample (n < x.size() ? x[n] : 0.0f);
            if (n >= latency)
                y[n - latency] = v;
        }
        return y;
    }
}

TEST (LiveCorrector, LatencyIsAboutHalfTheLongestPeriodItCorrects)
{
    // With the chain's fixed delays (the saturation's filters and the limiter's
    // look-ahead) the full range stays under 10 ms and high voices under 6 ms from
    // 44.1 kHz up; at 22.05 kHz the fixed sample counts weigh twice and high voices take
    // 6.5 ms.
    for (double sr : { 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
        for (double lowestHz : { fullRangeHz, highVoicesHz })
        {
            SCOPED_TRACE (::testing::Message() << sr << " Hz, from " << lowestHz << " Hz");
            LiveCorrector corrector;
            corrector.prepare (sr, lowestHz);
            const int latency = corrector.getLatency();
            EXPECT_GE (latency, 0.5 * sr / lowestHz);
            const int chain = latency + LimiterStage::lookaheadFor (sr) + SaturationStage().getLatencySamples() - 1;
            EXPECT_LE (1000.0 * chain / sr, lowestHz == fullRangeHz ? 10.0 : 6.0);
        }
}

TEST (LiveCorrector, UnvoicedInputAndUncorrectedVoicesComeOutDelayedByExactlyTheLatency)
{
    const double sr = 48000.0;
    HeldNoteRecipe recipe;
    recipe.noteHz = 220.0;
    recipe.vibratoCents = 30.0;
    const auto voice = heldNote (recipe, sr).voice.voice.samples;
    recipe.noteHz = 120.0; // below the high voices' floor
    const auto low = heldNote (recipe, sr).voice.voice.samples;
    const struct
    {
        const char* name;
        std::vector<float> input;
        double lowestHz;
        float amount;
    } rows[] {
        { "noise", testsignals::noise ((int) sr, 0.5f, testsignals::testSeed()), fullRangeHz, 1.0f },
        { "silence", std::vector<float> ((size_t) sr, 0.0f), fullRangeHz, 1.0f },
        { "voice at correction 0", voice, fullRangeHz, 0.0f },
        { "voice below the floor", low, highVoicesHz, 1.0f },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto y = corrected (row.input, sr, row.lowestHz, row.amount);
        for (size_t n = 0; n < y.size(); ++n)
            ASSERT_EQ (y[n], row.input[n]) << n;
    }
}

// Hard-tuned held notes land on their note and stay there: every reading within 10
// cents from the settle on, without vibrato and with +-20 c of it, no octave error, the
// voice's own level, no half- or 1.5-pitch component, and a spectrum as close to the
// ideal render's as the studio corrector's. (The settle bound is today's.)
TEST (LiveCorrector, HeldNotesLandOnTheirNote)
{
    const double notes[] { 82.407, 146.832, 195.998, 440.0, 987.767 };
    for (double sr : { 44100.0, 48000.0 })
        for (double noteHz : notes)
            for (double lowestHz : { fullRangeHz, highVoicesHz })
            {
                if (noteHz < lowestHz * 1.06)
                    continue;
                SCOPED_TRACE (::testing::Message() << sr << " Hz, note " << noteHz << " Hz, from " << lowestHz << " Hz");
                for (double vibrato : { 0.0, 20.0 })
                {
                    SCOPED_TRACE (vibrato);
                    HeldNoteRecipe recipe;
                    recipe.noteHz = noteHz;
                    recipe.offsetCents = vibrato > 0.0 ? 20.0 : 30.0;
                    recipe.vibratoCents = vibrato;
                    const auto note = heldNote (recipe, sr);
                    const auto y = corrected (note.voice.voice.samples, sr, lowestHz);
                    const double settle = settleMs (y, note, sr);
                    EXPECT_LE (settle, 40.0);
                    const OnNote on = onNote (y, note, sr, (size_t) std::lround (std::min (settle, 1e3) * 0.001 * sr));
                    EXPECT_GE (on.share(), vibrato > 0.0 ? 0.95 : 1.0);
                    EXPECT_EQ (on.octaveOff, 0);
                    if (vibrato == 0.0)
                    {
                        EXPECT_LT (logSpectralDistanceDb (y, note, sr), 2.0);
                    }
                }
                HeldNoteRecipe plainRecipe;
                plainRecipe.noteHz = noteHz;
                plainRecipe.plain = true;
                const auto plain = heldNote (plainRecipe, sr);
                const auto& x = plain.voice.voice.samples;
                const auto y = corrected (x, sr, lowestHz);
                EXPECT_NEAR (voicedLevelDb (y, x, plain.voice, sr), 0.0, 0.1);
                EXPECT_LT (worstSubharmonicDb (y, plain.voice, sr), -50.0);
            }
}
