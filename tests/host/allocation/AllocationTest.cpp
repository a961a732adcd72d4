// The built VST3 and LV2 on an audio thread of our own, every call into the
// allocator on that thread counted (AllocatorCalls.h). The processor's own guard
// (tests/plugin) sees only processBlock; this sees the format wrappers around it too.

#include "AllocatorCalls.h"
#include "HostedPlugin.h"
#include "RawLv2.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cmath>
#include <map>
#include <string>
#include <thread>

namespace
{
    constexpr int numBlocks = 400;

    // Runs `block` on a thread of its own, once to warm up and then numBlocks times, and
    // counts the allocator calls of those runs there; `block` gets the block's number.
    // The first call of a new thread into a loaded library is not counted: the dynamic
    // loader then makes the thread's entry for the library's thread-local storage (the
    // VST3 wrapper has some), once per thread.
    template <typename Block>
    ZgAllocatorCalls countOnAnAudioThread (Block&& block)
    {
        ZgAllocatorCalls total { 0, 0 };
        std::thread audio ([&] {
            block (0);
            for (int i = 1; i <= numBlocks; ++i)
            {
                zgStartCountingAllocatorCalls();
                block (i);
                const auto calls = zgStopCountingAllocatorCalls();
                total.allocations += calls.allocations;
                total.frees += calls.frees;
            }
        });
        audio.join();
        return total;
    }

    // A voice-like input that keeps every stage busy: a sung tone with vibrato, loud
    // enough for the de-esser, compressor and limiter to act.
    void fillInput (float* left, float* right, int numSamples, int block)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = (block * numSamples + i) / rawlv2::sampleRate;
            const double f = 220.0 * std::pow (2.0, 0.3 * std::sin (2.0 * 3.14159265358979 * 5.0 * t) / 12.0);
            const auto v = (float) (0.5 * std::sin (2.0 * 3.14159265358979 * f * t) + 0.1 * std::sin (2.0 * 3.14159265358979 * 7000.0 * t));
            left[i] = v;
            right[i] = 0.8f * v;
        }
    }

    // Every switch on and every other parameter half way (normalised): all stages run,
    // the doubler with its octave voice, the delay and the reverb included.
    float busyNormalisedValue (int row)
    {
        return paramTable[(size_t) row].kind == ParamKind::Bool ? 1.0f : 0.5f;
    }

    // One parameter change per block, as a host's automation sends them.
    class OneChange : public Steinberg::Vst::IParameterChanges, public Steinberg::Vst::IParamValueQueue
    {
    public:
        Steinberg::Vst::ParamID id = 0;
        double value = 0.0;

        Steinberg::int32 PLUGIN_API getParameterCount() override { return 1; }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
        {
            return index == 0 ? this : nullptr;
        }
        Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID&, Steinberg::int32&) override
        {
            return nullptr;
        }

        Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
        Steinberg::int32 PLUGIN_API getPointCount() override { return 1; }
        Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset, Steinberg::Vst::ParamValue& v) override
        {
            if (index != 0)
                return Steinberg::kResultFalse;
            offset = 0;
            v = value;
            return Steinberg::kResultOk;
        }
        Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32, Steinberg::Vst::ParamValue, Steinberg::int32&) override
        {
            return Steinberg::kResultFalse;
        }

        Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** obj) override
        {
            *obj = nullptr;
            return Steinberg::kNoInterface;
        }
        Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
        Steinberg::uint32 PLUGIN_API release() override { return 1; }
    };
}

TEST (AudioThreadAllocations, TheBuiltVst3AllocatesNothingWhileProcessing)
{
    const int blockSize = rawlv2::blockSize;
    auto format = hosting::formatFor (ZG_VST3_BUNDLE);
    auto found = hosting::scan (*format, ZG_VST3_BUNDLE);
    ASSERT_FALSE (found.isEmpty());
    juce::String error;
    auto instance = hosting::instantiate (*format, *found.getFirst(), rawlv2::sampleRate, blockSize, error);
    ASSERT_NE (instance, nullptr) << error;

    // Set up as a host does, the parameters delivered with one block through JUCE's
    // hosting; the counted blocks then go to the component directly.
    instance->setRateAndBufferSizeDetails (rawlv2::sampleRate, blockSize);
    instance->prepareToPlay (rawlv2::sampleRate, blockSize);
    const auto& parameters = instance->getParameters();
    for (int row = 0; row < numParams; ++row)
        parameters[row]->setValueNotifyingHost (busyNormalisedValue (row));
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
    }

    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    instance->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    ASSERT_EQ (visitor.component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)),
               Steinberg::kResultOk);

    std::vector<float> channels[4];
    for (auto& c : channels)
        c.assign ((size_t) blockSize, 0.0f);
    float* inputs[2] { channels[0].data(), channels[1].data() };
    float* outputs[2] { channels[2].data(), channels[3].data() };
    Steinberg::Vst::AudioBusBuffers inBus {}, outBus {};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = inputs;
    outBus.channelBuffers32 = outputs;

    Steinberg::Vst::ProcessContext context {};
    context.state = Steinberg::Vst::ProcessContext::kPlaying | Steinberg::Vst::ProcessContext::kTempoValid;
    context.tempo = 120.0;
    context.sampleRate = rawlv2::sampleRate;

    OneChange change;
    Steinberg::Vst::ProcessData data {};
    data.processMode = Steinberg::Vst::kRealtime;
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inBus;
    data.outputs = &outBus;
    data.inputParameterChanges = &change;
    data.processContext = &context;

    auto* mixParameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameters[Param::mix]);
    ASSERT_NE (mixParameter, nullptr);
    ASSERT_EQ (mixParameter->getName (64), juce::String (paramTable[Param::mix].name));
    const auto mix = mixParameter->getParameterID().getLargeIntValue();
    double outputEnergy = 0.0;
    const auto calls = countOnAnAudioThread ([&] (int block) {
        fillInput (inputs[0], inputs[1], blockSize, block);
        change.id = (Steinberg::Vst::ParamID) mix;
        change.value = 0.3 + 0.4 * (block % 2);
        context.projectTimeSamples = (Steinberg::int64) block * blockSize;
        processor->process (data);
        for (int i = 0; i < blockSize; ++i)
            outputEnergy += (double) outputs[0][i] * outputs[0][i];
    });
    processor->release();

    EXPECT_GT (outputEnergy, 1.0) << "the component did not process";
    EXPECT_EQ (calls.allocations, 0) << "allocator calls on the audio thread in " << numBlocks << " blocks";
    RecordProperty ("frees", (int) calls.frees);
}

namespace
{
    // numBlocks runs of an LV2 on an audio thread, the host's automation of "mix" in the
    // control port of each; only the plug-in's run() is counted.
    ZgAllocatorCalls countLv2Runs (rawlv2::RawLv2& plugin, double& outputEnergy)
    {
        outputEnergy = 0.0;
        ZgAllocatorCalls total { 0, 0 };
        plugin.aroundRun = [&total] (bool running) {
            if (running)
            {
                zgStartCountingAllocatorCalls();
                return;
            }
            const auto calls = zgStopCountingAllocatorCalls();
            total.allocations += calls.allocations;
            total.frees += calls.frees;
        };

        std::thread audio ([&] {
            const std::map<std::string, float> automation[2] { { { "mix", 30.0f } }, { { "mix", 70.0f } } };
            for (int block = 0; block < numBlocks; ++block)
            {
                fillInput (plugin.audio[0].data(), plugin.audio[1].data(), rawlv2::blockSize, block);
                plugin.run (automation[block % 2]);
                for (float x : plugin.audio[2])
                    outputEnergy += (double) x * x;
            }
        });
        audio.join();
        plugin.aroundRun = nullptr;
        return total;
    }
}

// lv2lint's real-time check counts every allocator call in run(), a free of nothing
// among them; so does this.
TEST (AudioThreadAllocations, TheBuiltLv2CallsNoAllocatorWhileRunning)
{
    rawlv2::RawLv2 plugin;
    ASSERT_TRUE (plugin.loaded());
    std::map<std::string, float> busy;
    for (int row = 0; row < numParams; ++row)
    {
        const auto& param = paramTable[(size_t) row];
        busy[param.id] = param.kind == ParamKind::Bool ? param.maxValue : param.minValue + 0.5f * (param.maxValue - param.minValue);
    }
    plugin.run (busy);

    double outputEnergy = 0.0;
    const auto calls = countLv2Runs (plugin, outputEnergy);
    EXPECT_GT (outputEnergy, 1.0) << "the plug-in did not process";
    EXPECT_EQ (calls.allocations, 0) << "in " << numBlocks << " runs";
    EXPECT_EQ (calls.frees, 0) << "in " << numBlocks << " runs";
}

// The counting itself: a plug-in that allocates and frees in run() is caught, each call.
TEST (AudioThreadAllocations, APluginThatAllocatesInItsRunIsCaught)
{
    rawlv2::RawLv2 plugin (ZG_ALLOCATING_LV2, "urn:zelvo-test:allocating");
    ASSERT_TRUE (plugin.loaded());
    double outputEnergy = 0.0;
    const auto calls = countLv2Runs (plugin, outputEnergy);
    EXPECT_GT (outputEnergy, 1.0);
    EXPECT_EQ (calls.allocations, 2 * numBlocks); // the vector's and a malloc
    EXPECT_EQ (calls.frees, 2 * numBlocks);       // the vector's and a free of the last run's block
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
