#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "TemporaryFiles.h"

#include <memory>

// Sample rates the processor is built for (its latency and analysis sizes are
// defined over this span).
constexpr double minSampleRate = 22050.0;
constexpr double maxSampleRate = 192000.0;

// The containers the renderer writes, through libsndfile.
enum class AudioContainer
{
    wav,
    aiff,
    flac,
    ogg
};

enum class SampleDepth
{
    int16,
    int24,
    int32,
    float32
};

struct OutputFormat
{
    AudioContainer container = AudioContainer::wav;
    SampleDepth depth = SampleDepth::int24;
};

// The container a file name asks for (.wav, .aif/.aiff, .flac, .ogg/.oga); false
// for any other extension.
bool containerForFileName (const juce::File& file, AudioContainer& container);
// "wav", "aiff", "flac", "ogg" (case does not matter).
bool containerForName (const juce::String& name, AudioContainer& container);
juce::String containerName (AudioContainer container);
juce::String containerExtension (AudioContainer container);
// An error when the container cannot store the depth (FLAC has no 32-bit or float
// samples); Ogg Vorbis is lossy and takes any depth as float.
juce::String checkOutputFormat (const OutputFormat& format);
// "24-bit WAV", "Ogg Vorbis" ...
juce::String describeOutputFormat (const OutputFormat& format);

// An audio file opened for reading through libsndfile: WAV (any of its sample
// formats), AIFF, FLAC, Ogg Vorbis, MP3 and whatever else the library reads.
//
// A compressed file's header may not know its length (a streamed FLAC has none) or
// only estimate it (an MP3 without a Xing or Info frame), so such files are decoded
// once to their end on opening, and lengthInSamples is what the decoder delivers.
class InputAudioFile
{
public:
    ~InputAudioFile();

    // Empty on success; otherwise what is wrong with the file.
    juce::String open (const juce::File& file);

    // Fills n samples of both channels of block from position start (a mono file
    // feeds both). Positions past the end read as silence.
    bool read (juce::AudioBuffer<float>& block, juce::int64 start, int n);

    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 lengthInSamples = 0;
    juce::String formatName; // "WAV (24-bit)", "FLAC (16-bit)" ...
    // Empty, or how the header's length differed from what the file decodes to.
    juce::String lengthNote;

private:
    juce::String openHandle();
    bool rewind();
    juce::int64 decodeToTheEnd();

    juce::File source;
    int formatCode = 0;     // libsndfile's SF_FORMAT_... of the file
    void* handle = nullptr; // SNDFILE*
    juce::int64 position = 0;
    std::vector<float> interleaved;
};

struct InputAudio
{
    std::unique_ptr<InputAudioFile> reader;
    juce::String error; // empty when reader is set
};

// Opens a file with one or two channels at a supported rate.
InputAudio openInputAudio (const juce::File& file);

// Reads a whole file into memory (one or two channels as stored).
juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate);

// An error when output names the same file as input: the same canonical path, or
// the same file reached through a link. inputName says which file that is.
juce::String checkOutputIsNotInput (const juce::File& input, const juce::File& output,
                                    const juce::String& inputName = "the input");

// An error unless target can be written as an output: its folder exists, and it is a
// new name, a regular file or a symbolic link (replaced by the new file; what it
// points to is left alone), not a folder, device, FIFO or socket.
juce::String checkOutputTarget (const juce::File& target);

// An error unless a file can be made in the folder: tried, not read off the
// permission bits (which do not bind a privileged user).
juce::String checkCanWriteIn (const juce::File& folder);

// A stereo audio file written to a temporary file in the target's folder and
// renamed onto the target by commit(). Destroyed without commit(), it leaves
// nothing behind.
class OutputAudioFile
{
public:
    ~OutputAudioFile();

    juce::String open (const juce::File& target, double sampleRate, const OutputFormat& format, int numChannels = 2);
    bool write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples);
    juce::String commit();

private:
    void close();
    void discardTemporary();

    juce::File target;
    std::unique_ptr<RemovedOnSignal> removedOnSignal; // outlives the file it names
    std::unique_ptr<juce::TemporaryFile> temporary;
    void* handle = nullptr; // SNDFILE*
    int channels = 2;
    std::vector<float> interleaved;
    bool failed = false;
    bool floatWav = false;
};

// Writes a whole buffer at once, the same way.
juce::String writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, double sampleRate,
                             const OutputFormat& format);

// Writes a file's bytes through a temporary file and a rename, so a failure leaves
// nothing behind.
juce::String writeFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes);

// Writes a PNG picture the same way: temporary file, then rename.
juce::String writePngFile (const juce::Image& image, const juce::File& target);
