// Bursts of what a broken upstream plug-in or a glitching driver delivers (NaN,
// infinities, absurd levels, subnormals, DC and a square at full scale), with each
// stage on alone and with the fullest factory preset.

#include "ProcessorRuns.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <limits>

using namespace processorruns;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int block = 256;
    const size_t burstAt = (size_t) (0.5 * rate), burstLength = (size_t) (0.1 * rate);
    const size_t total = (size_t) (2.5 * rate);

    struct Burst
    {
        const char* name;
        std::function<float (size_t i)> sample; // i counts from the burst's start
        // The input the plug-in must treat the burst as, or none for real signals.
        std::optional<float> actsAs;
    };

    const Burst bursts[] {
        { "NaN", [] (size_t) { return std::numeric_limits<float>::quiet_NaN(); }, 0.0f },
        { "+Inf", [] (size_t) { return INFINITY; }, 0.0f },
        { "-Inf", [] (size_t) { return -INFINITY; }, 0.0f },
        { "1e30", [] (size_t i) { return i % 2 == 0 ? 1.0e30f : -1.0e30f; }, std::nullopt },
        { "subnormals", [] (size_t i) { return (i % 3 == 0 ? -1.0f : 1.0f) * 1.0e-40f; }, 0.0f },
        { "DC at 0 dBFS", [] (size_t) { return 1.0f; }, std::nullopt },
        { "full-scale square", [] (size_t i) { return (i / 200) % 2 == 0 ? 1.0f : -1.0f; }, std::nullopt },
    };

    struct Chain
    {
        const char* name;
        std::function<void (ZelvoGruskProcessor&)> setUp;
        bool limiterOn;
        // The corrector's grains after a gap fall on other samples than without one, so
        // with tuning on the output comes back as the same tone rather than the same
        // waveform.
        bool sameWaveformAfterwards = true;
    };

    // Every switchable stage off and every amount stage silent, then `row` = `value` pairs.
    std::function<void (ZelvoGruskProcessor&)> alone (std::initializer_list<std::pair<int, float>> settings)
    {
        std::vector<std::pair<int, float>> list (settings);
        return [list] (ZelvoGruskProcessor& p) {
            for (int row : { Param::tuneOn, Param::eqOn, Param::dsOn, Param::cpOn, Param::satOn, Param::limOn })
                p.setParameterPlain (row, 0.0f);
            for (const auto& [row, value] : list)
                p.setParameterPlain (row, value);
        };
    }

    const Chain chains[] {
        { "pitch corrector", alone ({ { Param::tuneOn, 1.0f } }), false, false },
        { "equalizer", alone ({ { Param::eqOn, 1.0f }, { Param::lsGain, 6.0f }, { Param::b2g, 9.0f }, { Param::hsGain, 6.0f } }), false },
        { "de-esser", alone ({ { Param::dsOn, 1.0f }, { Param::dsThr, -40.0f } }), false },
        { "compressor", alone ({ { Param::cpOn, 1.0f }, { Param::cpThr, -30.0f }, { Param::cpMake, 12.0f } }), false },
        { "saturation", alone ({ { Param::satOn, 1.0f }, { Param::satDrive, 80.0f } }), false },
        { "doubler", alone ({ { Param::dbl, 80.0f }, { Param::dblVoices, 4.0f }, { Param::dblOct, 50.0f } }), false },
        { "delay", alone ({ { Param::dlMix, 60.0f }, { Param::dlFb, 70.0f } }), false },
        { "reverb", alone ({ { Param::rvMix, 60.0f }, { Param::rvSize, 90.0f } }), false },
        { "limiter", alone ({ { Param::limOn, 1.0f } }), true },
        { "5 - ZELVO PRO MAX", [] (ZelvoGruskProcessor& p) { p.applyFactoryPreset (5, 1.0f); }, true, false },
    };

    void PrintTo (const Chain& chain, std::ostream* os)
    {
        *os << chain.name;
    }

    Stereo withBurst (Stereo s, const std::function<float (size_t)>& sample)
    {
        for (size_t i = 0; i < burstLength; ++i)
            s.left[burstAt + i] = s.right[burstAt + i] = sample (i);
        return s;
    }

    Stereo renderChain (const Chain& chain, const Stereo& input)
    {
        ZelvoGruskProcessor p;
        chain.setUp (p);
        p.prepareToPlay (rate, block);
        return render (p, input, block);
    }

    bool anySubnormal (const Stereo& s)
    {
        return testsignals::hasSubnormal (s.left) || testsignals::hasSubnormal (s.right);
    }

    float largestDifference (const Stereo& a, const Stereo& b, size_t from, size_t to)
    {
        float d = 0.0f;
        for (size_t i = from; i < to; ++i)
            d = std::max ({ d, std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) });
        return d;
    }
}

class InputBursts : public testing::TestWithParam<Chain>
{
};

// Non-finite samples and subnormals are silence to every stage (the render is that of
// the same input with silence there); absurd levels are held at +-64 (+36 dBFS). Real
// full-scale signals are the stages' to react to. Whatever came, the output is finite,
// never subnormal, under the ceiling when the limiter is on, and returns to the clean
// render: at once where a stage has no memory, as its echoes and reverb die away where
// it has, and as the same tone and level for the corrector.
TEST_P (InputBursts, KeepTheOutputFiniteAndBoundedAndRecover)
{
    const auto& chain = GetParam();
    const auto voice = tone (220.0, rate, (int) total, 0.3f);
    const float ceiling = std::pow (10.0f, -0.3f / 20.0f);
    const auto clean = renderChain (chain, voice);
    const size_t recovered = burstAt + burstLength + 1908 + (size_t) (0.1 * rate);
    const size_t lastStretch = total - (size_t) (0.1 * rate);

    for (const auto& burst : bursts)
    {
        SCOPED_TRACE (burst.name);
        const auto out = renderChain (chain, withBurst (voice, burst.sample));
        ASSERT_TRUE (allFinite (out));
        EXPECT_FALSE (anySubnormal (out));
        if (chain.limiterOn)
        {
            EXPECT_LE (peakOf (out), ceiling);
        }

        if (burst.actsAs.has_value())
        {
            const float as = *burst.actsAs;
            const auto reference = renderChain (chain, withBurst (voice, [as] (size_t) { return as; }));
            EXPECT_EQ (out.left, reference.left);
            EXPECT_EQ (out.right, reference.right);
        }

        if (chain.sameWaveformAfterwards)
        {
            const float soonAfter = largestDifference (out, clean, recovered, recovered + (size_t) (0.5 * rate));
            EXPECT_LE (largestDifference (out, clean, lastStretch, total), std::max (1.0e-3f, 0.5f * soonAfter));
        }
        else
        {
            const double cleanLevel = testsignals::toneAmplitude (clean.left, lastStretch, 220.0, rate);
            EXPECT_NEAR (testsignals::toneAmplitude (out.left, lastStretch, 220.0, rate), cleanLevel, 0.1 * cleanLevel);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (EachStageAloneAndTheFullestPreset, InputBursts, testing::ValuesIn (chains),
                          [] (const testing::TestParamInfo<Chain>& chain) {
                              juce::String name (chain.param.name);
                              return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789").toStdString();
                          });
