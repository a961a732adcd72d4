#pragma once

#include "PitchTrace.h"
#include "ZelvoGruskProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>

struct RenderSettings
{
    int blockSize = 256;
    double tempoBpm = 120.0;
    bool keepLatency = false; // false: output sample n belongs to input sample n
    bool includeTail = true;  // run on for the processor's tail after the input ends
};

struct RenderStats
{
    double sampleRate = 0.0;
    int latencySamples = 0;
    juce::int64 inputSamples = 0;
    juce::int64 outputSamples = 0;
};

// Fills the first n samples of a stereo block with input from position start;
// positions past the end of the input are never asked for.
using RenderSource = std::function<bool (juce::AudioBuffer<float>& block, juce::int64 start, int n)>;
// Takes n finished output samples from the block, starting at offset.
using RenderSink = std::function<bool (const juce::AudioBuffer<float>& block, int offset, int n)>;
using RenderProgress = std::function<void (double fractionDone)>;

// A host's play head for an offline render: playing, 4/4, a fixed tempo, and the
// position of the block being processed.
class FixedTempoPlayHead : public juce::AudioPlayHead
{
public:
    FixedTempoPlayHead (double bpm, double sampleRate);
    juce::Optional<PositionInfo> getPosition() const override;
    void setSamplePosition (juce::int64 samples) noexcept { position = samples; }

private:
    double bpm, rate;
    juce::int64 position = 0;
};

// Prepares the processor as a host does (stereo buses, the rate, the block size,
// non-realtime, a play head) and runs inputSamples of input through it block by
// block, then the tail in silence. With latency compensation the first
// getLatencySamples() output samples are dropped and the render runs that much
// longer, so the output is exactly inputSamples (+ tail) long. When trace is given
// it receives the live pitch and gain values after every block.
juce::String renderThroughProcessor (ZelvoGruskProcessor& processor, double sampleRate, juce::int64 inputSamples,
                                     const RenderSource& source, const RenderSink& sink, const RenderSettings& settings,
                                     RenderStats& stats, PitchTrace* trace = nullptr, const RenderProgress& progress = {});

// The same for a file reader (mono files feed both channels).
juce::String renderReader (ZelvoGruskProcessor& processor, juce::AudioFormatReader& reader, const RenderSink& sink,
                           const RenderSettings& settings, RenderStats& stats, PitchTrace* trace = nullptr,
                           const RenderProgress& progress = {});

// The same for a buffer in memory (one or two channels); returns the stereo output.
juce::AudioBuffer<float> renderBuffer (ZelvoGruskProcessor& processor, const juce::AudioBuffer<float>& input,
                                       double sampleRate, const RenderSettings& settings, RenderStats& stats,
                                       PitchTrace* trace = nullptr);
