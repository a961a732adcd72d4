#pragma once

#include "HostBypass.h"
#include "Parameters.h"
#include "VocalEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The object hosts and the standalone shell talk to: owns the parameters and the
// engine, answers the host, and publishes the live values the editor shows.
class ZelvoGruskProcessor : public juce::AudioProcessor
{
public:
    ZelvoGruskProcessor();
    ~ZelvoGruskProcessor() override = default;

    const juce::String getName() const override { return "Zelvo Grusk 2 Pro"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    double getTailLengthSeconds() const override { return 4.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    bool hasEditor() const override { return true; }
    juce::AudioProcessorEditor* createEditor() override;

    // One program: whatever the controls are set to now. Hosts list it by name (an
    // unnamed one fails VST3 validation and shows as a blank LV2 preset); the factory
    // presets stay with the preset bar, where they can be applied at any amount.
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Current settings"; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return valueTreeState; }

    // Sets a parameter by row from a plain value, through the host-notifying setter.
    void setParameterPlain (int rowIndex, float plainValue);
    // Current plain value of a row (message thread; no lookup on the audio thread).
    float getParameterPlain (int rowIndex) const;

    void applyFactoryPreset (int index, float amount);
    void applyDoublerMode (int mode);

    std::unique_ptr<juce::XmlElement> createPresetXml();
    void loadPresetXml (const juce::XmlElement& xml);
    bool savePresetFile (const juce::File& file);
    // savePresetFile with the reason of a failure, a short phrase for the preset bar
    // ("the disk is full"). A failed save leaves the old file, or none, and no other.
    juce::Result writePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);
    // The name a "Save preset" choice is written under: its extension becomes .zgpreset.
    static juce::File withPresetExtension (const juce::File& chosen);

    int getPresetIndex() const noexcept { return presetIndex.load(); }
    float getPresetAmount() const noexcept { return presetAmount.load(); }

    // Live values for the editor, written once per block by the audio thread.
    std::atomic<float> gainChangeDisplay { 0.0f };
    std::atomic<float> detectedPitchDisplay { 0.0f };
    std::atomic<float> targetPitchDisplay { 0.0f };
    std::atomic<bool> pitchValidDisplay { false };

private:
    juce::AudioProcessorValueTreeState valueTreeState;
    std::atomic<int> presetIndex { 0 };
    std::atomic<float> presetAmount { 1.0f };
    VocalEngine engine;
    std::array<std::atomic<float>*, numParams> rawParamValues {};

    void processHostBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void runEngine (float* left, float* right, int numSamples);

    // JUCE's LV2 wrapper tells the host a parameter's value only when it changes, so a
    // host's controls would show nothing but their own zeros; this queues every
    // current value for the next run().
    void announceValuesToLv2Host();

    int blockCapacity = 0; // the largest chunk the engine and the bypass are sized for; 0 before prepare
    HostBypass hostBypass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoGruskProcessor)
};
