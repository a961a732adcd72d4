// zelvo-render, the offline renderer: the built program run on real files in a
// temporary folder, and the library functions it is made of.

#include "ChildRun.h"
#include "ReportedLatency.h"
#include "TestSignals.h"

#include "PitchPlot.h"
#include "ProcessorSetup.h"
#include "RenderLoop.h"
#include "RenderOptions.h"
#include "ZelvoGruskProcessor.h"
#include "dsp/pitch/PitchTargeting.h"
#include "dsp/pitch/Scales.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#if JUCE_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace
{
    // Rate of nearly every file written here. voiceLikeInput also turns sample indices into
    // seconds with it, so its buffer has the stated pitch only in a file written at this rate.
    constexpr double testRate = 44100.0;

    // Every stage switched off or at a setting that passes the signal unchanged.
    const juce::StringArray neutralChain { "--set", "tuneOn=0", "--set", "eqOn=0", "--set", "dsOn=0",
                                           "--set", "cpOn=0", "--set", "satOn=0", "--set", "dbl=0",
                                           "--set", "dlMix=0", "--set", "rvMix=0", "--set", "limOn=0" };

    // Owns one folder for the length of a test case: the constructor makes it and the destructor
    // deletes it with whatever the renderer left inside, also when an ASSERT returns early. Do not
    // copy it, because the copy's destructor would delete the folder while the first object still
    // uses it.
    struct TempFolder
    {
        // A random name: ctest runs the cases in parallel processes.
        juce::File folder = juce::File::createTempFile ("-zg-render-test");

        // createTempFile only picks an unused path and makes nothing on disk, so the folder has to
        // be created here before a case can write into it.
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }

        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }

        // The names directly inside the folder, files and subfolders alike. A set compares equal
        // whatever order the directory is listed in, so a case can compare two snapshots and catch
        // a stray temporary file under any name.
        std::set<juce::String> names() const
        {
            std::set<juce::String> result;
            for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false))
                result.insert (f.getFileName());
            return result;
        }
    };

    // Returns void because the ASSERT macros leave the function with a bare return. A failure is
    // recorded, but the calling test goes on and then meets a missing or partial file. At the
    // default 32 bits JUCE's WAV writer stores floats, so the samples reach the renderer
    // unrounded.
    void writeWav (const juce::File& file, const juce::AudioBuffer<float>& buffer, double rate, int bits = 32)
    {
        // A JUCE file output stream opens an existing file at its end. Without the delete a second
        // write to the same name would append to the old contents.
        file.deleteFile();
        auto stream = file.createOutputStream();
        ASSERT_NE (stream, nullptr);
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
        ASSERT_NE (writer, nullptr);
        // The writer deletes the stream, but only if one was created; on failure the stream stays
        // with the caller. Ownership is therefore given up after the null check and not before.
        // The writer's destructor then completes the header, so the file is whole once this
        // function returns.
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
    }

    // Gives a buffer of 0 channels and 0 samples if the file is not a readable WAV, and then
    // leaves *rate as it was. Callers have to check the size or the signal level, since a
    // comparison of two empty buffers would pass.
    juce::AudioBuffer<float> readWav (const juce::File& file, double* rate = nullptr)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
            return {};
        juce::AudioBuffer<float> buffer ((int) reader->numChannels, (int) reader->lengthInSamples);
        // Integer samples are converted to float on reading, so 24-bit and float renders can go
        // through the same checks.
        reader->read (&buffer, 0, buffer.getNumSamples(), 0, true, true);
        if (rate != nullptr)
            *rate = reader->sampleRate;
        return buffer;
    }

    // The length is taken from left alone; right must have at least as many samples, or the loop
    // reads past its end.
    juce::AudioBuffer<float> bufferFrom (const std::vector<float>& left, const std::vector<float>& right)
    {
        juce::AudioBuffer<float> buffer (2, (int) left.size());
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            buffer.setSample (0, i, left[(size_t) i]);
            buffer.setSample (1, i, right[(size_t) i]);
        }
        return buffer;
    }

    // A sung-like test tone: a 220 Hz harmonic series with 5 Hz vibrato, 25 cents
    // sharp of A3, with a breath of noise between two notes.
    juce::AudioBuffer<float> voiceLikeInput (int numSamples)
    {
        // Noise is made for the whole length and only used in the gaps. Each second holds 0.8 s of
        // tone and 0.2 s of noise.
        const auto breath = testsignals::noise (numSamples, 0.05f, testsignals::testSeed());
        juce::AudioBuffer<float> buffer (2, numSamples);
        double phase = 0.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / testRate;
            const bool sung = std::fmod (t, 1.0) < 0.8;
            // The offset swings 20 cents either way around +25, so from 5 to 45 cents sharp: f0
            // moves between about 220.6 and 225.8 Hz. The highest of the twelve harmonics stays
            // near 2.7 kHz, far below half the sample rate, so nothing aliases.
            const double f0 = 220.0 * std::pow (2.0, (25.0 + 20.0 * std::sin (2.0 * testsignals::pi * 5.0 * t)) / 1200.0);
            // The phase is summed sample by sample because f0 changes all the time. Multiplying
            // the current f0 by t instead would make the pitch swing wider the longer the signal
            // runs. The sum also runs on through the noise.
            phase += f0 / testRate;
            double v = 0.0;
            for (int h = 1; h <= 12; ++h)
                v += std::sin (2.0 * testsignals::pi * h * phase) / h;
            const float sample = sung ? (float) (0.2 * v) : breath[(size_t) i];
            buffer.setSample (0, i, sample);
            buffer.setSample (1, i, 0.8f * sample);
        }
        return buffer;
    }

    using testprocess::RunResult;

    // With killAfterMs the renderer is killed if it has not ended by then.
    RunResult runRenderer (const juce::StringArray& args, int killAfterMs = 0)
    {
        // Without killAfterMs the limit passed on is 120000 ms and the last argument is false. A
        // positive value is passed on as the limit, with the last argument true.
        return testprocess::runRenderer (args, killAfterMs > 0 ? killAfterMs : 120000, killAfterMs > 0);
    }

    using testprocess::rendererBuilt;

    // Runs the option parser and the processor setup inside the test process, without starting the
    // program. The two file names only complete the argument list; nothing creates or opens them
    // here. Errors are recorded with EXPECT, so the function still returns and the pointer can be
    // null: callers check it before use.
    std::unique_ptr<ZelvoGruskProcessor> processorFromArgs (juce::StringArray args)
    {
        args.addArray ({ "in.wav", "out.wav" });
        const auto parsed = parseRenderOptions (args);
        EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;
        auto setup = createConfiguredProcessor (parsed.options);
        EXPECT_TRUE (setup.error.isEmpty()) << setup.error;
        // The processor is a member of setup, and a returned member is not moved by itself.
        // Without std::move this would try to copy a unique_ptr and not compile.
        return std::move (setup.processor);
    }

    // Compares every row of the parameter table for exact equality, not just the rows a case set.
    // A setting that also disturbs another parameter therefore fails, and the message names that
    // parameter's id.
    void expectSameParameters (const ZelvoGruskProcessor& actual, const ZelvoGruskProcessor& expected)
    {
        for (int row = 0; row < numParams; ++row)
            EXPECT_EQ (actual.getParameterPlain (row), expected.getParameterPlain (row)) << paramTable[(size_t) row].id;
    }
}

TEST (Renderer, RejectsEachBadRequestWithAMessageAndLeavesNoFileBehind)
{
    // GTEST_SKIP returns from the case, so this has to come before anything that starts the
    // program. Cases that only use the library functions have no such check and run without it.
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    TempFolder temp;
    const auto input = temp.file ("in.wav");
    writeWav (input, bufferFrom (testsignals::sine (440.0, testRate, 4410), testsignals::sine (440.0, testRate, 4410)), testRate);

    juce::AudioBuffer<float> three (3, 4410);
    // A new AudioBuffer does not initialise its samples, so they are cleared before being written.
    three.clear();
    writeWav (temp.file ("three.wav"), three, testRate);
    temp.file ("text.wav").replaceWithText ("this is not audio");
    temp.file ("other.zgpreset").replaceWithText ("<?xml version=\"1.0\"?>\n<SOMETHING/>\n");
    temp.file ("broken.zgpreset").replaceWithText ("<STATE><PARAM id=");
    // Windows lets only privileged users make symbolic links (Wine none at all): there
    // the link case runs only where the link could be made.
    const auto link = temp.file ("link.wav");
    const bool linked = input.createSymbolicLink (link, true);
#if ! JUCE_WINDOWS
    ASSERT_TRUE (linked);
#endif

    // Both snapshots are taken after the last fixture is made. Each run is compared with the same
    // set, so a file left by one row would also fail the rows after it.
    const auto inputSizeBefore = input.getSize();
    const auto filesBefore = temp.names();
    const auto out = temp.file ("out.wav").getFullPathName();
    const auto in = input.getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray args;
        juce::String output; // must not exist afterwards (unless it is the input)
        // 2 where an option or its value is wrong, 1 where the options can be read but a file they
        // name cannot be used.
        int exitCode;
        // A fragment that must occur somewhere in the program's output, so text around it may
        // change.
        const char* message;
    };

    // Each row has one thing wrong, so the fragment shows which check refused it. Where a limit is
    // tested the value lies just past it: 401 for a range ending at 400, index 12 for a list
    // ending at 11.
    const Case cases[] = {
        { "unknown parameter id", { "--set", "noSuchId=1", in, out }, out, 2, "unknown parameter id 'noSuchId'" },
        { "float above its range", { "--set", "hpFreq=401", in, out }, out, 2, "value 401 for hpFreq is out of range (20 to 400 Hz)" },
        { "float below its range", { "--set", "cpRatio=0.5", in, out }, out, 2, "out of range" },
        { "choice index past its list", { "--set", "key=12", in, out }, out, 2, "index 12 for key is out of range (0 to 11)" },
        { "choice label that is not in its list", { "--set", "scale=Klingon", in, out }, out, 2, "neither one of its labels" },
        { "bool that is not on or off", { "--set", "limOn=maybe", in, out }, out, 2, "is not on/off" },
        { "unknown factory preset", { "--preset", "6", in, out }, out, 2, "unknown factory preset '6'" },
        { "missing input file", { temp.file ("missing.wav").getFullPathName(), out }, out, 1, "does not exist" },
        { "input that is not audio", { temp.file ("text.wav").getFullPathName(), out }, out, 1, "is not a readable audio file" },
        { "three-channel input", { temp.file ("three.wav").getFullPathName(), out }, out, 1, "has 3 channels" },
        { "output spelled differently but the input", { in, temp.folder.getFullPathName() + "/./in.wav" }, in, 1, "is the same file as the input" },
        { "output that is a link to the input", { in, link.getFullPathName() }, in, 1, "is the same file as the input" },
        { "output in a folder that does not exist", { in, temp.file ("nowhere/out.wav").getFullPathName() }, out, 1, "does not exist" },
        { "missing preset file", { "--preset-file", temp.file ("none.zgpreset").getFullPathName(), in, out }, out, 1, "does not exist" },
        { "preset file of another program", { "--preset-file", temp.file ("other.zgpreset").getFullPathName(), in, out }, out, 1, "is not a Zelvo Grusk preset" },
        { "preset file that is not XML", { "--preset-file", temp.file ("broken.zgpreset").getFullPathName(), in, out }, out, 1, "is not readable XML" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        if (! linked && c.args.contains (link.getFullPathName()))
            continue;
        const auto result = runRenderer (c.args);
        EXPECT_EQ (result.exitCode, c.exitCode);
        EXPECT_TRUE (result.output.contains ("error: ")) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // In the rows where OUTPUT is the input, the file has to survive instead of being absent.
        // The folder listing and the input's size below cover those rows.
        if (c.output != in)
        {
            EXPECT_FALSE (juce::File (c.output).exists());
        }
        EXPECT_EQ (temp.names(), filesBefore);
        EXPECT_EQ (input.getSize(), inputSizeBefore);
    }
}

// --preset-file reads through the plug-in's own reader: what it refuses (and a root
// other than STATE) is an error before anything is rendered, never a crash, a hang, a
// read of another file or a render at the defaults.
TEST (Renderer, RefusesAPresetFileThePluginsReaderRefuses)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    TempFolder temp;
    const auto input = temp.file ("in.wav");
    writeWav (input, bufferFrom (testsignals::sine (440.0, testRate, 4410), testsignals::sine (440.0, testRate, 4410)), testRate);
    const auto out = temp.file ("out.wav");

    // The text of a preset file and a fragment of the refusal it must get. /dev/zero never ends,
    // so a reader that followed the DOCTYPE would not come back. Several texts hold a well-formed
    // cpThr setting next to the fault: a reader that kept the good part and went on would render
    // with it, and the exit code would show that.
    const std::vector<std::pair<juce::String, const char*>> cases {
        { juce::String::repeatedString ("<STATE>", 100000), "nested deeper than" },
        { "<STATE><PARAM id=\"cpThr\" value=\"-40\"/><?pi?>text</STATE>", "processing instructions are not allowed" },
        { "<!DOCTYPE STATE SYSTEM \"/dev/zero\"><STATE/>", "DOCTYPE is not allowed" },
        { "<state><PARAM id=\"cpThr\" value=\"-40\"/></state>", "its root element is <state>, not <STATE>" },
        { "<STATE presetIndex=2><PARAM id=\"cpThr\" value=\"-40\"/></STATE>", "not in quotes" },
        { "<STATE><PARAM id=\"cpThr\" value=-40/></STATE>", "not in quotes" },
        { "<STATE><PARAM id=\"cpThr\" value=\"-40\"></STATE>", "does not close <PARAM>" },
    };

    for (const auto& [text, message] : cases)
    {
        // Cut to 60 characters because the first text is 700,000 characters long and would flood a
        // failure message.
        SCOPED_TRACE (text.substring (0, 60));
        const auto preset = temp.file ("hostile.zgpreset");
        ASSERT_TRUE (preset.replaceWithText (text));
        const auto result = runRenderer ({ "--preset-file", preset.getFullPathName(), input.getFullPathName(),
                                           out.getFullPathName() },
                                         60000);
        // Checked apart from the exit code so that a hang is reported as a hang. The 60000 ms
        // limit passed above is what ends such a run.
        EXPECT_FALSE (result.timedOut);
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.contains ("error: preset file ")) << result.output;
        EXPECT_TRUE (result.output.contains (message)) << result.output;
        EXPECT_FALSE (out.exists());
    }
}

// What is written is a new file or a replaced regular file, never a device or a FIFO
// (as root, /dev/null itself would be replaced), never the preset file read; a link
// is replaced by the rendered file and what it points to is left alone.
TEST (Renderer, ReplacesOnlyRegularFilesAndNeverThePresetFileItReads)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    TempFolder temp;
    const auto input = temp.file ("in.wav");
    writeWav (input, bufferFrom (testsignals::sine (440.0, testRate, 4410), testsignals::sine (440.0, testRate, 4410)), testRate);
    const auto in = input.getFullPathName();

    // A real preset under an audio name, and below a copy under a .csv name. The same path can
    // then be given as the preset and as OUTPUT or the notes file, with no odd extension as
    // another reason to refuse it.
    const auto preset = temp.file ("preset.wav");
    ASSERT_TRUE (ZelvoGruskProcessor().savePresetFile (preset));
    const auto presetBytes = preset.loadFileAsString();
    const auto presetNotes = temp.file ("preset.csv");
    ASSERT_TRUE (preset.copyFileTo (presetNotes));

    const auto linkTarget = temp.file ("target.wav");
    ASSERT_TRUE (linkTarget.replaceWithText ("what the link points to"));
    const auto link = temp.file ("link.wav");
    const bool linked = linkTarget.createSymbolicLink (link, true);

    struct Case
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    std::vector<Case> cases {
        { "output that is the preset file", { "--preset-file", preset.getFullPathName(), in, preset.getFullPathName() }, 1, "is the same file as the preset file" },
        { "notes that are the preset file",
          { "--preset-file", presetNotes.getFullPathName(), "--notes", presetNotes.getFullPathName(), in,
            temp.file ("out.wav").getFullPathName() },
          1,
          "is the same file as the preset file" },
    };

#if JUCE_LINUX
    const auto fifo = temp.file ("fifo.wav");
    // Nothing reads from this FIFO, so a program that opened it for writing would block. The
    // refusal has to come from the type of the file and not from an attempt to write.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    cases.push_back ({ "output that is a FIFO", { in, fifo.getFullPathName() }, 1, "is a device, FIFO or socket" });
    cases.push_back ({ "notes that are a FIFO", { "--notes", temp.file ("fifo.csv").getFullPathName(), in, temp.file ("out.wav").getFullPathName() }, 1, "is a device, FIFO or socket" });
    // The row above stores only the path, so the FIFO may be made after it, as long as that
    // happens before the loop runs.
    ASSERT_EQ (mkfifo (temp.file ("fifo.csv").getFullPathName().toRawUTF8(), 0600), 0);
    // A device node of our own, like /dev/null; only a privileged user can make one.
    const auto device = temp.file ("null.wav");
    if (mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0600, makedev (1, 3)) == 0)
        cases.push_back ({ "output that is a device", { in, device.getFullPathName() }, 1, "is a device, FIFO or socket" });
#endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = runRenderer (c.args);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        // Both copies are checked after every row, not only in the row that names them, and
        // against the text read before the first run.
        EXPECT_EQ (preset.loadFileAsString(), presetBytes);
        EXPECT_EQ (presetNotes.loadFileAsString(), presetBytes);
        EXPECT_FALSE (temp.file ("out.wav").exists());
#if JUCE_LINUX
        // The struct keyword is needed because a function called stat exists as well. lstat looks
        // at the name itself and does not follow a link, so it shows whether the FIFO or device
        // node is still there or has been replaced by something else.
        struct stat info
        {
        };
        EXPECT_TRUE (lstat (fifo.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
        EXPECT_TRUE (lstat (temp.file ("fifo.csv").getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
        // False where mknod was refused; then no row was added for the device either, and there is
        // nothing to look at.
        if (device.exists())
        {
            EXPECT_TRUE (lstat (device.getFullPathName().toRawUTF8(), &info) == 0 && S_ISCHR (info.st_mode));
        }
#endif
    }

    if (linked)
    {
        const auto result = runRenderer ({ in, link.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        // existsAsFile follows links and would also be true for a link left in place. This check
        // is the one that tells a replaced link from one that was written through, and the
        // target's unchanged text confirms it.
        EXPECT_FALSE (link.isSymbolicLink());
        EXPECT_TRUE (link.existsAsFile());
        EXPECT_EQ (linkTarget.loadFileAsString(), "what the link points to");
    }
}

// Permission bits do not bind root: whether the report's, the notes' or the plot's
// folder takes a file is tried before the render, so OUTPUT is never replaced by a
// render whose other files then fail. (/proc refuses new files even to root.)
TEST (Renderer, AFolderThatRefusesAnyOfItsFilesFailsTheRenderBeforeOutputIsReplaced)
{
#if ! JUCE_LINUX
    // Skipping at run time and not guarding the whole case keeps the rest of it compiling on the
    // other platforms.
    GTEST_SKIP() << "uses /proc";
#endif
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    TempFolder temp;
    const auto input = temp.file ("in.wav");
    writeWav (input, bufferFrom (testsignals::sine (440.0, testRate, 4410), testsignals::sine (440.0, testRate, 4410)), testRate);
    const auto out = temp.file ("out.wav");

    // One extra file per row, each in /proc. Input and OUTPUT stay in the writable temporary
    // folder, so the extra file is the only thing that can fail the run.
    const std::vector<juce::StringArray> cases {
        { "--report", "/proc/zelvo-render-report.json" },
        { "--notes", "/proc/zelvo-render-notes.csv" },
        { "--plot", "/proc/zelvo-render-plot.png" },
    };
    for (const auto& extra : cases)
    {
        SCOPED_TRACE (extra.joinIntoString (" "));
        // Written anew for each row. The text is not audio, so any render that reached OUTPUT
        // would change it.
        ASSERT_TRUE (out.replaceWithText ("an older render"));
        juce::StringArray args (extra);
        args.addArray ({ input.getFullPathName(), out.getFullPathName() });
        const auto result = runRenderer (args);
        EXPECT_EQ (result.exitCode, 1) << result.output;
        EXPECT_TRUE (result.output.contains ("cannot write in /proc")) << result.output;
        EXPECT_EQ (out.loadFileAsString(), "an older render");
        // No third name may appear: neither a finished report, notes file or plot, nor a
        // half-written temporary one.
        EXPECT_EQ (temp.names(), (std::set<juce::String> { "in.wav", "out.wav" }));
    }
}

// A temporary name no longer than the output's own: every name the file system takes
// can be rendered to, as audio and as report.
TEST (Renderer, WritesOutputsWhoseNamesAreAsLongAsTheFileSystemAllows)
{
#if JUCE_WINDOWS
    GTEST_SKIP() << "Windows limits the whole path to 260 characters";
#endif
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    TempFolder temp;
    const auto input = temp.file ("in.wav");
    writeWav (input, bufferFrom (testsignals::sine (440.0, testRate, 4410), testsignals::sine (440.0, testRate, 4410)), testRate);

    // 255 is the usual limit for one name on Linux and macOS file systems. A temporary name made
    // by adding a suffix to the output's name would break near it: 250 characters plus six more is
    // already 256.
    for (int length : { 200, 244, 250, 255 })
    {
        SCOPED_TRACE (length);
        // The extension counts towards the length: for 255 this is 251 letters and ".wav", and for
        // the report 250 letters and ".json". Each letter is one byte, so characters and bytes
        // agree.
        const auto out = temp.file (juce::String::repeatedString ("o", length - 4) + ".wav");
        const auto report = temp.file (juce::String::repeatedString ("r", length - 5) + ".json");
        const auto result = runRenderer ({ "--no-tail", "--report", report.getFullPathName(), input.getFullPathName(), out.getFullPathName() });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (out.existsAsFile());
        EXPECT_TRUE (report.existsAsFile());
        // The input, the audio and the report; a fourth name would be a temporary file left
        // behind.
        EXPECT_EQ (temp.names().size(), 3u);
        // Both go before the next length is tried, so that its count starts from in.wav alone
        // again.
        out.deleteFile();
        report.deleteFile();
    }
}

#if JUCE_LINUX
namespace
{
    // The renderer started directly, so that a signal can be sent to it.
    pid_t startRenderer (const juce::StringArray& args)
    {
        // Returns the child's process id, or -1 if fork fails; the caller has to collect the child
        // with waitpid. All allocation is done before the fork. Between fork and exec the child
        // calls only open, dup2, execv and _exit, which is allowed even if another thread held a
        // lock at that moment.
        std::vector<std::string> words { ZG_RENDER_EXE };
        for (const auto& a : args)
            words.push_back (a.toStdString());
        std::vector<char*> argv;
        // The pointers lead into the strings of words, so they are taken only once that vector is
        // complete: a push_back after this could move the strings. They must stay valid until
        // execv has run.
        for (auto& w : words)
            argv.push_back (w.data());
        // execv finds the end of the argument list by this null pointer.
        argv.push_back (nullptr);

        const pid_t pid = fork();
        if (pid == 0)
        {
            const int devNull = open ("/dev/null", O_WRONLY);
            dup2 (devNull, 1);
            dup2 (devNull, 2);
            execv (argv[0], argv.data());
            // Reached only if execv failed. _exit skips the exit handlers and buffered output that
            // the child inherited from the test program, which exit would run a second time. The
            // caller sees a normal end with 127, which its check for an end by signal refuses.
            _exit (127);
        }
        return pid;
    }
}

// Interrupted while it writes, a render removes its unfinished files, leaves the old
// OUTPUT as it was, and ends as the signal ends a program.
TEST (Renderer, AnInterruptedRenderLeavesTheOldOutputAndNoTemporaryFile)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    TempFolder temp;
    const auto input = temp.file ("in.wav");
    // Long enough for the signal to arrive in the middle of the render: 120 s are 5,292,000
    // samples per channel, about 21 MB as 16-bit stereo.
    const int seconds = 120;
    writeWav (input, bufferFrom (testsignals::sine (440.0, testRate, seconds * (int) testRate), testsignals::sine (440.0, testRate, seconds * (int) testRate)), testRate, 16);
    const auto out = temp.file ("out.wav");

    for (int signalNumber : { SIGINT, SIGTERM, SIGHUP })
    {
        SCOPED_TRACE (signalNumber);
        ASSERT_TRUE (out.replaceWithText ("an older render"));
        const pid_t pid = startRenderer ({ "--report", temp.file ("report.json").getFullPathName(), input.getFullPathName(), out.getFullPathName() });
        ASSERT_GT (pid, 0);

        // Once the render has written part of its output.
        bool writing = false;
        // Polls every 10 ms, for at least 60 s in all if nothing shows up. The unfinished output
        // is recognised without knowing its name: any file besides the two known ones that has
        // grown past 100000 bytes.
        for (int tries = 0; tries < 6000 && ! writing; ++tries)
        {
            juce::Thread::sleep (10);
            for (const auto& name : temp.names())
                writing = writing || (name != "in.wav" && name != "out.wav" && temp.file (name).getSize() > 100000);
        }
        // An EXPECT and not an ASSERT, because leaving here would abandon a running child. The
        // signal and the waitpid below still have to happen.
        EXPECT_TRUE (writing);

        // Until waitpid collects the child its process id cannot be given to another process, so
        // the signal reaches the right one even if the render has already ended.
        kill (pid, signalNumber);
        int status = 0;
        ASSERT_EQ (waitpid (pid, &status, 0), pid);
        // True only if the signal itself ended the process. A handler that cleaned up and then
        // called exit with some code would not pass; a parent such as a shell can tell the two
        // apart.
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << status;
        EXPECT_EQ (temp.names(), (std::set<juce::String> { "in.wav", "out.wav" }));
        EXPECT_EQ (out.loadFileAsString(), "an older render");
    }
}
#endif

// Renders one impulse through the neutral chain and looks at where it lands, how high it is and
// how long the file is, over mono and stereo input, WAV and AIFF, two rates, and both sample
// formats.
TEST (Renderer, PutsAnImpulseBackAtItsInputIndexOrAtTheReportedLatencyWhenAskedToKeepIt)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    // The expected latencies are first compared with what a prepared processor reports at each
    // rate. If they differ the case stops here and names the rate, before any index below is
    // judged by a wrong figure.
    constexpr int latencyAt44k = reportedlatency::at (44100.0), latencyAt48k = reportedlatency::at (48000.0);
    for (const auto& [rate, latency] : { std::pair { 44100.0, latencyAt44k }, std::pair { 48000.0, latencyAt48k } })
    {
        ZelvoGruskProcessor processor;
        processor.setPlayConfigDetails (2, 2, rate, 256);
        processor.prepareToPlay (rate, 256);
        ASSERT_EQ (processor.getLatencySamples(), latency) << rate << " Hz";
    }

    TempFolder temp;
    constexpr int length = 8000, impulseAt = 1234;
    constexpr float height = 0.5f; // exact in 24-bit and in float
    const auto pulse = testsignals::impulse (length, impulseAt, height);

    juce::AudioBuffer<float> mono (1, length);
    mono.copyFrom (0, 0, pulse.data(), length);
    writeWav (temp.file ("mono.wav"), mono, testRate);
    writeWav (temp.file ("stereo.wav"), bufferFrom (pulse, pulse), testRate);
    {
        // The inner block ends the writer's life before the first render. Its destructor completes
        // the file, so the renderer reads a finished header.
        juce::AiffAudioFormat aiff;
        auto stream = temp.file ("stereo48.aiff").createOutputStream();
        ASSERT_NE (stream, nullptr);
        std::unique_ptr<juce::AudioFormatWriter> writer (aiff.createWriterFor (stream.get(), 48000.0, 2, 24, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (bufferFrom (pulse, pulse), 0, length));
    }

    struct Case
    {
        const char* input;
        double rate;
        bool keepLatency, tail, floatOutput;
        int expectedIndex, expectedLength;
    };
    // The renderer adds four seconds after the input unless told not to: 176400 samples at 44.1
    // kHz and 192000 at 48 kHz. The 8000-sample stereo.wav therefore becomes 184400 samples long.
    const int tail = (int) (4.0 * testRate), tail48 = (int) (4.0 * 48000.0);
    // With the latency kept, the expected index and the expected length grow by the same amount,
    // so the end of the input is still in the file. The latency and the tail are added separately:
    // without a tail the file is longer than the input by the latency alone.
    const Case cases[] = {
        { "stereo.wav", testRate, false, true, true, impulseAt, length + tail },
        { "stereo.wav", testRate, true, true, true, impulseAt + latencyAt44k, length + tail + latencyAt44k },
        { "stereo.wav", testRate, false, false, true, impulseAt, length },
        { "stereo.wav", testRate, true, false, false, impulseAt + latencyAt44k, length + latencyAt44k },
        { "mono.wav", testRate, false, true, false, impulseAt, length + tail },
        { "stereo48.aiff", 48000.0, false, false, true, impulseAt, length },
        { "stereo48.aiff", 48000.0, true, true, true, impulseAt + latencyAt48k, length + tail48 + latencyAt48k },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input) + (c.keepLatency ? ", latency kept" : ", compensated")
                      + (c.tail ? ", with tail" : ", no tail") + (c.floatOutput ? ", float" : ", 24-bit"));
        const auto output = temp.file ("out.wav");
        juce::StringArray args (neutralChain);
        if (c.floatOutput)
            args.add ("--float");
        if (c.keepLatency)
            args.add ("--keep-latency");
        if (! c.tail)
            args.add ("--no-tail");
        args.addArray ({ temp.file (c.input).getFullPathName(), output.getFullPathName() });

        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        // The bar redraws after a bare carriage return; Windows ends every line with one.
        EXPECT_FALSE (result.output.replace ("\r\n", "\n").containsChar ('\r')) << "no progress bar when stderr is not a terminal";

        double rate = 0.0;
        const auto rendered = readWav (output, &rate);
        EXPECT_EQ (rate, c.rate);
        // Holds for mono.wav as well. Both channels are then checked for the full height, so a
        // mono input has to reach left and right alike, not at half level or on one side.
        ASSERT_EQ (rendered.getNumChannels(), 2);
        EXPECT_EQ (rendered.getNumSamples(), c.expectedLength);

        for (int ch = 0; ch < 2; ++ch)
        {
            SCOPED_TRACE (ch == 0 ? "left" : "right");
            int peakIndex = -1;
            float peak = 0.0f, elsewhere = 0.0f;
            for (int i = 0; i < rendered.getNumSamples(); ++i)
            {
                const float v = std::abs (rendered.getSample (ch, i));
                // Keeps the second largest level, and has to run before peak changes. If v is the
                // new peak, the old peak counts as elsewhere; if not, v itself does. For 0.1, 0.5,
                // 0.2 it becomes 0, then 0.1, then 0.2, while peak ends at 0.5.
                elsewhere = std::max (elsewhere, std::min (v, peak));
                if (v > peak)
                {
                    peak = v;
                    peakIndex = i;
                }
            }
            EXPECT_EQ (peakIndex, c.expectedIndex);
            EXPECT_NEAR (peak, height, 1e-6f);
            // Anything besides the impulse would show here. One 24-bit step is about 1.2e-7, so
            // rounding to that format stays below the limit.
            EXPECT_LT (elsewhere, 1e-6f);
        }
        // Removed so that a later run that wrote nothing could not be judged by this file.
        output.deleteFile();
    }
}

TEST (Renderer, GivesTheSameSamplesWithSmallAndLargeBlocks)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    // The engine smooths its parameters once per block, but with settings that never
    // change the first block starts every smoothed value at its target, so nothing
    // glides and the block size only moves the block boundaries. Every stage runs
    // per sample, so the two renders must agree sample for sample.
    TempFolder temp;
    writeWav (temp.file ("voice.wav"), voiceLikeInput ((int) (2.5 * testRate)), testRate);

    std::vector<juce::AudioBuffer<float>> renders;
    for (int blockSize : { 64, 1024 })
    {
        const auto output = temp.file ("out" + juce::String (blockSize) + ".wav");
        // Written as float, so the comparison sees the engine's samples and not values rounded to
        // 24 bits, which could hide a tiny difference.
        const auto result = runRenderer ({ "--preset", "4 - Zelvo Pro", "--set", "key=A", "--set", "scale=Minor (Natural)",
                                           "--block-size", juce::String (blockSize), "--float",
                                           temp.file ("voice.wav").getFullPathName(), output.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        renders.push_back (readWav (output));
    }

    ASSERT_EQ (renders[0].getNumSamples(), renders[1].getNumSamples());
    float largest = 0.0f, signal = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < renders[0].getNumSamples(); ++i)
        {
            largest = std::max (largest, std::abs (renders[0].getSample (ch, i) - renders[1].getSample (ch, i)));
            signal = std::max (signal, std::abs (renders[0].getSample (ch, i)));
        }
    // Two silent renders would agree perfectly, and so would two files that readWav could not
    // read, since it returns empty buffers. This check makes the equality below mean something.
    EXPECT_GT (signal, 0.05f);
    EXPECT_EQ (largest, 0.0f);
}

TEST (Renderer, HandsItsTempoToTheProcessorsPlayHead)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    // A synced quarter-note echo without feedback comes 60 / bpm seconds after the
    // impulse, so its position tells which tempo the processor saw.
    TempFolder temp;
    constexpr int impulseAt = 1000;
    const auto pulse = testsignals::impulse ((int) (1.5 * testRate), impulseAt, 0.5f);
    writeWav (temp.file ("pulse.wav"), bufferFrom (pulse, pulse), testRate);

    // The expected distances are 26460 samples at 100 bpm (0.6 s), 17640 at 150 and 11025 at 240.
    // The latest echo lands at index 27460, well inside the 66150 samples of input, so it is found
    // although no tail is rendered.
    for (double bpm : { 100.0, 150.0, 240.0 })
    {
        SCOPED_TRACE (juce::String (bpm) + " bpm");
        const auto output = temp.file ("echo.wav");
        juce::StringArray args (neutralChain);
        // These follow neutralChain, which already sets dlMix to 0. The echo is there only because
        // the later value for the same id takes effect, so the order of the two lists matters.
        args.addArray ({ "--set", "dlMix=50", "--set", "dlSync=on", "--set", "dlDiv=1/4", "--set", "dlFb=0",
                         "--set", "dlPing=off", "--tempo", juce::String (bpm), "--float", "--no-tail",
                         temp.file ("pulse.wav").getFullPathName(), output.getFullPathName() });
        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;

        const auto rendered = readWav (output);
        int echoAt = -1;
        float echo = 0.0f;
        // Starts 100 samples after the impulse so that the dry impulse itself is not taken for the
        // echo.
        for (int i = impulseAt + 100; i < rendered.getNumSamples(); ++i)
            if (std::abs (rendered.getSample (0, i)) > echo)
            {
                echo = std::abs (rendered.getSample (0, i));
                echoAt = i;
            }
        // Both positions come from the same output file, so the check rests on their distance
        // only.
        EXPECT_EQ (echoAt - impulseAt, (int) std::lround (60.0 / bpm * testRate));
    }
}

// Sets a value once through --set and once through setParameterPlain, then compares the two
// processors over all parameters.
TEST (Renderer, SetValuesReachTheSameParametersAsTheProcessorsOwnSetter)
{
    struct Case
    {
        const char* text;
        int row;
        float plain;
    };
    // Choices can be given by label or by index: key=A becomes 9, while scale=25 is taken as the
    // index itself. Labels match in either case, so key=c# becomes 1. Switches take on and off as
    // well as 0 and 1. The end points of a range are valid, as hpFreq=20 shows.
    const Case cases[] = {
        { "cpThr=-22.5", Param::cpThr, -22.5f },
        { "hpFreq=20", Param::hpFreq, 20.0f },
        { "rangeHigh=1200", Param::rangeHigh, 1200.0f },
        { "cpAtk=0.1", Param::cpAtk, 0.1f },
        { "limCeil=-0.3", Param::limCeil, -0.3f },
        { "limOn=off", Param::limOn, 0.0f },
        { "tuneOn=0", Param::tuneOn, 0.0f },
        { "nOn3=on", Param::nOn3, 1.0f },
        { "key=A", Param::key, 9.0f },
        { "key=c#", Param::key, 1.0f },
        { "scale=Minor (Natural)", Param::scale, 2.0f },
        { "scale=25", Param::scale, 25.0f },
        { "dlDiv=1/8 dotted", Param::dlDiv, 4.0f },
        { "dblMode=3", Param::dblMode, 3.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto configured = processorFromArgs ({ "--set", c.text });
        ASSERT_NE (configured, nullptr);
        ZelvoGruskProcessor expected;
        expected.setParameterPlain (c.row, c.plain);
        expectSameParameters (*configured, expected);
    }
}

TEST (Renderer, PresetOptionsReachTheSameParametersAsTheProcessorsOwnCalls)
{
    TempFolder temp;
    const auto presetFile = temp.file ("mine.zgpreset");
    {
        // A saved state that also changes global rows, which only a preset file sets.
        ZelvoGruskProcessor source;
        source.setParameterPlain (Param::key, 9.0f);
        source.setParameterPlain (Param::scale, 2.0f);
        source.setParameterPlain (Param::inGain, -3.5f);
        source.setParameterPlain (Param::nOn4, 0.0f);
        source.setParameterPlain (Param::nCt7, 12.0f);
        source.setParameterPlain (Param::retune, 40.0f);
        source.setParameterPlain (Param::rvMix, 33.0f);
        ASSERT_TRUE (source.savePresetFile (presetFile));
    }

    struct Case
    {
        const char* what;
        juce::StringArray args;
        // Makes the same change through the processor's own calls; the result is what the options
        // are measured against.
        std::function<void (ZelvoGruskProcessor&)> reference;
    };
    // --amount is in percent, so 25 corresponds to 0.25f in the call. Without it the preset is
    // applied in full, as 1.0f.
    const Case cases[] = {
        // clang-format off
        { "preset file", { "--preset-file", presetFile.getFullPathName() },
          [&] (ZelvoGruskProcessor& p) { p.loadPresetFile (presetFile); } },
        { "factory preset by name", { "--preset", "4 - Zelvo Pro" },
          [] (ZelvoGruskProcessor& p) { p.applyFactoryPreset (4, 1.0f); } },
        { "factory preset by number at an amount", { "--preset", "3", "--amount", "25" },
          [] (ZelvoGruskProcessor& p) { p.applyFactoryPreset (3, 0.25f); } },
        { "file, then factory preset, then a setting", { "--set", "retune=7", "--preset", "zelvo pro max", "--preset-file", presetFile.getFullPathName() },
          [&] (ZelvoGruskProcessor& p)
          {
              // The options are applied in this order whatever their order on the command line,
              // where this row gives them the other way round. For retune the file holds 40 and
              // --set gives 7; the setting comes last and wins.
              p.loadPresetFile (presetFile);
              p.applyFactoryPreset (5, 1.0f);
              p.setParameterPlain (Param::retune, 7.0f);
          } },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto configured = processorFromArgs (c.args);
        ASSERT_NE (configured, nullptr);
        ZelvoGruskProcessor expected;
        c.reference (expected);
        expectSameParameters (*configured, expected);
        // The preset index and amount are not rows of the parameter table, so the comparison above
        // does not see them.
        EXPECT_EQ (configured->getPresetIndex(), expected.getPresetIndex());
        EXPECT_EQ (configured->getPresetAmount(), expected.getPresetAmount());
    }
}

TEST (Renderer, FindsFactoryPresetsByNumberFullNameOrShortName)
{
    // A preset is found by its number, by its full name with the number in front, or by the name
    // after the number, with capitals ignored. The whole name is needed: "Zelvo" alone finds
    // nothing although two names begin with it. -1 means no match, also for numbers outside the
    // list and for 2.5.
    const struct
    {
        const char* word;
        int index;
    } cases[] = {
        { "0", 0 },
        { "4", 4 },
        { "4 - Zelvo Pro", 4 },
        { "zelvo pro", 4 },
        { "ZELVO PRO MAX", 5 },
        { "init (clean)", 0 },
        { "6", -1 },
        { "-1", -1 },
        { "2.5", -1 },
        { "Zelvo", -1 },
        { "K-Vexa", 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.word);
        EXPECT_EQ (findFactoryPreset (c.word), c.index);
    }
}

TEST (Renderer, ConfiguringWithOneBadSettingLeavesTheProcessorUntouched)
{
    // The parser accepts hpFreq=9999; the range is only checked when the processor is configured.
    // The bad value comes after a valid preset and a valid setting, so values applied one at a
    // time as they are read would already have changed something.
    auto parsed = parseRenderOptions ({ "--preset", "4", "--set", "retune=40", "--set", "hpFreq=9999", "in.wav", "out.wav" });
    ASSERT_TRUE (parsed.error.isEmpty());
    ZelvoGruskProcessor processor, fresh;
    EXPECT_TRUE (configureProcessor (processor, parsed.options).contains ("out of range"));
    expectSameParameters (processor, fresh);
}

TEST (Renderer, HelpListsEveryParameterWithItsDefault)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    const auto result = runRenderer ({ "--help" });
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_TRUE (result.output.contains ("FLAC"));
    for (const auto& param : paramTable)
    {
        SCOPED_TRACE (param.id);
        // The line break and the two spaces tie the id to the start of a help line. The space
        // after it keeps a short id from being found in a longer one: dbl must have a line of its
        // own and not pass because of dblMode.
        EXPECT_TRUE (result.output.contains ("\n  " + juce::String (param.id) + " ")) << "missing from --help";
    }
    EXPECT_TRUE (result.output.contains ("\"Minor (Natural)\""));
    EXPECT_TRUE (result.output.contains ("-24 to 24 dB, default 0"));
}

TEST (Renderer, WritesAPlotOfTheRequestedSize)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";

    TempFolder temp;
    writeWav (temp.file ("voice.wav"), voiceLikeInput ((int) (1.5 * testRate)), testRate);

    const struct
    {
        juce::StringArray sizeArgs;
        // The first row gives no --plot-size and so checks the default of 1600 by 900.
        int width, height;
    } cases[] = { { {}, 1600, 900 }, { { "--plot-size", "800x450" }, 800, 450 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + "x" + juce::String (c.height));
        const auto plot = temp.file ("pitch.png");
        juce::StringArray args { "--preset", "4", "--plot", plot.getFullPathName() };
        args.addArray (c.sizeArgs);
        args.addArray ({ temp.file ("voice.wav").getFullPathName(), temp.file ("out.wav").getFullPathName() });

        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        const auto image = juce::ImageFileFormat::loadFrom (plot);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        // Deleted so that the second size is read from a new image and not from this one.
        plot.deleteFile();
    }
}

// Builds the same tuning twice, once by setting parameters and reading them back through the
// plot's function, and once by giving the values straight to the corrector. The two note sets and
// the distances measured from them must be equal, or the plot would show a grid the corrector does
// not follow.
TEST (Renderer, PlotGridAndDistancesAreTheCorrectorsNoteSetAndNearestNote)
{
    std::array<bool, 12> allOn, onlyA, allOff;
    allOn.fill (true);
    onlyA.fill (false);
    onlyA[9] = true;
    allOff.fill (false);
    std::array<float, 12> noDetune {}, eFlat10 {}, neighboursMeet {};
    eFlat10[4] = -10.0f;
    // Pitch class 1 raised by 50 cents and pitch class 2 lowered by 50 both land on 150. The
    // plot's list has to treat this shared pitch just as the corrector's does.
    neighboursMeet[1] = 50.0f;
    neighboursMeet[2] = -50.0f;

    const struct
    {
        const char* what;
        int key, scale;
        std::array<bool, 12> on;
        std::array<float, 12> cents;
    } cases[] = {
        { "D major", 2, 1, allOn, noDetune },
        { "A natural minor", 9, 2, allOn, noDetune },
        { "Maqam Rast with E detuned by -10 c", 0, 20, allOn, eFlat10 },
        { "chromatic with two detuned neighbours on one pitch", 0, 0, allOn, neighboursMeet },
        { "custom map with only A", 0, customScaleIndex, onlyA, noDetune },
        { "custom map with nothing on", 0, customScaleIndex, allOff, noDetune },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ZelvoGruskProcessor processor;
        processor.setParameterPlain (Param::key, (float) c.key);
        processor.setParameterPlain (Param::scale, (float) c.scale);
        for (int i = 0; i < 12; ++i)
        {
            processor.setParameterPlain (Param::nOn0 + i, c.on[(size_t) i] ? 1.0f : 0.0f);
            processor.setParameterPlain (Param::nCt0 + i, c.cents[(size_t) i]);
        }
        const auto plotted = describeProcessorTuning (processor).pitchClasses;

        // buildNoteSet is given plain arrays here, and a std::array does not turn into one by
        // itself, hence the copies.
        bool on[12];
        float cents[12];
        std::copy (c.on.begin(), c.on.end(), on);
        std::copy (c.cents.begin(), c.cents.end(), cents);
        PitchTargeting corrector;
        corrector.prepare();
        corrector.buildNoteSet (c.key, c.scale, on, cents);
        EXPECT_EQ (plotted, corrector.getNoteSet());

        // Pitches are in cents, 1200 to the octave. A step of 7 shares no factor with 1200, so
        // each octave is sampled at different places and not always at the same distances from the
        // notes. The 572 pitches span more than three octaves, and both sides must agree exactly.
        for (double pitch = 4000.0; pitch < 8000.0; pitch += 7.0)
            ASSERT_EQ (distanceToAllowed (pitch, plotted), std::abs (pitch - corrector.nearestNote (pitch))) << pitch;
    }
}

TEST (Renderer, PlotIgnoresANonFiniteDetuneAsTheCorrectorDoes)
{
    std::array<bool, 12> allOn;
    allOn.fill (true);
    std::array<float, 12> cents {};
    // Both values sit on notes that are in the scale tested, at 400 and 700 cents. The expected
    // list still has exactly those numbers, so a detune that is not finite counts as zero; it
    // neither removes the note nor spreads into the list.
    cents[4] = std::numeric_limits<float>::quiet_NaN();
    cents[7] = std::numeric_limits<float>::infinity();
    EXPECT_EQ (allowedPitchClasses (0, 1, allOn, cents), (std::vector<double> { 0, 200, 400, 500, 700, 900, 1100 }));
}

// --latency sets the instance's latency mode, whatever a preset file says (a preset
// file never changes it); a mode it does not know is refused. Rendered, an impulse
// lands at its own index, or the mode's latency later with --keep-latency.
TEST (Renderer, LatencyOptionSetsTheModeAndTheOutputFollowsIt)
{
    TempFolder temp;
    const auto preset = temp.file ("live.zgpreset");
    {
        ZelvoGruskProcessor saved;
        saved.setLatencyMode (LatencyMode::live);
        ASSERT_TRUE (saved.savePresetFile (preset));
    }
    // Without the option the mode is studio, even when the preset file was saved by a processor in
    // live mode. The last two rows give the same options in both orders, to show that the order
    // makes no difference.
    const struct
    {
        juce::StringArray args;
        LatencyMode expected;
    } configured[] {
        { {}, LatencyMode::studio },
        { { "--latency", "live-high" }, LatencyMode::liveHigh },
        { { "--preset-file", preset.getFullPathName() }, LatencyMode::studio },
        { { "--preset-file", preset.getFullPathName(), "--latency", "live" }, LatencyMode::live },
        { { "--latency", "live", "--preset-file", preset.getFullPathName() }, LatencyMode::live },
    };
    for (const auto& c : configured)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto processor = processorFromArgs (c.args);
        ASSERT_NE (processor, nullptr);
        EXPECT_EQ (processor->getLatencyMode(), c.expected);
    }
    const auto refused = parseRenderOptions ({ "--latency", "fast", "in.wav", "out.wav" });
    EXPECT_TRUE (refused.error.contains ("--latency fast is not one of studio, live, live-high")) << refused.error;

    // The skip comes this late on purpose of the checks above, which need only the library
    // functions and have run by now. Everything below starts the program.
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";
    constexpr int length = 6000, impulseAt = 777;
    const auto pulse = testsignals::impulse (length, impulseAt, 0.5f);
    writeWav (temp.file ("pulse.wav"), bufferFrom (pulse, pulse), testRate);
    // Only the two live modes are rendered here. The impulse case above gives no --latency and so
    // already covers studio.
    for (const auto mode : { LatencyMode::live, LatencyMode::liveHigh })
        for (const bool keep : { false, true })
        {
            SCOPED_TRACE (::testing::Message() << latencyModeName (mode) << (keep ? ", latency kept" : ""));
            const auto output = temp.file ("out.wav");
            juce::StringArray args (neutralChain);
            args.addArray ({ "--float", "--no-tail", "--latency", latencyModeName (mode) });
            if (keep)
                args.add ("--keep-latency");
            args.addArray ({ temp.file ("pulse.wav").getFullPathName(), output.getFullPathName() });
            const auto result = runRenderer (args);
            ASSERT_EQ (result.exitCode, 0) << result.output;
            const auto rendered = readWav (output);
            // Asked of the engine for this rate and mode, so the same figure serves for the shift
            // of the impulse and for the added length. Without --keep-latency both must be zero.
            const int latency = VocalEngine::reportedLatencyFor (testRate, mode);
            int peakIndex = -1;
            float peak = 0.0f;
            for (int i = 0; i < rendered.getNumSamples(); ++i)
                if (std::abs (rendered.getSample (0, i)) > peak)
                {
                    peak = std::abs (rendered.getSample (0, i));
                    peakIndex = i;
                }
            EXPECT_EQ (peakIndex, impulseAt + (keep ? latency : 0));
            EXPECT_EQ (rendered.getNumSamples(), length + (keep ? latency : 0));
            output.deleteFile();
        }
}
