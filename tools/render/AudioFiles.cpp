/*
 * Reads and writes audio files through libsndfile, and replaces output files only once their new
 * content is complete. On the input side, opening settles the true length, decoding compressed
 * files to the end if need be, and read then serves blocks of two channels. On the output side,
 * samples go to a temporary sibling of the target, and commit closes it, completes its header and
 * moves it over the target; leaving without commit removes the temporary. Functions that return a
 * juce::String report a problem with it, and an empty string means success.
 */
#include "AudioFiles.h"

#include "TemporaryFiles.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace
{
    namespace fs = std::filesystem;

    juce::String folderProblem (const juce::File& target)
    {
        return checkOutputTarget (target);
    }

    // The classes keep the handle as a void pointer. The cast holds because only results of
    // sf_open are stored there.
    SNDFILE* asSndfile (void* handle) { return static_cast<SNDFILE*> (handle); }

    // float32 gives 32 just like int32, so a caller that must tell them apart has to test the
    // depth first, as describeOutputFormat does.
    int bitsOf (SampleDepth depth)
    {
        switch (depth)
        {
            case SampleDepth::int16: return 16;
            case SampleDepth::int24: return 24;
            case SampleDepth::int32:
            case SampleDepth::float32:
            default: return 32;
        }
    }

    // Combines container and sample type into one libsndfile code: FLAC with int24 becomes
    // SF_FORMAT_FLAC | SF_FORMAT_PCM_24. Ogg ignores the depth, as Vorbis has no sample size.
    // Pairs a container cannot hold are not refused here but by checkOutputFormat and
    // sf_format_check.
    int sndfileFormat (const OutputFormat& format)
    {
        int subtype = SF_FORMAT_PCM_24;
        switch (format.depth)
        {
            case SampleDepth::int16: subtype = SF_FORMAT_PCM_16; break;
            case SampleDepth::int24: subtype = SF_FORMAT_PCM_24; break;
            case SampleDepth::int32: subtype = SF_FORMAT_PCM_32; break;
            case SampleDepth::float32: subtype = SF_FORMAT_FLOAT; break;
        }

        switch (format.container)
        {
            case AudioContainer::wav: return SF_FORMAT_WAV | subtype;
            case AudioContainer::aiff: return SF_FORMAT_AIFF | subtype;
            case AudioContainer::flac: return SF_FORMAT_FLAC | subtype;
            case AudioContainer::ogg:
            default: return SF_FORMAT_OGG | SF_FORMAT_VORBIS;
        }
    }

    // Empty for encodings without a plain sample size, such as Vorbis; openHandle then leaves out
    // the parentheses after the format name.
    juce::String subtypeName (int format)
    {
        switch (format & SF_FORMAT_SUBMASK)
        {
            case SF_FORMAT_PCM_S8:
            case SF_FORMAT_PCM_U8: return "8-bit";
            case SF_FORMAT_PCM_16: return "16-bit";
            case SF_FORMAT_PCM_24: return "24-bit";
            case SF_FORMAT_PCM_32: return "32-bit";
            case SF_FORMAT_FLOAT: return "32-bit float";
            case SF_FORMAT_DOUBLE: return "64-bit float";
            default: return {};
        }
    }

    juce::String majorName (int format)
    {
        // This query is about the library and not about an open file, so it takes a null handle.
        // Only the container bits are passed, to get the container's name without its encoding.
        SF_FORMAT_INFO info {};
        info.format = format & SF_FORMAT_TYPEMASK;
        if (sf_command (nullptr, SFC_GET_FORMAT_INFO, &info, sizeof (info)) == 0 && info.name != nullptr)
            return juce::String (info.name);
        return "audio";
    }
}

// Ignores case and surrounding spaces. On an unknown name container keeps its value, so a caller
// can set a default beforehand.
bool containerForName (const juce::String& name, AudioContainer& container)
{
    const auto n = name.trim().toLowerCase();
    if (n == "wav" || n == "wave")
        container = AudioContainer::wav;
    else if (n == "aiff" || n == "aif")
        container = AudioContainer::aiff;
    else if (n == "flac")
        container = AudioContainer::flac;
    else if (n == "ogg" || n == "oga" || n == "vorbis")
        container = AudioContainer::ogg;
    else
        return false;
    return true;
}

bool containerForFileName (const juce::File& file, AudioContainer& container)
{
    const auto extension = file.getFileExtension().trimCharactersAtStart (".");
    // "vorbis" is accepted as a format name but not as a file extension. "take.WAV" gives wav; a
    // name without an extension gives false.
    return extension.isNotEmpty() && extension.toLowerCase() != "vorbis" && containerForName (extension, container);
}

juce::String containerName (AudioContainer container)
{
    switch (container)
    {
        case AudioContainer::wav: return "WAV";
        case AudioContainer::aiff: return "AIFF";
        case AudioContainer::flac: return "FLAC";
        case AudioContainer::ogg:
        default: return "Ogg Vorbis";
    }
}

juce::String containerExtension (AudioContainer container)
{
    switch (container)
    {
        case AudioContainer::wav: return ".wav";
        case AudioContainer::aiff: return ".aiff";
        case AudioContainer::flac: return ".flac";
        case AudioContainer::ogg:
        default: return ".ogg";
    }
}

// Catches the FLAC depths with a message that names the option to change; other combinations pass
// and are left to sf_format_check in OutputAudioFile::open.
juce::String checkOutputFormat (const OutputFormat& format)
{
    if (format.container == AudioContainer::flac
        && (format.depth == SampleDepth::int32 || format.depth == SampleDepth::float32))
        return "FLAC stores 16 or 24-bit samples: choose --bits 16 or 24";
    return {};
}

juce::String describeOutputFormat (const OutputFormat& format)
{
    if (format.container == AudioContainer::ogg)
        return "Ogg Vorbis";
    const juce::String depth = format.depth == SampleDepth::float32 ? "32-bit float"
                                                                    : juce::String (bitsOf (format.depth)) + "-bit";
    return depth + " " + containerName (format.container);
}

namespace
{
    // Puts the value together byte by byte, so the result does not depend on the byte order of the
    // machine: 24 08 00 00 in hex gives 0x0824, which is 2084.
    juce::uint32 littleEndian32 (const juce::uint8* p)
    {
        return (juce::uint32) p[0] | ((juce::uint32) p[1] << 8) | ((juce::uint32) p[2] << 16) | ((juce::uint32) p[3] << 24);
    }

    // libsndfile writes the fmt chunk of a float WAV with 16 bytes; a non-PCM fmt
    // chunk should carry the 2-byte extension size as well (cbSize, here 0), and sox
    // warns "wave header missing extended part of fmt chunk" without it. (sox warns
    // about WAVE_FORMAT_EXTENSIBLE float files too, so the plain float tag stays.)
    // The file is copied with the two bytes inserted and the RIFF size raised.
    bool addFmtExtension (const juce::File& file)
    {
        // 36 bytes are the 12 of the RIFF header, the 8 of the fmt chunk's name and size, and its
        // 16 of content. They end exactly where the extension size belongs. A shorter file counts
        // as a failure.
        juce::MemoryBlock header;
        {
            juce::FileInputStream in (file);
            if (in.failedToOpen() || in.readIntoMemoryBlock (header, 36) != 36)
                return false;
        }
        auto* h = static_cast<juce::uint8*> (header.getData());
        if (std::memcmp (h, "RIFF", 4) != 0 || std::memcmp (h + 8, "WAVEfmt ", 8) != 0 || littleEndian32 (h + 16) != 16)
            return true; // not the layout this mends: leave it
        // The RIFF size covers everything after its own field, so it grows by the two inserted
        // bytes and is written back lowest byte first.
        const auto riffSize = littleEndian32 (h + 4) + 2;
        for (int i = 0; i < 4; ++i)
            h[4 + i] = (juce::uint8) ((riffSize >> (8 * i)) & 0xff);
        // One byte is enough: the size was just checked to be 16, so its three upper bytes are
        // zero already.
        h[16] = 18;

        const auto patched = temporarySiblingOf (file);
        // Registered before the stream below creates the file, so there is no moment when the file
        // exists unregistered.
        const RemovedOnSignal removedOnSignal (patched);
        // The lambda's scope closes both streams before the copy is measured and moved.
        const bool copied = [&] {
            juce::FileOutputStream out (patched);
            juce::FileInputStream in (file);
            if (out.failedToOpen() || in.failedToOpen())
                return false;
            const char extension[2] = { 0, 0 };
            // The first 36 bytes come from the changed header in memory, so copying from the file
            // starts right after them.
            in.setPosition (36);
            if (! out.write (header.getData(), 36) || ! out.write (extension, 2) || out.writeFromInputStream (in, -1) < 0)
                return false;
            out.flush();
            return out.getStatus().wasOk();
        }();
        // The copy must be exactly two bytes longer than the file, or something was cut short. If
        // the check or the move fails, the copy is deleted and false makes commit give up the
        // output.
        if (copied && patched.getSize() == file.getSize() + 2 && moveOntoTarget (patched, file))
            return true;
        patched.deleteFile();
        return false;
    }
}

InputAudioFile::~InputAudioFile()
{
    if (handle != nullptr)
        sf_close (asSndfile (handle));
}

// Used for the first opening and again by rewind, so it closes an earlier handle first. On failure
// the handle stays null and read returns false. On success it overwrites the length with the
// header's figure, even if open had already counted a better one.
juce::String InputAudioFile::openHandle()
{
    if (handle != nullptr)
        sf_close (asSndfile (handle));
    handle = nullptr;

    SF_INFO info {};
    auto* sf = sf_open (source.getFullPathName().toRawUTF8(), SFM_READ, &info);
    // With a null handle sf_strerror describes the last failed sf_open, which is the only source
    // for the reason here.
    if (sf == nullptr)
        return "input file " + source.getFullPathName() + " is not a readable audio file (" + juce::String (sf_strerror (nullptr))
             + "); WAV, AIFF, FLAC, Ogg Vorbis and MP3 are read";

    handle = sf;
    sampleRate = (double) info.samplerate;
    numChannels = info.channels;
    lengthInSamples = (juce::int64) info.frames;
    formatCode = info.format;
    const auto depth = subtypeName (info.format);
    formatName = majorName (info.format) + (depth.isNotEmpty() ? " (" + depth + ")" : juce::String());
    // Integer files read as floats in -1 ... 1; float files as stored.
    sf_command (sf, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    position = 0;
    return {};
}

// Back to the first sample; a stream that cannot seek is opened again.
bool InputAudioFile::rewind()
{
    if (sf_seek (asSndfile (handle), 0, SEEK_SET) == 0)
    {
        position = 0;
        return true;
    }
    // openHandle puts the header's length back, so the counted length is kept across it. Without
    // this, a file whose header is wrong would be cut or padded after a rewind.
    const auto length = lengthInSamples;
    const bool reopened = openHandle().isEmpty();
    lengthInSamples = length;
    return reopened;
}

// Counts frames, one sample for each channel, and leaves the decoder at the end without updating
// position, so the caller must rewind before reading. A decoding error also ends the loop; open
// checks for it afterwards.
juce::int64 InputAudioFile::decodeToTheEnd()
{
    constexpr sf_count_t chunk = 65536;
    // sf_readf_float counts in frames but fills interleaved floats, so the buffer needs a whole
    // chunk for every channel.
    interleaved.resize ((size_t) chunk * (size_t) numChannels);
    juce::int64 decoded = 0;
    for (sf_count_t got; (got = sf_readf_float (asSndfile (handle), interleaved.data(), chunk)) > 0;)
        decoded += got;
    return decoded;
}

juce::String InputAudioFile::open (const juce::File& file)
{
    source = file;
    if (auto problem = openHandle(); problem.isNotEmpty())
        return problem;
    // Not reported here: openInputAudio refuses the channel count with its own message.
    if (numChannels < 1)
        return {};

    // libsndfile stops every read at the header's length: an estimate that is too
    // short cuts the file there, one that is too long ends in reads of nothing. The
    // lengths of PCM files follow from their data size and need no decoding.
    const int major = formatCode & SF_FORMAT_TYPEMASK;
    // A header can lack a usable length; libsndfile then gives its largest count, which must not
    // be taken for a real one.
    const bool unknownLength = lengthInSamples == SF_COUNT_MAX || lengthInSamples < 0;
    if (! unknownLength && major != SF_FORMAT_FLAC && major != SF_FORMAT_OGG && major != SF_FORMAT_MPEG)
        return {};

    const auto header = lengthInSamples;
    const auto decoded = decodeToTheEnd();
    // A damaged file and a finished one both end in a read of nothing, and only the error state
    // tells them apart.
    if (sf_error (asSndfile (handle)) != SF_ERR_NO_ERROR)
        return "input file " + file.getFullPathName() + " could not be decoded to its end ("
             + juce::String (sf_strerror (asSndfile (handle))) + ")";

    lengthInSamples = decoded;
    // The length is corrected in either case, and the note tells the user why. A header of 44100
    // samples that decodes to 44098 is noted with both numbers.
    if (unknownLength)
        lengthNote = "its header gives no length; read to its end, it holds " + juce::String (decoded) + " samples";
    else if (decoded != header)
        lengthNote = "its header gives " + juce::String (header) + " samples but it decodes to " + juce::String (decoded)
                   + "; all " + juce::String (decoded) + " are used";

    // Counting left the decoder at the end, while position still says 0. Without the rewind the
    // first read from 0 would skip the seek and get nothing.
    if (! rewind())
        return "input file " + file.getFullPathName() + " could not be read again from its start";
    return {};
}

// Fills the first n samples of two channels from start; a mono file goes to both. Samples past the
// end are silence and still count as success, so false means wrong arguments, a failed seek or a
// decoding error.
bool InputAudioFile::read (juce::AudioBuffer<float>& block, juce::int64 start, int n)
{
    if (handle == nullptr || numChannels < 1 || block.getNumChannels() < 2 || n > block.getNumSamples())
        return false;
    block.clear (0, n);
    // With a length of 1000, start 900 and n 256, 100 samples are decoded and the other 156 stay
    // cleared. A start at or past the end leaves nothing to decode.
    const auto available = (int) juce::jlimit ((juce::int64) 0, (juce::int64) n, lengthInSamples - start);
    if (available <= 0)
        return true;

    auto* sf = asSndfile (handle);
    // Reads that follow on from each other skip the seek. Going back to 0 uses rewind, which also
    // works on streams that cannot seek; any other jump on such a stream fails.
    if (start != position)
    {
        if (start == 0 ? ! rewind() : sf_seek (sf, (sf_count_t) start, SEEK_SET) < 0)
            return false;
        // rewind may have closed the file and opened it again, which would leave the earlier
        // pointer dangling.
        sf = asSndfile (handle);
        position = start;
    }

    interleaved.resize ((size_t) available * (size_t) numChannels);
    const auto got = (int) sf_readf_float (sf, interleaved.data(), (sf_count_t) available);
    // Advances by what was decoded, not by what was asked for, so that a short read does not make
    // the next one start at the wrong place.
    position += got;
    for (int i = 0; i < got; ++i)
    {
        const float* frame = interleaved.data() + (size_t) i * (size_t) numChannels;
        block.setSample (0, i, frame[0]);
        block.setSample (1, i, frame[numChannels > 1 ? 1 : 0]);
    }
    // Where the decoder ends before lengthInSamples (the length was counted by the
    // same decoder, so only a file changed since it was opened does that) the rest is
    // silence; only a decoding error fails the read.
    return got == available || sf_error (sf) == SF_ERR_NO_ERROR;
}

// Either reader is set or error is, never both. The path is checked before libsndfile sees it, so
// that a folder or a missing file gets a plainer message than "not a readable audio file".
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
    if (! file.hasReadAccess())
    {
        result.error = "input file " + path + " cannot be opened for reading";
        return result;
    }

    auto reader = std::make_unique<InputAudioFile>();
    if (auto problem = reader->open (file); problem.isNotEmpty())
    {
        result.error = problem;
        return result;
    }

    if (reader->numChannels < 1 || reader->numChannels > 2)
    {
        result.error = "input file " + path + " has " + juce::String (reader->numChannels)
                     + " channels; only mono and stereo are supported";
        return result;
    }

    // Written as a negated range test so that a rate that is not a number is refused too; every
    // comparison with NaN is false.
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

// Loads a whole file at once. Unlike openInputAudio it sets no limits on rate or channel count: a
// file with more than two channels gives its first two.
juce::String readAudioFile (const juce::File& file, juce::AudioBuffer<float>& buffer, double& sampleRate)
{
    InputAudioFile reader;
    if (auto problem = reader.open (file); problem.isNotEmpty())
        return problem;
    // Sample counts are ints from here on, and the limit keeps the conversion below well inside
    // their range.
    if (reader.lengthInSamples > std::numeric_limits<int>::max() / 2)
        return "input file " + file.getFullPathName() + " is too long to read at once";

    const int n = (int) reader.lengthInSamples;
    // read insists on two channels, even for a mono file, so the data goes through this buffer
    // first. It has at least one sample even when the file is empty.
    juce::AudioBuffer<float> both (2, std::max (1, n));
    if (n > 0 && ! reader.read (both, 0, n))
        return "reading " + file.getFullPathName() + " failed";
    // A mono file gives one channel again, not the doubled pair that read produced.
    buffer.setSize (std::min (2, reader.numChannels), n);
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        buffer.copyFrom (ch, 0, both, ch, 0, n);
    sampleRate = reader.sampleRate;
    return {};
}

juce::String checkOutputIsNotInput (const juce::File& input, const juce::File& output, const juce::String& inputName)
{
    std::error_code ec;
    const fs::path in (input.getFullPathName().toStdString());
    const fs::path out (output.getFullPathName().toStdString());

    // weakly_canonical follows every link in the part of the path that exists, so an
    // output reached through a linked folder, or a link to the input, is caught.
    const auto canonicalIn = fs::weakly_canonical (in, ec);
    const auto canonicalOut = fs::weakly_canonical (out, ec);
    // Equal resolved paths settle most cases, including an output that does not exist yet. Two
    // hard links to one file resolve to different paths, which is why the files themselves are
    // compared next.
    bool same = ! ec && canonicalIn == canonicalOut;

    // A second name (hard link) of the input.
    if (! same && fs::exists (out, ec) && fs::exists (in, ec))
        same = fs::equivalent (in, out, ec);

    if (same)
        return "output " + output.getFullPathName() + " is the same file as " + inputName + "; choose another output name";
    return {};
}

// Asked when an output is opened and again just before the move, so it changes nothing on disk. A
// target that does not exist yet is fine as long as its folder does.
juce::String checkOutputTarget (const juce::File& target)
{
    const auto folder = target.getParentDirectory();
    if (! folder.isDirectory())
        return "output folder " + folder.getFullPathName() + " does not exist";
    if (target.isDirectory())
        return "output " + target.getFullPathName() + " is a folder";

    // Replacing a device or a FIFO would put a plain file in its place (as root, even
    // /dev/null). A symbolic link is replaced by the new file; what it points to stays.
    std::error_code ec;
    // symlink_status looks at the link itself. Following it would refuse a link to a device,
    // although only the link would be replaced.
    const auto status = fs::symlink_status (fs::path (target.getFullPathName().toStdString()), ec);
    if (! ec && fs::exists (status) && ! fs::is_regular_file (status) && ! fs::is_symlink (status))
        return "output " + target.getFullPathName() + " is a device, FIFO or socket, not a file: give a new name or a file to replace";
    return {};
}

juce::String checkCanWriteIn (const juce::File& folder)
{
    // Permission bits do not bind a privileged user, and a read-only file system or a
    // full disk do not show in them: only a file actually made proves the folder takes one.
    const auto probe = temporarySiblingOf (folder.getChildFile ("zelvo-render"));
    const RemovedOnSignal removedOnSignal (probe);
    juce::Result result = juce::Result::ok();
    {
        // The inner scope closes the stream before the size is read.
        juce::FileOutputStream out (probe);
        if (out.openedOk())
        {
            out.writeByte (0);
            out.flush();
        }
        result = out.getStatus();
    }
    const bool complete = probe.getSize() == 1;
    probe.deleteFile();
    // A stream that failed is reported first, because a file that could not be made also has the
    // wrong size and would otherwise be blamed on a full disk.
    if (result.failed())
        return "cannot write in " + folder.getFullPathName() + " (" + result.getErrorMessage() + ")";
    if (! complete)
        return "cannot write in " + folder.getFullPathName() + " (the disk is full)";
    return {};
}

// An output that was never committed leaves nothing behind: the handle is closed, then its
// temporary file is deleted. After a commit both steps find nothing left to do.
OutputAudioFile::~OutputAudioFile()
{
    close();
    discardTemporary();
}

void OutputAudioFile::discardTemporary()
{
    // The file first, then its removal on a signal.
    temporary.reset();
    removedOnSignal.reset();
}

// Can be called again, since the handle is null afterwards; commit closes early and the destructor
// calls it once more.
void OutputAudioFile::close()
{
    if (handle != nullptr)
        sf_close (asSndfile (handle));
    handle = nullptr;
}

// The target and format are checked before anything is created. The target itself stays as it is
// until commit.
juce::String OutputAudioFile::open (const juce::File& targetFile, double sampleRate, const OutputFormat& format, int numChannels)
{
    target = targetFile;
    channels = numChannels;
    if (auto problem = folderProblem (target); problem.isNotEmpty())
        return problem;
    if (auto problem = checkOutputFormat (format); problem.isNotEmpty())
        return problem;

    const auto temporaryFile = temporarySiblingOf (target);
    // The removal is registered under the chosen name before sf_open creates the file.
    removedOnSignal = std::make_unique<RemovedOnSignal> (temporaryFile);
    temporary = std::make_unique<juce::TemporaryFile> (target, temporaryFile);
    SF_INFO info {};
    // libsndfile holds the rate as a whole number, so 44099.6 is written as 44100.
    info.samplerate = (int) std::lround (sampleRate);
    info.channels = numChannels;
    info.format = sndfileFormat (format);
    if (! sf_format_check (&info))
    {
        discardTemporary();
        return "cannot write " + describeOutputFormat (format) + " at " + juce::String (sampleRate) + " Hz";
    }

    auto* sf = sf_open (temporary->getFile().getFullPathName().toRawUTF8(), SFM_WRITE, &info);
    if (sf == nullptr)
    {
        discardTemporary();
        return "cannot write in " + target.getParentDirectory().getFullPathName() + " (" + sf_strerror (nullptr) + ")";
    }
    handle = sf;
    // Kept for commit, which has to complete the header of these files after closing them.
    floatWav = format.container == AudioContainer::wav && format.depth == SampleDepth::float32;
    // Integer files clip out-of-range floats instead of wrapping them round.
    sf_command (sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    if (format.container == AudioContainer::ogg)
    {
        // Vorbis quality on libsndfile's 0 (smallest) ... 1 (best) scale; 0.6 is
        // about 190 kbit/s for stereo at 44.1 kHz, transparent for a vocal.
        double quality = 0.6;
        sf_command (sf, SFC_SET_VBR_ENCODING_QUALITY, &quality, sizeof (quality));
    }
    failed = false;
    return {};
}

// The file keeps the channel count given to open. If the buffer has fewer channels, its last one
// is repeated, so a mono buffer fills both sides of a stereo file.
bool OutputAudioFile::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    if (handle == nullptr || buffer.getNumChannels() < 1)
        return false;
    interleaved.resize ((size_t) numSamples * (size_t) channels);
    for (int i = 0; i < numSamples; ++i)
        for (int ch = 0; ch < channels; ++ch)
            interleaved[(size_t) (i * channels + ch)] = buffer.getSample (std::min (ch, buffer.getNumChannels() - 1), startSample + i);
    // A short write sets failed for good: later calls return false even if their own data goes
    // through, and commit then refuses the file.
    const auto written = sf_writef_float (asSndfile (handle), interleaved.data(), (sf_count_t) numSamples);
    if (written != (sf_count_t) numSamples)
        failed = true;
    return ! failed;
}

// The only place where the target is replaced. Every way out after the first check discards the
// temporary, so another commit needs another open.
juce::String OutputAudioFile::commit()
{
    if (handle == nullptr || temporary == nullptr)
        return "no output file was opened";

    // Closing writes the final header sizes (and flushes the encoder of FLAC and Ogg).
    const int error = sf_error (asSndfile (handle));
    close();
    if (failed || error != SF_ERR_NO_ERROR)
    {
        discardTemporary();
        return "cannot write " + target.getFullPathName() + ": " + juce::String (sf_error_number (error));
    }

    // This replaces the temporary file under the same name, so it has to come after close, when
    // the header and data are complete.
    if (floatWav && ! addFmtExtension (temporary->getFile()))
    {
        discardTemporary();
        return "cannot write " + target.getFullPathName() + " (completing the WAV header failed)";
    }

    // The output may have turned into something else while the render ran.
    if (auto problem = checkOutputTarget (target); problem.isNotEmpty())
    {
        discardTemporary();
        return problem;
    }

    const bool moved = moveOntoTarget (temporary->getFile(), target);
    discardTemporary();
    if (! moved)
        return "cannot move the finished render onto " + target.getFullPathName();
    return {};
}

// When writing fails, the OutputAudioFile going out of scope removes the temporary file.
juce::String writeAudioFile (const juce::File& target, const juce::AudioBuffer<float>& buffer, double sampleRate,
                             const OutputFormat& format)
{
    OutputAudioFile file;
    if (auto problem = file.open (target, sampleRate, format, buffer.getNumChannels()); problem.isNotEmpty())
        return problem;
    if (! file.write (buffer, 0, buffer.getNumSamples()))
        return "cannot write " + target.getFullPathName();
    return file.commit();
}

// Puts the bytes in a sibling file and moves it into place, so a failure before the move leaves an
// existing target as it was.
juce::String writeFileAtomically (const juce::File& target, const juce::MemoryBlock& bytes)
{
    if (auto problem = folderProblem (target); problem.isNotEmpty())
        return problem;

    const auto temporaryFile = temporarySiblingOf (target);
    const RemovedOnSignal removedOnSignal (temporaryFile);
    // Declared after removedOnSignal and so destroyed before it: the file goes first, then its
    // registration, the same order as in discardTemporary.
    juce::TemporaryFile temporary (target, temporaryFile);
    {
        // The scope closes the stream before the file is measured and moved.
        auto stream = temporary.getFile().createOutputStream();
        if (stream == nullptr)
            return "cannot write in " + target.getParentDirectory().getFullPathName();
        stream->write (bytes.getData(), bytes.getSize());
        stream->flush();
        if (stream->getStatus().failed())
            return "cannot write " + target.getFullPathName() + ": " + stream->getStatus().getErrorMessage();
    }
    // A full disk can cut the write short without the stream reporting an error.
    if (temporary.getFile().getSize() != (juce::int64) bytes.getSize())
        return "cannot write " + target.getFullPathName() + ": the disk is full";
    if (auto problem = checkOutputTarget (target); problem.isNotEmpty())
        return problem;
    if (! moveOntoTarget (temporary.getFile(), target))
        return "cannot move the finished file onto " + target.getFullPathName();
    return {};
}

juce::String writePngFile (const juce::Image& image, const juce::File& target)
{
    // The image is encoded in memory, so an encoding failure never touches the disk.
    juce::MemoryOutputStream stream;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        return "cannot encode the plot as PNG";
    // Rewords "cannot move the finished file onto" as "cannot move the plot onto".
    if (auto problem = writeFileAtomically (target, stream.getMemoryBlock()); problem.isNotEmpty())
        return problem.replace ("finished file", "plot");
    return {};
}
