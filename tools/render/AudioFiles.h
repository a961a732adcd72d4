#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>

// Sample rates the processor is built for (its latency and analysis sizes are
// defined over this span).
constexpr double minSampleRate = 22050.0;
constexpr double maxSampleRate = 192000.0;

struct InputAudio
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::String error; // empty when reader is set
};

// Opens a WAV or AIFF file with one or two channels at a supported rate.
InputAudio openInputAudio (const juce::File& file);

// An error when output names the same file as input: the same canonical path, or
// the same file reached through a link.
juce::String checkOutputIsNotInput (const juce::File& input, const juce::File& output);

// A stereo WAV file written to a temporary file in the target's folder and renamed
// onto the target by commit(). Destroyed without commit(), it leaves nothing behind.
class OutputWavFile
{
public:
    juce::String open (const juce::File& target, double sampleRate, bool floatSamples);
    bool write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    juce::String commit();

private:
    juce::File target;
    std::unique_ptr<juce::TemporaryFile> temporary;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::FileOutputStream* fileStream = nullptr; // owned by writer
};

// Writes a PNG picture the same way: temporary file, then rename.
juce::String writePngFile (const juce::Image& image, const juce::File& target);
