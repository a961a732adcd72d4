#include "AudioFiles.h"

#include <filesystem>
#include <system_error>

namespace
{
    namespace fs = std::filesystem;

    juce::String folderProblem (const juce::File& target)
    {
        const auto folder = target.getParentDirectory();
        if (! folder.isDirectory())
            return "output folder " + folder.getFullPathName() + " does not exist";
        if (target.isDirectory())
            return "output " + target.getFullPathName() + " is a folder";
        return {};
    }
}

InputAudio openInputAudio (const juce::File& file)
{
    InputAudio result;
    const auto path = file.getFullPathName();

    if (file.isDirectory())
    {
        result.error = "input " + path + " is a folder";
        return result;
    }
    if (! file.existsAsFile())
    {
        result.error = "input file " + path + " does not exist";
        return result;
    }

    auto stream = file.createInputStream();
    if (stream == nullptr || stream->failedToOpen())
    {
        result.error = "input file " + path + " cannot be opened for reading";
        return result;
    }

    juce::AudioFormatManager formats;
    formats.registerFormat (new juce::WavAudioFormat(), true);
    formats.registerFormat (new juce::AiffAudioFormat(), false);

    // The stream is handed over whether or not a format takes it.
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (std::move (stream)));
    if (reader == nullptr)
    {
        result.error = "input file " + path + " is not a readable WAV or AIFF file (FLAC and Ogg Vorbis are not supported)";
        return result;
    }

    const auto channels = (int) reader->numChannels;
    if (channels < 1 || channels > 2)
    {
        result.error = "input file " + path + " has " + juce::String (channels)
                     + " channels; only mono and stereo are supported";
        return result;
    }

    if (! (reader->sampleRate >= minSampleRate && reader->sampleRate <= maxSampleRate))
    {
        result.error = "input file " + path + " has a sample rate of " + juce::String (reader->sampleRate)
                     + " Hz; supported are " + juce::String ((int) minSampleRate) + " to "
                     + juce::String ((int) maxSampleRate) + " Hz";
        return result;
    }

    result.reader = std::move (reader);
    return result;
}

juce::String checkOutputIsNotInput (const juce::File& input, const juce::File& output)
{
    std::error_code ec;
    const fs::path in (input.getFullPathName().toStdString());
    const fs::path out (output.getFullPathName().toStdString());

    // weakly_canonical follows every link in the part of the path that exists, so an
    // output reached through a linked folder, or a link to the input, is caught.
    const auto canonicalIn = fs::weakly_canonical (in, ec);
    const auto canonicalOut = fs::weakly_canonical (out, ec);
    bool same = ! ec && canonicalIn == canonicalOut;

    // A second name (hard link) of the input.
    if (! same && fs::exists (out, ec) && fs::exists (in, ec))
        same = fs::equivalent (in, out, ec);

    if (same)
        return "output " + output.getFullPathName() + " is the same file as the input; choose another output name";
    return {};
}

juce::String OutputWavFile::open (const juce::File& targetFile, double sampleRate, bool floatSamples)
{
    target = targetFile;
    if (auto problem = folderProblem (target); problem.isNotEmpty())
        return problem;

    temporary = std::make_unique<juce::TemporaryFile> (target);
    auto stream = temporary->getFile().createOutputStream();
    if (stream == nullptr)
    {
        temporary.reset();
        return "cannot write in " + target.getParentDirectory().getFullPathName();
    }

    juce::WavAudioFormat wav;
    const int bits = floatSamples ? 32 : 24;
    writer.reset (wav.createWriterFor (stream.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
    {
        stream.reset();
        temporary.reset();
        return "cannot write a " + juce::String (bits) + "-bit WAV file at " + juce::String (sampleRate) + " Hz";
    }
    fileStream = stream.release(); // the writer owns it now
    return {};
}

bool OutputWavFile::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    return writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples);
}

juce::String OutputWavFile::commit()
{
    if (writer == nullptr || temporary == nullptr)
        return "no output file was opened";

    // Flushing patches the header sizes; a full disk shows up in the stream's status.
    writer->flush();
    const auto status = fileStream->getStatus();
    writer.reset();
    fileStream = nullptr;
    if (status.failed())
    {
        temporary.reset();
        return "cannot write " + target.getFullPathName() + ": " + status.getErrorMessage();
    }

    const bool moved = temporary->overwriteTargetFileWithTemporary();
    temporary.reset();
    if (! moved)
        return "cannot move the finished render onto " + target.getFullPathName();
    return {};
}

juce::String writePngFile (const juce::Image& image, const juce::File& target)
{
    if (auto problem = folderProblem (target); problem.isNotEmpty())
        return problem;

    juce::TemporaryFile temporary (target);
    {
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return "cannot write in " + target.getParentDirectory().getFullPathName();

        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, *stream))
            return "cannot encode the plot as PNG";
        stream->flush();
        if (stream->getStatus().failed())
            return "cannot write " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return "cannot move the plot onto " + target.getFullPathName();
    return {};
}
