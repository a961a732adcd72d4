/*
 * Plays the host for the processor: renderThroughProcessor sets it up, then pulls input through a
 * source callback, processes it in place and hands the wanted samples to a sink callback, one
 * block at a time. renderReader and renderBuffer only supply callbacks and share that loop.
 * Problems travel as text, and an empty string means success.
 */
#include "RenderLoop.h"

#include <algorithm>
#include <cmath>

FixedTempoPlayHead::FixedTempoPlayHead (double tempoBpm, double sampleRate)
    : bpm (tempoBpm), rate (sampleRate)
{
}

juce::Optional<juce::AudioPlayHead::PositionInfo> FixedTempoPlayHead::getPosition() const
{
    PositionInfo info;
    const double seconds = (double) position / rate;
    info.setBpm (bpm);
    info.setTimeSignature (TimeSignature { 4, 4 });
    info.setTimeInSamples (position);
    info.setTimeInSeconds (seconds);
    // Counted in quarter notes: at 120 bpm and 48000 Hz, sample 96000 is 2 s, so the position is
    // 4.0. This simple product holds only because the tempo never changes during a render.
    info.setPpqPosition (seconds * bpm / 60.0);
    info.setIsPlaying (true);
    return info;
}

juce::String renderThroughProcessor (ZelvoGruskProcessor& processor, double sampleRate, juce::int64 inputSamples,
                                     const RenderSource& source, const RenderSink& sink, const RenderSettings& settings,
                                     RenderStats& stats, PitchTrace* trace, const RenderProgress& progress)
{
    const int blockSize = std::max (1, settings.blockSize);

    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    // Leaving here needs no cleanup, because the play head is not attached and nothing is prepared
    // yet.
    if (processor.getTotalNumInputChannels() != 2 || processor.getTotalNumOutputChannels() != 2)
        return "the processor refused the stereo layout";

    FixedTempoPlayHead playHead (settings.tempoBpm, sampleRate);
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.prepareToPlay (sampleRate, blockSize);

    // Latency and tail are read after prepareToPlay, since a processor may work them out there
    // from the rate and block size.
    const int latency = processor.getLatencySamples();
    const auto tailSamples = settings.includeTail
                               ? (juce::int64) std::llround (processor.getTailLengthSeconds() * sampleRate)
                               : (juce::int64) 0;

    // The processor's output is late by the latency; the render always runs that far
    // past the wanted end so nothing of the input is cut off, and compensation drops
    // the first `latency` samples instead of keeping them.
    const juce::int64 skip = settings.keepLatency ? 0 : latency;
    const juce::int64 outputSamples = inputSamples + tailSamples + (settings.keepLatency ? latency : 0);
    // Both modes process input + tail + latency. With 1000 input samples, no tail and a latency of
    // 300, compensation skips 300 and keeps 1000; keepLatency skips 0 and keeps 1300.
    const juce::int64 processSamples = skip + outputSamples;

    stats.sampleRate = sampleRate;
    stats.latencySamples = latency;
    stats.inputSamples = inputSamples;
    stats.outputSamples = outputSamples;

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    juce::String error;

    if (trace != nullptr)
        trace->reserve ((size_t) (processSamples / blockSize + 1));

    for (juce::int64 position = 0; position < processSamples; position += blockSize)
    {
        const int n = (int) std::min ((juce::int64) blockSize, processSamples - position);
        if (block.getNumSamples() != n)
            block.setSize (2, n, false, false, true);
        // The buffer still holds the previous block's output and source fills only the first
        // fromInput samples. Without the clear, old output would be fed back in where silence
        // belongs.
        block.clear();

        // With 1000 input samples and blocks of 256, position 768 gives 232. Position 1024 gives
        // -24, limited to 0, so source is not called.
        const int fromInput = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, inputSamples - position);
        if (fromInput > 0 && ! source (block, position, fromInput))
        {
            error = "reading the input failed at sample " + juce::String (position);
            break;
        }

        playHead.setSamplePosition (position);
        processor.processBlock (block, midi);

        // The time is the end of the block, counted from the start of processing. Latency is not
        // subtracted, even when the output is compensated.
        if (trace != nullptr)
            trace->push_back ({ (double) (position + n) / sampleRate,
                                processor.detectedPitchDisplay.load(),
                                processor.targetPitchDisplay.load(),
                                processor.pitchValidDisplay.load(),
                                processor.gainChangeDisplay.load() });

        // With skip 300 and blocks of 256, the first block gives 300 and is dropped whole, the
        // second gives 44 and passes on 212 samples, and later blocks give 0.
        const auto keepFrom = std::max ((juce::int64) 0, skip - position);
        if (keepFrom < n && ! sink (block, (int) keepFrom, n - (int) keepFrom))
        {
            error = "writing the output failed";
            break;
        }

        if (progress)
            progress ((double) (position + n) / (double) processSamples);
    }

    // Reached after a failed read or write too. The play head is a local object, so the processor
    // must let go of it before this function returns.
    processor.releaseResources();
    processor.setPlayHead (nullptr);
    return error;
}

juce::String renderReader (ZelvoGruskProcessor& processor, juce::AudioFormatReader& reader, const RenderSink& sink,
                           const RenderSettings& settings, RenderStats& stats, PitchTrace* trace,
                           const RenderProgress& progress)
{
    auto source = [&reader] (juce::AudioBuffer<float>& block, juce::int64 start, int n) {
        return reader.read (&block, 0, n, start, true, true);
    };
    return renderThroughProcessor (processor, reader.sampleRate, reader.lengthInSamples, source, sink, settings,
                                   stats, trace, progress);
}

juce::AudioBuffer<float> renderBuffer (ZelvoGruskProcessor& processor, const juce::AudioBuffer<float>& input,
                                       double sampleRate, const RenderSettings& settings, RenderStats& stats,
                                       PitchTrace* trace)
{
    const int inputChannels = input.getNumChannels();
    auto source = [&input, inputChannels] (juce::AudioBuffer<float>& block, juce::int64 start, int n) {
        // A mono input has only channel 0, which std::min picks for both sides. Channels beyond
        // the second are ignored.
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, input, std::min (ch, inputChannels - 1), (int) start, n);
        return true;
    };

    juce::AudioBuffer<float> output;
    juce::int64 written = 0;
    auto sink = [&output, &written] (const juce::AudioBuffer<float>& block, int offset, int n) {
        // Growing to twice the needed length, with the contents kept, means a tail longer than
        // expected costs few reallocations.
        if (written + n > output.getNumSamples())
            output.setSize (2, (int) (written + n) * 2, true, true);
        for (int ch = 0; ch < 2; ++ch)
            output.copyFrom (ch, (int) written, block, ch, offset, n);
        written += n;
        return true;
    };

    // Room for the input, the latency and the 4 s tail; trimmed to the written length.
    output.setSize (2, input.getNumSamples() + (int) std::ceil (sampleRate * 5.0));

    // Without the channel check, std::min in source would yield channel -1. The error text is
    // dropped, so a caller sees a failure only as an empty buffer.
    if (inputChannels < 1
        || renderThroughProcessor (processor, sampleRate, input.getNumSamples(), source, sink, settings, stats, trace)
               .isNotEmpty())
        return {};

    output.setSize (2, (int) written, true);
    return output;
}
