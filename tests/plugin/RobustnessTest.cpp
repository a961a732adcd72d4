#include "AllocationCounter.h"
#include "ProcessorRuns.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

using namespace processorruns;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int reportedLatency = 1908; // at 44.1 kHz
    const float ceiling = std::pow (10.0f, -0.3f / 20.0f);

    // The louder of two steady states' largest sample steps: what a click must exceed.
    float steadyStep (const std::vector<float>& v, size_t before, size_t after, size_t span)
    {
        return std::max (largestStep (v, before - span, before), largestStep (v, after, after + span));
    }

    Stereo withSamples (Stereo s, size_t from, size_t count, float value)
    {
        for (size_t i = from; i < from + count; ++i)
            s.left[i] = s.right[i] = value;
        return s;
    }

    struct Settings
    {
        const char* name;
        int factoryPreset; // -1: the defaults
    };
    const Settings defaultsAndFullestPreset[] { { "defaults", -1 }, { "5 - ZELVO PRO MAX", 5 } };

    Stereo renderWith (const Settings& settings, const Stereo& input, int blockSize)
    {
        ZelvoGruskProcessor p;
        if (settings.factoryPreset >= 0)
            p.applyFactoryPreset (settings.factoryPreset, 1.0f);
        p.prepareToPlay (rate, blockSize);
        return render (p, input, blockSize);
    }
}

// A NaN or an infinity in the input is silence to the plug-in: the output is the
// render of the same audio with those samples zero, so it is back to that render the
// moment the bad samples end and never carries a non-finite value.
TEST (NonFiniteInput, IsSilenceBeforeAnyStateSoTheRenderIsThatOfTheCleanedInput)
{
    const float bad[] { std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY };
    const auto clean = tone (220.0, rate, (int) (2.0 * rate));
    const size_t at = (size_t) rate;
    const auto zeroed = withSamples (clean, at, 10, 0.0f);

    for (const auto& settings : defaultsAndFullestPreset)
    {
        const auto reference = renderWith (settings, zeroed, 512);
        const auto untouched = settings.factoryPreset < 0 ? renderWith (settings, clean, 512) : Stereo {};
        for (float value : bad)
        {
            SCOPED_TRACE (testing::Message() << settings.name << ", " << value);
            const auto out = renderWith (settings, withSamples (clean, at, 10, value), 512);
            ASSERT_TRUE (allFinite (out));
            EXPECT_EQ (out.left, reference.left);
            EXPECT_EQ (out.right, reference.right);

            // Ten missing samples are all that is left once a latency and 100 ms have
            // passed: nothing a listener could tell from the untouched render (where no
            // echo or reverb carries the gap on).
            if (settings.factoryPreset < 0)
            {
                const size_t recovered = at + 10 + reportedLatency + (size_t) (0.1 * rate);
                float difference = 0.0f;
                for (size_t i = recovered; i < out.size(); ++i)
                    difference = std::max (difference, std::abs (out.left[i] - untouched.left[i]));
                EXPECT_LT (difference, 1.0e-3f);
            }
        }
    }
}

// Absurd finite levels are held at +-64 (+36 dBFS) on the way in: 1e30 renders as 64
// would, the limiter keeps the output under its ceiling, and a second after the burst
// the delay and reverb lines are back near the level of the voice.
TEST (AbsurdInput, IsHeldAtPlusThirtySixDbfsAndTheTailsDieAway)
{
    const auto clean = tone (220.0, rate, (int) (3.0 * rate), 0.25f);
    const size_t at = (size_t) rate, length = (size_t) (0.05 * rate);
    for (const auto& settings : defaultsAndFullestPreset)
    {
        SCOPED_TRACE (settings.name);
        const auto out = renderWith (settings, withSamples (clean, at, length, 1.0e30f), 512);
        const auto held = renderWith (settings, withSamples (clean, at, length, VocalEngine::inputLimit), 512);
        const auto untouched = renderWith (settings, clean, 512);
        ASSERT_TRUE (allFinite (out));
        EXPECT_EQ (out.left, held.left);
        EXPECT_LE (peakOf (out), ceiling);

        const size_t later = at + length + reportedLatency + (size_t) rate;
        const float voice = peakOf (untouched, later);
        EXPECT_LT (peakOf (out, later), 2.0f * voice);
    }
}

// A host block larger than prepareToPlay announced is processed in chunks of the
// announced size: nothing is allocated, and the samples are those the same audio gives
// in blocks of the announced size, through bypass switches too.
TEST (OversizedHostBlocks, AllocateNothingAndGiveTheSamplesOfPreparedSizeBlocks)
{
    constexpr int prepared = 512;
    const auto input = [] {
        auto s = tone (220.0, rate, 40 * 5120, 0.3f);
        const auto n = testsignals::noise ((int) s.size(), 0.2f, testsignals::testSeed());
        for (size_t i = 0; i < s.size(); ++i)
            s.left[i] += n[i];
        return s;
    }();

    for (int multiple : { 2, 10 })
    {
        SCOPED_TRACE (testing::Message() << multiple << " times the announced size");
        const int hostBlock = multiple * prepared;
        // Bypassed for one host block in four; the same stretches in either run.
        const auto bypassEveryFourth = [hostBlock] (int start, bool& bypassed) { bypassed = (start / hostBlock) % 4 == 3; };

        const auto run = [&] (int blockSize, size_t* allocations) {
            ZelvoGruskProcessor p;
            p.applyFactoryPreset (5, 1.0f);
            p.prepareToPlay (rate, prepared);
            juce::MidiBuffer midi;
            auto signal = input;
            for (int start = 0; start < (int) signal.size(); start += blockSize)
            {
                float* channels[2] { signal.left.data() + start, signal.right.data() + start };
                juce::AudioBuffer<float> buffer (channels, 2, blockSize);
                bool bypassed = false;
                bypassEveryFourth (start, bypassed);
                ScopedAllocationCount counter;
                if (bypassed)
                    p.processBlockBypassed (buffer, midi);
                else
                    p.processBlock (buffer, midi);
                if (allocations != nullptr)
                    *allocations += counter.count();
            }
            return signal;
        };

        size_t allocations = 0;
        const auto oversized = run (hostBlock, &allocations);
        const auto reference = run (prepared, nullptr);
        EXPECT_EQ (allocations, 0u);
        EXPECT_EQ (oversized.left, reference.left);
        EXPECT_EQ (oversized.right, reference.right);
    }
}

namespace
{
    // Keeps the compiler from leaving out a new whose result is never used.
    void* volatile sink = nullptr;
}

// The allocation guard itself sees what JUCE's buffers use: malloc and realloc, not
// only operator new.
TEST (AllocationGuard, CountsMallocReallocAndAlignedAllocations)
{
    const struct
    {
        const char* name;
        std::function<void()> allocate;
    } ways[] {
        { "AudioBuffer (malloc)", [] { juce::AudioBuffer<float> b (2, 4096); b.clear(); } },
        { "MemoryBlock growth (realloc)", [] { juce::MemoryBlock m (16, true); m.ensureSize (1 << 16, true); } },
        { "calloc", [] { std::unique_ptr<void, decltype (&std::free)> p (std::calloc (64, 64), &std::free); ASSERT_NE (p, nullptr); } },
        { "posix_memalign", [] { void* p = nullptr; ASSERT_EQ (posix_memalign (&p, 64, 256), 0); std::free (p); } },
        { "aligned new", [] { auto* p = new std::aligned_storage_t<256, 128>; sink = p; delete p; } },
    };
    for (const auto& way : ways)
    {
        ScopedAllocationCount counter;
        way.allocate();
        EXPECT_GE (counter.count(), 1u) << way.name;
    }
}

namespace
{
    struct TuneSwitch
    {
        const char* name;
        bool tuneBefore;
        std::function<void (ZelvoGruskProcessor&)> change;
    };
}

// Switching correction on or off while a voice plays, or loading a preset (which turns
// it on), neither drops the voice nor clicks: the mid signal crossfades against the
// latency-aligned input once the corrector has warmed up.
TEST (TuneSwitching, NeitherDropsTheVoiceNorClicks)
{
    const TuneSwitch switches[] {
        { "TUNE ON", false, [] (ZelvoGruskProcessor& p) { p.setParameterPlain (Param::tuneOn, 1.0f); } },
        { "TUNE OFF", true, [] (ZelvoGruskProcessor& p) { p.setParameterPlain (Param::tuneOn, 0.0f); } },
        { "factory preset", false, [] (ZelvoGruskProcessor& p) { p.applyFactoryPreset (0, 1.0f); } },
    };

    // Between two notes, so that the corrector really moves it and its output differs
    // from the aligned input.
    const auto input = tone (233.0, rate, (int) (2.0 * rate));
    const int switchAt = 128 * 500;
    for (const auto& s : switches)
    {
        SCOPED_TRACE (s.name);
        ZelvoGruskProcessor p;
        p.setParameterPlain (Param::tuneOn, s.tuneBefore ? 1.0f : 0.0f);
        p.prepareToPlay (rate, 128);
        const auto out = render (p, input, 128, [&] (int start, bool&) {
            if (start == switchAt)
                s.change (p);
        });

        // From the block the change reaches the output until both fades are over.
        const size_t from = (size_t) (switchAt + reportedLatency - 128), to = from + (size_t) (0.15 * rate);
        const size_t span = (size_t) (0.05 * rate);
        const float steadyPeak = testsignals::peakAbs (out.left, from - span, from);
        EXPECT_GT (quietestWindowPeak (out.left, from, to, 128), 0.7f * steadyPeak);
        // The fade itself adds at most the difference of its two sides over 10 ms.
        const float fadeAllowance = 2.0f * steadyPeak / (float) (0.01 * rate);
        EXPECT_LT (largestStep (out.left, from, to), steadyStep (out.left, from, to + span, span) + fadeAllowance);
    }
}

// Switching correction off blends from the corrector's output to the aligned input:
// with nothing after the corrector but delays, every output sample is the render with
// tuning kept on and the render with tuning off mixed by a share that falls from 1 to 0
// over 10 ms and never jumps.
TEST (TuneSwitching, SwitchingOffFadesFromTheCorrectorToTheAlignedInputOverTenMilliseconds)
{
    const auto input = tone (233.0, rate, (int) rate);
    const int switchAt = 128 * 200;
    const auto renderTuning = [&] (bool on, bool offAtSwitch) {
        ZelvoGruskProcessor p;
        for (int row : { Param::eqOn, Param::dsOn, Param::cpOn, Param::satOn, Param::limOn })
            p.setParameterPlain (row, 0.0f);
        p.setParameterPlain (Param::tuneOn, on ? 1.0f : 0.0f);
        p.prepareToPlay (rate, 128);
        return render (p, input, 128, [&] (int start, bool&) {
            if (offAtSwitch && start == switchAt)
                p.setParameterPlain (Param::tuneOn, 0.0f);
        });
    };
    const auto kept = renderTuning (true, false);
    const auto dry = renderTuning (false, false);
    const auto switched = renderTuning (true, true);

    const float fadeStep = 1.0f / (float) (0.01 * rate);
    float share = 1.0f;
    size_t shareAt = 0, fadeEnd = 0;
    for (size_t k = (size_t) switchAt; k < switched.size(); ++k)
    {
        const float apart = kept.left[k] - dry.left[k];
        if (std::abs (apart) < 0.05f) // too close to tell the share
            continue;
        const float s = (switched.left[k] - dry.left[k]) / apart;
        ASSERT_GE (s, -1.0e-3f) << k;
        ASSERT_LE (s, share + 1.0e-3f) << k;                                    // never back up
        ASSERT_LE (share - s, (float) (k - shareAt) * fadeStep + 1.0e-3f) << k; // never faster than 10 ms
        share = s;
        shareAt = k;
        if (fadeEnd == 0 && s < 1.0e-3f)
            fadeEnd = k;
    }
    EXPECT_GT (fadeEnd, 0u) << "the output never reached the aligned input";
}

// Coming back from host bypass fades from the delayed input to an engine whose pitch
// corrector starts afresh, as smoothly as the fade into bypass.
TEST (HostBypass, ReturnFadesAsSmoothlyAsTheFadeIntoBypass)
{
    const auto input = tone (220.0, rate, (int) (9.5 * rate));
    for (int block : { 64, 1000 })
        for (int bypassedBlocks : { 40, 300 })
        {
            SCOPED_TRACE (testing::Message() << "blocks of " << block << ", bypassed for " << bypassedBlocks);
            ZelvoGruskProcessor p;
            p.prepareToPlay (rate, block);
            const int into = 100000 / block * block;
            const int back = into + bypassedBlocks * block;
            const auto out = render (p, input, block, [&] (int start, bool& bypassed) { bypassed = start >= into && start < back; });

            const size_t span = 2000, fades = (size_t) (reportedLatency + 0.02 * rate);
            const float steady = std::max (steadyStep (out.left, (size_t) into, (size_t) back + fades, span),
                                           largestStep (out.left, (size_t) back - span, (size_t) back));
            EXPECT_LT (largestStep (out.left, (size_t) into, (size_t) into + (size_t) (0.02 * rate)), 1.02f * steady);
            EXPECT_LT (largestStep (out.left, (size_t) back, (size_t) back + fades), 1.02f * steady);
        }
}
