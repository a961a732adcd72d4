/*
 * Drives a real processor through the calls a host makes and checks what comes back: accepted bus
 * layouts, latency, bypass, tempo, allocations and the range of the output. The signal tests share
 * one path: set parameters, call prepareToPlay, push buffers through processBlock or
 * processBlockBypassed, then examine the samples. Expected delays come from the reportedlatency
 * table or from the processor's own report, so sample positions are counted from the input plus
 * that latency. Tests looking for an impulse leave the block loop to runImpulse; those that need a
 * continuous signal or changes between blocks run their own. Each test builds its own processors,
 * so no state passes from one test to another.
 */
#include "AllocationCounter.h"
#include "ProcessorRuns.h"
#include "ReportedLatency.h"
#include "ZelvoGruskProcessor.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    using processorruns::LatencyListener;
    using processorruns::runImpulse;

    using Layout = juce::AudioProcessor::BusesLayout;

    Layout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        Layout l;
        l.inputBuses.add (in);
        l.outputBuses.add (out);
        return l;
    }

    // Switches off every stage that would colour an impulse.
    void setNeutral (ZelvoGruskProcessor& p)
    {
        // Gains, delay, reverb and limiter keep their current values. Tests that expect an impulse
        // of 0.5 to come out as exactly 0.5 therefore also rely on those defaults leaving it
        // untouched.
        for (int row : { Param::tuneOn, Param::eqOn, Param::dsOn, Param::cpOn, Param::satOn })
            p.setParameterPlain (row, 0.0f);
    }

}

TEST (Processor, AcceptsOnlyStereoInAndOut)
{
    ZelvoGruskProcessor p;
    const auto stereo = juce::AudioChannelSet::stereo();
    EXPECT_TRUE (p.checkBusesLayoutSupported (layoutOf (stereo, stereo)));
    const std::pair<juce::AudioChannelSet, juce::AudioChannelSet> refused[] {
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
        { juce::AudioChannelSet::mono(), stereo },
        { stereo, juce::AudioChannelSet::mono() },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1() },
        { juce::AudioChannelSet::disabled(), stereo },
        { stereo, juce::AudioChannelSet::disabled() },
    };
    // The layouts go into the failure message because a bare "expected false" would not tell which
    // pair of the loop was accepted.
    for (const auto& [in, out] : refused)
        EXPECT_FALSE (p.checkBusesLayoutSupported (layoutOf (in, out))) << in.getDescription() << " -> " << out.getDescription();
}

TEST (Processor, AnswersTheHostAsAStereoEffect)
{
    ZelvoGruskProcessor p;
    EXPECT_EQ (p.getName(), "Zelvo Grusk 2 Pro");
    EXPECT_EQ (p.getTailLengthSeconds(), 4.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // Hosts and validators list the one program by name; an empty one fails them.
    EXPECT_EQ (p.getProgramName (0), "Current settings");
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getMainBusNumInputChannels(), 2);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());
}

TEST (Processor, ReportsTheLatencyOfEachSampleRate)
{
    ZelvoGruskProcessor p;
    for (const auto& [rate, latency] : reportedlatency::table)
    {
        // The same processor is prepared again for each rate, so a latency left over from the
        // previous rate would show up here.
        p.prepareToPlay (rate, 512);
        EXPECT_EQ (p.getLatencySamples(), latency) << rate;
    }
}

TEST (Processor, NotifiesTheHostOnlyWhenTheLatencyChanges)
{
    ZelvoGruskProcessor p;
    LatencyListener listener;
    p.addListener (&listener);
    p.prepareToPlay (44100.0, 512);
    // Same rate, new block size: the latency stays the same, so the count must remain at the 1
    // that the first prepare caused.
    p.prepareToPlay (44100.0, 256);
    EXPECT_EQ (listener.latencyChanges, 1);
    p.prepareToPlay (48000.0, 256);
    EXPECT_EQ (listener.latencyChanges, 2);
    EXPECT_EQ (p.getLatencySamples(), reportedlatency::at (48000.0));
    // The listener is declared after the processor and so is destroyed before it; without this
    // call the processor would be left holding a dangling pointer.
    p.removeListener (&listener);
}

TEST (Processor, AnImpulseArrivesExactlyTheReportedLatencyLater)
{
    for (const auto& [rate, latency] : reportedlatency::table)
    {
        ZelvoGruskProcessor p;
        setNeutral (p);
        p.prepareToPlay (rate, 480);
        // The 2000 extra samples keep the expected position, 123 + latency, well inside the output
        // and leave room to notice a peak that arrives too late.
        const auto out = runImpulse (p, 480, latency + 2000, 123);
        EXPECT_EQ (std::max_element (out.begin(), out.end()) - out.begin(), 123 + latency) << rate;
        // Exact equality on purpose: the neutral path must return the very same float, not one
        // that is merely close.
        EXPECT_EQ (out[(size_t) (123 + latency)], 0.5f) << rate;
    }
}

TEST (Processor, LeavesEmptyAndSingleChannelBuffersAndTheLiveValuesAlone)
{
    ZelvoGruskProcessor p;
    p.prepareToPlay (44100.0, 512);
    // Marker values written by hand. The buffers below carry nothing to process, so both must
    // still be there at the end; a block that published fresh readings would overwrite them.
    p.gainChangeDisplay = -3.5f;
    p.detectedPitchDisplay = 6900.0f;
    juce::MidiBuffer midi;

    juce::AudioBuffer<float> mono (1, 256);
    for (int i = 0; i < 256; ++i)
        mono.setSample (0, i, 0.001f * (float) i);
    const juce::AudioBuffer<float> monoCopy (mono);
    p.processBlock (mono, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (mono.getSample (0, i), monoCopy.getSample (0, i));

    juce::AudioBuffer<float> empty (2, 0);
    p.processBlock (empty, midi);
    p.processBlockBypassed (mono, midi);
    EXPECT_EQ (p.gainChangeDisplay.load(), -3.5f);
    EXPECT_EQ (p.detectedPitchDisplay.load(), 6900.0f);
}

TEST (Processor, BypassedByTheHostDelaysByExactlyTheReportedLatency)
{
    ZelvoGruskProcessor p;
    p.prepareToPlay (44100.0, 256); // every effect at its default: bypass must not depend on them
    const auto out = runImpulse (p, 256, 4096, 77, [] (int) { return true; });
    // Compares every sample, not just the peak: bypass must give pure silence except for a single
    // 0.5 at 77 + latency.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ (out[i], i == (size_t) (77 + reportedlatency::at (44100.0)) ? 0.5f : 0.0f) << i;
}

// Switching into and out of bypass crossfades between two signals that are both
// exactly the reported latency late, so the output never jumps.
TEST (Processor, SwitchingBypassDoesNotClick)
{
    ZelvoGruskProcessor p;
    setNeutral (p);
    p.setParameterPlain (Param::outGain, -12.0f); // the processed path is 12 dB quieter than bypass
    const double rate = 44100.0;
    const int block = 128;
    p.prepareToPlay (rate, block);

    const double frequency = 220.0;
    const float amplitude = 0.5f;
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    std::vector<float> out;
    const int blocks = 400;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (b * block + i) / rate));
        // Two kinds of switch: a long bypass over blocks 100 to 199, and block 300 alone. That
        // single block lasts 128 samples, about 2.9 ms, so the way back begins before a 10 ms fade
        // could have finished.
        const bool bypassed = (b >= 100 && b < 200) || (b >= 300 && b < 301);
        if (bypassed)
            p.processBlockBypassed (buffer, midi);
        else
            p.processBlock (buffer, midi);
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }

    // The steepest step of the sine itself, plus what a 10 ms fade adds.
    const float sineStep = amplitude * (float) (2.0 * juce::MathConstants<double>::pi * frequency / rate);
    // In numbers: the sine moves at most about 0.0157 per sample and the fade adds 0.5 / 441,
    // about 0.0011, so the limit is near 0.018. A hard switch at the crest would jump by about
    // 0.37.
    const float fadeStep = amplitude / (float) (0.01 * rate);
    float largestStep = 0.0f;
    // Skips the start-up, where the delayed sine sets in; the first switch comes only at sample
    // 12800, so none is missed.
    for (size_t i = 4000; i < out.size(); ++i)
        largestStep = std::max (largestStep, std::abs (out[i] - out[i - 1]));
    EXPECT_LT (largestStep, sineStep + 2.0f * fadeStep);
    const auto peakOf = [&] (int fromBlock, int numBlocks) {
        return juce::FloatVectorOperations::findMaximum (out.data() + fromBlock * block, numBlocks * block);
    };
    // Both windows start long after the last switch, 50 blocks here and 79 below, so latency and
    // fade have passed and the level is steady. The factor 0.2512 is 10^(-12/20), the output gain
    // set above.
    EXPECT_NEAR (peakOf (150, 40), amplitude, 1.0e-3f);
    EXPECT_NEAR (peakOf (380, 20), amplitude * 0.2512f, 1.0e-3f);
}

TEST (Processor, AllocatesNothingWhileProcessingWithEveryStageActive)
{
    ZelvoGruskProcessor p;
    const std::pair<int, float> busy[] {
        { Param::satDrive, 60.0f },
        { Param::dbl, 60.0f },
        { Param::dblOct, 40.0f },
        { Param::dblVoices, 4.0f },
        { Param::dlMix, 40.0f },
        { Param::dlSync, 1.0f },
        { Param::rvMix, 30.0f },
        { Param::lsGain, 3.0f },
        { Param::b1g, -3.0f },
        { Param::b2g, 2.0f },
        { Param::b3g, 2.0f },
        { Param::hsGain, 4.0f },
        { Param::lpFreq, 12000.0f },
        { Param::dsThr, -40.0f },
        { Param::cpThr, -30.0f },
    };
    for (const auto& [row, value] : busy)
        p.setParameterPlain (row, value);

    for (const int block : { 512, 64, 1 })
    {
        // Always announces 512, so the runs with 64 and 1 also cover blocks shorter than the host
        // promised.
        p.prepareToPlay (44100.0, 512);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        std::mt19937 rng (7);
        std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
        size_t allocations = 0;
        for (int n = 0; n < 44100; n += block)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (ch, i, (float) std::sin (0.02 * (n + i)) * 0.3f + noise (rng));
            // Every fifth stretch of 4096 samples is bypassed, the first being samples 16384 to
            // 20479, so the count also covers bypass and the switches into and out of it.
            const bool bypassed = (n / 4096) % 5 == 4;
            // True for one block per stretch, since n advances by exactly one block each time.
            if (n % 4096 < block) // a new key and scale rebuild the corrector's note set
            {
                p.setParameterPlain (Param::key, (float) ((n / 4096) % 12));
                p.setParameterPlain (Param::scale, (float) ((n / 4096) % 26));
                p.setParameterPlain (Param::nOn3, (float) ((n / 4096) % 2));
            }
            // Created after the buffer is filled and the parameters are set, so that only
            // allocations made within the processing call count.
            ScopedAllocationCount counter;
            if (bypassed)
                p.processBlockBypassed (buffer, midi);
            else
                p.processBlock (buffer, midi);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0u) << "block size " << block;
    }
}

namespace
{
    struct FixedTempo : juce::AudioPlayHead
    {
        // Left empty, the play head still returns a position, but one without a tempo. That is a
        // different case from having no play head at all.
        std::optional<double> bpm;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            if (bpm.has_value())
                info.setBpm (*bpm);
            return info;
        }
    };

    // Where the first echo of a synced quarter-note delay lands, in samples after the dry impulse.
    int syncedEchoDistance (juce::AudioPlayHead* playHead)
    {
        ZelvoGruskProcessor p;
        setNeutral (p);
        p.setParameterPlain (Param::dlMix, 100.0f);
        // Without feedback no later repeats follow, so the largest sample after the dry impulse is
        // the first echo.
        p.setParameterPlain (Param::dlFb, 0.0f);
        p.setParameterPlain (Param::dlSync, 1.0f);
        p.setParameterPlain (Param::dlDiv, 1.0f); // "1/4"
        p.setPlayHead (playHead);
        p.prepareToPlay (44100.0, 512);
        const int latency = p.getLatencySamples();
        const auto out = runImpulse (p, 512, 60000, 0);
        // Starts 10 samples past the dry impulse, which would otherwise be found as the maximum
        // itself. The 60000 samples rendered leave room for the longest distance asked for, 29400.
        const auto echo = std::max_element (out.begin() + latency + 10, out.end());
        EXPECT_EQ (out[(size_t) latency], 0.5f);
        return (int) (echo - out.begin()) - latency;
    }
}

TEST (Processor, TakesTheTempoFromThePlayHeadAndPlays120BpmWithoutOne)
{
    EXPECT_EQ (syncedEchoDistance (nullptr), 22050); // 500 ms
    FixedTempo noTempo;
    EXPECT_EQ (syncedEchoDistance (&noTempo), 22050);
    FixedTempo ninety;
    ninety.bpm = 90.0;
    // One beat at 90 bpm is 60 / 90 s, and times 44100 that gives 29400 samples; one sample of
    // rounding is allowed.
    EXPECT_NEAR (syncedEchoDistance (&ninety), 29400, 1); // 666.7 ms
}

// The fullest preset over odd rates and block sizes: the output stays finite, under
// the ceiling, and never subnormal (the audio callback flushes denormals).
TEST (Processor, StaysFiniteAndCleanAtEveryRateAndBlockSize)
{
    const double rates[] { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    const int blockSizes[] { 1, 37, 512, 4096 };
    // -0.3 dB as a factor: multiplying by 0.05 is dividing by 20, so this is 10^(-0.015), about
    // 0.966.
    const float ceiling = std::pow (10.0f, -0.3f * 0.05f);
    for (double rate : rates)
        for (int block : blockSizes)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, blocks of " << block);
            ZelvoGruskProcessor p;
            p.applyFactoryPreset (5, 1.0f);
            p.prepareToPlay (rate, block);
            juce::AudioBuffer<float> buffer (2, block);
            juce::MidiBuffer midi;
            juce::Random random (42);
            bool clean = true;
            float peak = 0.0f;
            for (int n = 0; n < (int) (0.4 * rate); n += block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                        buffer.setSample (ch, i, (n + i) < (int) (0.2 * rate) ? random.nextFloat() * 1.6f - 0.8f : 0.0f);
                p.processBlock (buffer, midi);
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < block; ++i)
                    {
                        const float v = buffer.getSample (ch, i);
                        // Has to catch NaN by itself: std::max below keeps the old peak when v is
                        // NaN, so the ceiling check would not notice one.
                        clean = clean && std::isfinite (v) && std::fpclassify (v) != FP_SUBNORMAL;
                        peak = std::max (peak, std::abs (v));
                    }
            }
            EXPECT_TRUE (clean);
            EXPECT_LE (peak, ceiling);
            // A silent output would pass both checks above, so some signal must have come through.
            EXPECT_GT (peak, 0.01f);
        }
}
