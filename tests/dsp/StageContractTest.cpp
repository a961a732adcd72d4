/*
 * Runs one set of checks over nine types: eight effect stages and an adapter that puts a pitch
 * corrector on each channel. The StageTraits specialisations supply the settings, and where needed
 * the signal, rates, tail length and extra state checks, that the templates in StageContract.h
 * look up by type; what a specialisation leaves out comes from DefaultTraits. Googletest
 * instantiates each test below once per entry of EffectStages. A new stage needs a specialisation,
 * an entry in that list and a name at the same position in StageNames.
 */
#include "StageContract.h"

#include "PitchCorrector.h"
#include "PitchTestVoices.h"

#include <cmath>

namespace
{
    // The pitch corrector on each channel, in the stages' shape: the engine hands it its
    // settings before every block, as it does the stages' (retune 0 keeps it busy).
    struct CorrectorPerChannel
    {
        using Settings = PitchParams;
        PitchCorrector left, right;
        // Kept through prepare and reset, because runWhole reads the settings back afterwards and
        // hands them over again.
        Settings settings;

        void setSettings (const Settings& newSettings) noexcept
        {
            settings = newSettings;
            left.setParams (settings, false);
            right.setParams (settings, false);
        }
        const Settings& getSettings() const noexcept { return settings; }

        void prepare (double sampleRate, int)
        {
            left.prepare (sampleRate);
            right.prepare (sampleRate);
        }

        void reset()
        {
            left.reset();
            right.reset();
        }

        void process (float* l, float* r, int numSamples) noexcept
        {
            left.process (l, numSamples);
            right.process (r, numSamples);
        }

        // Both correctors are prepared at the same rate and get the same settings, so the left one
        // answers for both.
        int getLatencySamples() const noexcept { return left.getLatency(); }
    };
}

namespace stagecontract
{
    // The static members here hide those inherited from DefaultTraits by name, with no virtual
    // calls, so shared code has to ask StageTraits and not the base, as the default extreme() does
    // for busy().
    template <>
    struct StageTraits<EqStage> : DefaultTraits<EqStage>
    {
        static EqStage::Settings busy() { return busystages::allBandsActive(); }
        static EqStage::Settings neutral()
        {
            // All but the switch stays busy, so a bit-exact delay shows that the switch alone
            // takes the bands out.
            auto s = busy();
            s.on = false;
            return s;
        }
    };

    template <>
    struct StageTraits<DeEsserStage> : DefaultTraits<DeEsserStage>
    {
        static DeEsserStage::Settings busy() { return busystages::cutting(); }
        static DeEsserStage::Settings neutral()
        {
            auto s = busy();
            s.on = false;
            return s;
        }
        static DeEsserStage::Settings extreme()
        {
            auto s = busy();
            s.frequencyHz = 5000.0f;
            s.amount01 = 1.0f;
            return s;
        }
        // A subnormal can linger in the detector's state without showing in the output, so the
        // state is classified too.
        static void checkState (const DeEsserStage& ds)
        {
            EXPECT_NE (std::fpclassify (ds.getEnvelope()), FP_SUBNORMAL);
            EXPECT_NE (std::fpclassify (ds.getReductionDb()), FP_SUBNORMAL);
        }
    };

    template <>
    struct StageTraits<CompressorStage> : DefaultTraits<CompressorStage>
    {
        static CompressorStage::Settings busy() { return busystages::compressing(); }
        static CompressorStage::Settings neutral()
        {
            auto s = busy();
            s.on = false;
            return s;
        }
        static void checkState (const CompressorStage& c)
        {
            EXPECT_TRUE (std::isfinite (c.getGainChangeDb()));
            EXPECT_NE (std::fpclassify (c.getGainDb()), FP_SUBNORMAL);
        }
        // Called before the next sample is processed, so a gain change left over from the history
        // shows up directly.
        static void checkCleared (const CompressorStage& c) { EXPECT_EQ (c.getGainChangeDb(), 0.0f); }
    };

    template <>
    struct StageTraits<SaturationStage> : DefaultTraits<SaturationStage>
    {
        static SaturationStage::Settings busy() { return busystages::shaping(); }
        static SaturationStage::Settings neutral()
        {
            auto s = busy();
            s.on = false;
            return s;
        }
    };

    template <>
    struct StageTraits<DoublerStage> : DefaultTraits<DoublerStage>
    {
        static DoublerStage::Settings busy() { return busystages::fullDoubler(); }
        static DoublerStage::Settings neutral()
        {
            auto s = busy();
            // Neutral through a zero amount rather than a switch; the other settings stay busy.
            s.amount01 = 0.0f;
            return s;
        }
        static DoublerStage::Settings extreme()
        {
            auto s = busy();
            s.amount01 = 1.0f;
            s.octaveMix01 = 1.0f;
            return s;
        }
        // One rate instead of the default three: seven runs, one per signal, instead of 21.
        static std::vector<double> extremeRates() { return { 48000.0 }; }
    };

    template <>
    struct StageTraits<DelayStage> : DefaultTraits<DelayStage>
    {
        static DelayStage::Settings busy() { return busystages::busyDelay(); }
        static DelayStage::Settings neutral()
        {
            auto s = busy();
            s.on = false;
            return s;
        }
        static std::vector<double> extremeRates() { return { 48000.0 }; }
        // What is stored in the lines need not have reached the output yet, so both are searched
        // directly.
        static void checkState (const DelayStage& d)
        {
            for (int channel : { 0, 1 })
            {
                EXPECT_TRUE (testsignals::allFinite (d.getLine (channel)));
                EXPECT_FALSE (testsignals::hasSubnormal (d.getLine (channel)));
            }
        }
    };

    template <>
    struct StageTraits<ReverbStage> : DefaultTraits<ReverbStage>
    {
        static ReverbStage::Settings busy() { return busystages::busyReverb(); }
        static ReverbStage::Settings neutral()
        {
            auto s = busy();
            s.on = false;
            return s;
        }
        static ReverbStage::Settings extreme()
        {
            auto s = busy();
            s.mix01 = 1.0f;
            return s;
        }
        // With the tail below, each signal takes 1 + 13 s, or 672000 samples, so one rate has to
        // do.
        static std::vector<double> extremeRates() { return { 48000.0 }; }
        // The tail runs on for 13 s of silence: that is where the filters' memories
        // decay towards the subnormal range.
        static constexpr double tailSeconds = 13.0;
    };

    template <>
    struct StageTraits<CorrectorPerChannel> : DefaultTraits<CorrectorPerChannel>
    {
        static PitchParams busy()
        {
            PitchParams params;
            params.retuneMs = 0.0f;
            return params;
        }
        // Resynthesis is never a pure delay; with tuning off the engine plays the delayed
        // mid signal instead of the corrector's output.
        static constexpr bool hasNeutralSettings = false;
        // Not run, but it must exist, because the neutral test is still compiled for this type.
        static PitchParams neutral() { return busy(); }

        // Two sung notes with vibrato and a glide, in both orders.
        static Stereo signal (double sampleRate, int, uint32_t)
        {
            using namespace pitchvoices;
            // The length and seed asked for are ignored; the notes set the duration. Their pitches
            // lie 710 cents apart, and 30 and 40 cents above a multiple of 100.
            VoiceStyle style;
            style.vibratoDepthCents = 30.0;
            SungNote a, b;
            a.cents = 5530.0;
            a.seconds = 0.4;
            b.cents = 6240.0;
            b.seconds = 0.4;
            b.glideSeconds = 0.05;
            return { renderPhrase ({ a, b }, style, sampleRate).samples, renderPhrase ({ b, a }, style, sampleRate).samples };
        }

        static std::vector<double> extremeRates() { return { 44100.0 }; }
        static constexpr double tailSeconds = 0.2;
    };

    template <>
    struct StageTraits<LimiterStage> : DefaultTraits<LimiterStage>
    {
        static LimiterStage::Settings busy() { return busystages::limiting(); }
        static LimiterStage::Settings neutral()
        {
            auto s = busy();
            s.on = false;
            return s;
        }
    };
}

namespace
{
    // An empty fixture that only carries the type: the checks build their own stages, so no stage
    // state passes from test to test.
    template <typename Stage>
    class StageContract : public testing::Test
    {
    };

    using EffectStages = testing::Types<CorrectorPerChannel, EqStage, DeEsserStage, CompressorStage, SaturationStage,
                                        DoublerStage, DelayStage, ReverbStage, LimiterStage>;

    struct StageNames
    {
        template <typename Stage>
        static std::string GetName (int index)
        {
            // Same order and count as EffectStages: the index is the position in that list, and a
            // type without a name here would read past the end.
            const char* names[] { "PitchCorrector", "Equalizer", "DeEsser", "Compressor", "Saturation",
                                  "Doubler", "Delay", "Reverb", "Limiter" };
            return names[index];
        }
    };
}

TYPED_TEST_SUITE (StageContract, EffectStages, StageNames);

TYPED_TEST (StageContract, AnyBlockSplitGivesTheSameOutputAsOneBlock)
{
    for (double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        stagecontract::expectSameOutputForAnyBlockSplit<TypeParam> (rate);
    }
}

TYPED_TEST (StageContract, PrepareAgainOrResetGivesTheOutputOfANewStage)
{
    // This has to be one of the history rates in the check (44.1, 48 and 96 kHz), since reset is
    // tried only where the two rates are equal.
    stagecontract::expectPrepareAndResetGiveANewStage<TypeParam> (48000.0);
}

TYPED_TEST (StageContract, WithNeutralSettingsItIsAPureDelayOfItsReportedLatency)
{
    // GTEST_SKIP returns at run time, but with no else branch the loop below is instantiated all
    // the same, so a skipped type also needs neutral() and getLatencySamples().
    if constexpr (! stagecontract::StageTraits<TypeParam>::hasNeutralSettings)
        GTEST_SKIP() << "no setting of it only delays";
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        stagecontract::expectNeutralSettingsDelayByTheReportedLatency<TypeParam> (rate);
    }
}

TYPED_TEST (StageContract, SilenceDcFullScaleAndTinyInputsGiveFiniteOutputWithoutSubnormals)
{
    // The rates come from the traits here, not from a list in the test, so that slow stages can
    // run at fewer.
    stagecontract::expectFiniteOutputForExtremeInputs<TypeParam>();
}
