#pragma once

#include "HostBypass.h"
#include "Parameters.h"
#include "PeakWindow.h"
#include "PresetOrigin.h"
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
    ~ZelvoGruskProcessor() override;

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

    // Programs. To an LV2 host the six factory presets, which its preset menu lists;
    // choosing one applies it at 100 % as the preset box does, so key, scale, levels and
    // the note map stay as they are. Every other format has one program, "Current
    // settings" (named: an unnamed one fails VST3 validation): JUCE's VST3 wrapper turns
    // more than one program into a program-change parameter beside the 99, which hosts
    // would list and automate. There the presets stay with the preset bar.
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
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
    // restoresInstance: a host's state, which brings back the instance's latency mode
    // too; a preset file leaves it alone.
    void loadPresetXml (const juce::XmlElement& xml, bool restoresInstance = false);
    bool savePresetFile (const juce::File& file);
    // savePresetFile with the reason of a failure, a short phrase for the preset bar
    // ("the disk is full"). A failed save leaves the old file, or none, and no other.
    juce::Result writePresetFile (const juce::File& file);
    bool loadPresetFile (const juce::File& file);
    // The name a "Save preset" choice is written under: its extension becomes .zgpreset.
    static juce::File withPresetExtension (const juce::File& chosen);

    int getPresetIndex() const noexcept { return presetIndex.load(); }
    float getPresetAmount() const noexcept { return presetAmount.load(); }

    // What the preset box names (a copy, taken under a lock: a host may restore a state on
    // another thread); the version changes whenever it does.
    PresetOrigin getPresetOrigin() const;
    int getPresetOriginVersion() const noexcept { return presetOriginVersion.load(); }
    // Whether a value has moved since the preset, file or restore that set them.
    bool hasMovedSincePresetOrigin() const;
    // The current settings were just written to this file: they are that preset now.
    void notePresetFileSaved (const juce::File& file);

    // A/B compare of two whole settings (slot 0 is A). Switching stores the current
    // settings in the slot left and sets every value that differs from the other slot
    // through the host's path, each change inside its own gesture, so the host's
    // automation and undo see them; a slot never filled starts as a copy of the current
    // settings. The slots live as long as the processor and are not saved with the state.
    int getCompareSlot() const noexcept { return compareSlot; }
    void switchCompareSlot (int slot);
    void copyCompareSlotToOther();

    // How the pitch corrector runs, which sets the delay the host is told: a setting of
    // this instance, kept in its state, not one of the automatable parameters. Any thread
    // but the audio thread; the host hears of the new latency at once, the audio follows
    // within a few tens of milliseconds.
    void setLatencyMode (LatencyMode mode);
    LatencyMode getLatencyMode() const noexcept { return (LatencyMode) latencyMode.load(); }
    // The rate of the last prepare (0 before the first).
    double getPreparedRate() const noexcept { return preparedRate.load(); }

    // Live values for the editor, written once per block by the audio thread.
    std::atomic<float> gainChangeDisplay { 0.0f };
    std::atomic<float> detectedPitchDisplay { 0.0f };
    std::atomic<float> targetPitchDisplay { 0.0f };
    std::atomic<bool> pitchValidDisplay { false };
    // For the level meters: the largest sample of the input and of the output, and the
    // compressor's deepest gain change (dB, 0 or negative), each over the last 64 ms, so
    // the editor's 50 ms timer sees every peak.
    std::atomic<float> inputPeakDisplay { 0.0f };
    std::atomic<float> outputPeakDisplay { 0.0f };
    std::atomic<float> gainChangePeakDisplay { 0.0f };
    static constexpr double meterWindowSeconds = 0.064;

private:
    juce::AudioProcessorValueTreeState valueTreeState;
    std::atomic<int> presetIndex { 0 };
    std::atomic<float> presetAmount { 1.0f };
    std::atomic<int> latencyMode { (int) LatencyMode::studio };
    std::atomic<double> preparedRate { 0.0 }; // the rate of the last prepare; 0 before it
    VocalEngine engine;
    std::array<std::atomic<float>*, numParams> rawParamValues {};

    juce::CriticalSection presetOriginLock;
    PresetOrigin presetOrigin;
    std::atomic<int> presetOriginVersion { 0 };
    void notePresetOrigin (PresetOrigin::Kind kind, const juce::File& file = {});
    ParamSnapshot currentValues() const;

    std::array<CompareSlot, 2> compareSlots;
    int compareSlot = 0;
    CompareSlot currentSettings() const;

    PeakWindow inputMeter, outputMeter, gainChangeMeter;
    void measureBlock (const juce::AudioBuffer<float>& buffer, PeakWindow& meter, std::atomic<float>& display);

    void processHostBlock (juce::AudioBuffer<float>& buffer, bool hostBypassed);
    void runEngine (float* left, float* right, int numSamples);

    // JUCE's LV2 wrapper tells the host a parameter's value only when it changes, so a
    // host's controls would show nothing but their own zeros; this queues every
    // current value for the next run().
    void announceValuesToLv2Host();

    // An LV2 host records the parameters it sets itself, but learns of an edit made in
    // the plug-in's own editor only from a state-changed notification (Ardour otherwise
    // neither marks the session modified nor saves it). Edits on the message thread
    // send one; the host's own changes (the audio thread), restores and the values
    // announced after prepare and restore do not.
    struct EditReporter : juce::AudioProcessorParameter::Listener
    {
        explicit EditReporter (ZelvoGruskProcessor& p) : processor (p) {}
        void parameterValueChanged (int, float) override;
        void parameterGestureChanged (int, bool) override {}

        ZelvoGruskProcessor& processor;
        std::atomic<int> quiet { 0 }; // > 0 while the host or we set values
    };
    struct QuietEdits
    {
        explicit QuietEdits (EditReporter& r) : reporter (r) { ++reporter.quiet; }
        ~QuietEdits() { --reporter.quiet; }
        EditReporter& reporter;
    };
    EditReporter editReporter { *this };

    int blockCapacity = 0; // the largest chunk the engine and the bypass are sized for; 0 before prepare
    HostBypass hostBypass;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoGruskProcessor)
};
