// zelvo-render's files: formats through libsndfile, loudness after EBU R 128, the
// sung notes as MIDI and CSV, the JSON report, key detection on the command line
// and batch rendering.

#include "KeyPhrases.h"
#include "TestSignals.h"

#include "AudioFiles.h"
#include "ChildRun.h"
#include "Loudness.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace
{
    // Shared by the generated signals, the written files and the rates expected on reading back.
    // It is not free to change: the sample counts of 44100 in the tests below and the MPEG-1 frame
    // arithmetic in writeMp3WithoutInfoFrame assume this value.
    constexpr double rate = 44100.0;

    // The constructor turns a fresh temporary name into a folder and the destructor removes it
    // with its contents, so a test that returns early from a failed ASSERT still cleans up.
    // Helpers take it by const reference, since a copy's destructor would delete the folder too
    // early.
    struct TempFolder
    {
        juce::File folder = juce::File::createTempFile ("-zg-files-test");
        TempFolder() { folder.createDirectory(); }
        ~TempFolder() { folder.deleteRecursively(); }
        juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
        // Counts direct children only, files and folders alike, which is enough to notice an
        // output or a temporary file left beside the inputs.
        int count() const { return folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories); }
    };

    using testprocess::RunResult;

    // Takes a whole command line with the program's name first, as the sox check needs;
    // runRenderer takes the arguments alone.
    RunResult run (const juce::StringArray& command) { return testprocess::runToEnd (command, 300000); }

    RunResult runRenderer (const juce::StringArray& args) { return testprocess::runRenderer (args, 300000); }
    using testprocess::rendererBuilt;

    // The level is the sine's peak, not its RMS: -23 dBFS gives an amplitude of 10^(-23/20) =
    // 0.0708. Both sides carry the same samples, and the loudness cases rely on their two powers
    // adding up.
    juce::AudioBuffer<float> stereoSine (double hz, double dbfs, double seconds, double sampleRate = rate)
    {
        // Rounded, because a length such as 20.1 s x 44100 may come out just below 886410 in
        // floating point, and truncation would then lose a sample.
        const int n = (int) std::lround (seconds * sampleRate);
        const auto amplitude = (float) std::pow (10.0, dbfs / 20.0);
        juce::AudioBuffer<float> buffer (2, n);
        for (int i = 0; i < n; ++i)
        {
            // The phase is worked out from the sample index in double precision and narrowed at
            // the end, so no error builds up over the 20 s signals.
            const auto v = amplitude * (float) std::sin (2.0 * testsignals::pi * hz * i / sampleRate);
            buffer.setSample (0, i, v);
            buffer.setSample (1, i, v);
        }
        return buffer;
    }

    juce::AudioBuffer<float> monoBuffer (const std::vector<float>& samples)
    {
        juce::AudioBuffer<float> buffer (1, (int) samples.size());
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (0, i, samples[(size_t) i]);
        return buffer;
    }

    // Feeds the meter as a stream of blocks and asks for the result after the last one. The
    // channel count comes from the buffer, so a mono buffer is measured by a one-channel meter,
    // which the dual-mono check depends on.
    LoudnessMeter::Result measure (const juce::AudioBuffer<float>& buffer, double sampleRate = rate)
    {
        LoudnessMeter meter (buffer.getNumChannels(), sampleRate);
        // The last block is cut to what remains: 44100 samples make ten blocks of 4096 and one of
        // 3140.
        for (int start = 0; start < buffer.getNumSamples(); start += 4096)
            meter.add (buffer, start, std::min (4096, buffer.getNumSamples() - start));
        return meter.result();
    }

    // Joins the parts end to end into a stereo buffer, summing the lengths first so that it is
    // allocated once. The copies cover every sample of it, which matters because a new AudioBuffer
    // is not cleared.
    juce::AudioBuffer<float> concatenate (std::initializer_list<juce::AudioBuffer<float>> parts)
    {
        int total = 0;
        for (const auto& p : parts)
            total += p.getNumSamples();
        juce::AudioBuffer<float> out (2, total);
        int at = 0;
        for (const auto& p : parts)
        {
            // For a mono part min (ch, 0) picks its one channel for both sides; a stereo part
            // keeps its own left and right.
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, at, p, std::min (ch, p.getNumChannels() - 1), 0, p.getNumSamples());
            at += p.getNumSamples();
        }
        return out;
    }
}

TEST (Loudness, GivesTheEbuTech3341ReferenceValuesForSignalsItCanGenerate)
{
    // EBU Tech 3341 (2016), test cases 1, 2 and 5: 1 kHz stereo sines whose
    // integrated loudness is -23 LUFS or -33 LUFS, the third with level changes
    // (20 s at -26, 20.1 s at -20, 20 s at -26 dBFS). Tolerance +-0.1 LU.
    struct Case
    {
        const char* what;
        juce::AudioBuffer<float> signal;
        double lufs;
    };
    // A stereo sine's two sides, each 3 dB below its peak in power, add up to the peak figure
    // again, so -23 dBFS reads as -23 LUFS. In the third case the mean power is (40 x 10^-2.6 +
    // 20.1 x 10^-2) / 60.1 = 0.00502, or -23.0 dB; the quieter parts lie less than 10 LU below
    // that, so the relative gate keeps them.
    const Case cases[] = {
        { "1 kHz at -23 dBFS, 20 s", stereoSine (1000.0, -23.0, 20.0), -23.0 },
        { "1 kHz at -33 dBFS, 20 s", stereoSine (1000.0, -33.0, 20.0), -33.0 },
        { "-26, -20, -26 dBFS for 20, 20.1 and 20 s",
          concatenate ({ stereoSine (1000.0, -26.0, 20.0), stereoSine (1000.0, -20.0, 20.1), stereoSine (1000.0, -26.0, 20.0) }),
          -23.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_NEAR (measure (c.signal).integratedLufs, c.lufs, 0.1);
    }

    // EBU Tech 3342 (loudness range), cases 1 and 2: 20 s at -20 dBFS then 20 s at
    // -30 (10 LU), and -20 then -15 (5 LU), 1 kHz stereo; tolerance +-1 LU.
    EXPECT_NEAR (measure (concatenate ({ stereoSine (1000.0, -20.0, 20.0), stereoSine (1000.0, -30.0, 20.0) })).rangeLu, 10.0, 1.0);
    // The level steps up here and down in the case above, so the range must not depend on which
    // part comes first.
    EXPECT_NEAR (measure (concatenate ({ stereoSine (1000.0, -20.0, 20.0), stereoSine (1000.0, -15.0, 20.0) })).rangeLu, 5.0, 1.0);

    // True peak: a 0 dBFS sine at a quarter of the rate sampled at its 45 degree
    // points has sample peaks of -3.01 dBFS and a true peak of 0 dBTP (Tech 3341
    // case 15 in spirit: the peak lies between the samples).
    juce::AudioBuffer<float> between (2, (int) rate);
    // The phase advances 90 degrees a sample from 45 degrees, giving 0.707, 0.707, -0.707, -0.707
    // and so on: no sample ever lands on the crest.
    for (int i = 0; i < between.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            between.setSample (ch, i, (float) std::sin (2.0 * testsignals::pi * i / 4.0 + testsignals::pi / 4.0));
    // Confirms the premise before the meter is asked: were a sample already at full scale, a plain
    // sample-peak meter would pass the next check too. With 0.7071 it would read -3.01 dB and miss
    // the 0.3 dB tolerance.
    EXPECT_NEAR (between.getMagnitude (0, between.getNumSamples()), std::sqrt (0.5), 1e-6);
    EXPECT_NEAR (measure (between).truePeakDbtp, 0.0, 0.3);

    // A mono file counts as dual mono: as loud as the same signal on both sides.
    const auto sine = stereoSine (1000.0, -23.0, 20.0);
    juce::AudioBuffer<float> mono (1, sine.getNumSamples());
    mono.copyFrom (0, 0, sine, 0, 0, sine.getNumSamples());
    // If the single channel were counted once, its power would be half that of the stereo signal
    // and the result about -26 LUFS, far outside the tolerance.
    EXPECT_NEAR (measure (mono).integratedLufs, -23.0, 0.1);
}

TEST (AudioFiles, EveryWrittenFormatReadsBackWithinItsPrecision)
{
    TempFolder temp;
    // Full-scale-safe noise plus a sine, stereo with different sides.
    const int n = 44100;
    // Noise on one side and a tone on the other make swapped or merged channels fail the sample
    // comparison. The peaks of 0.5 and 0.7 leave room below full scale, so the integer formats
    // have nothing to clip.
    const auto left = testsignals::noise (n, 0.5f, testsignals::testSeed());
    const auto right = testsignals::sine (440.0, rate, n, 0.7f);
    juce::AudioBuffer<float> signal (2, n);
    for (int i = 0; i < n; ++i)
    {
        signal.setSample (0, i, left[(size_t) i]);
        signal.setSample (1, i, right[(size_t) i]);
    }

    struct Case
    {
        const char* name;
        OutputFormat format;
        double maxError; // largest sample difference; 0 for a lossy format
    };
    // The bound is one step of the integer format: 1/32768 for 16 bits, 1/8388608 for 24. Zero
    // demands exact equality, as float samples stored as float allow, and a negative value marks
    // the lossy format and sends it to the length and level checks instead.
    const Case cases[] = {
        { "x.wav", { AudioContainer::wav, SampleDepth::int16 }, 1.0 / 32768.0 },
        { "x.wav", { AudioContainer::wav, SampleDepth::int24 }, 1.0 / 8388608.0 },
        { "x.wav", { AudioContainer::wav, SampleDepth::int32 }, 1e-7 },
        { "x.wav", { AudioContainer::wav, SampleDepth::float32 }, 0.0 },
        { "x.aiff", { AudioContainer::aiff, SampleDepth::int16 }, 1.0 / 32768.0 },
        { "x.aiff", { AudioContainer::aiff, SampleDepth::int24 }, 1.0 / 8388608.0 },
        { "x.flac", { AudioContainer::flac, SampleDepth::int16 }, 1.0 / 32768.0 },
        { "x.flac", { AudioContainer::flac, SampleDepth::int24 }, 1.0 / 8388608.0 },
        { "x.ogg", { AudioContainer::ogg, SampleDepth::int24 }, -1.0 },
    };

#if JUCE_WINDOWS
    const bool haveSox = false; // Debian's sox is a Linux program, even where Wine sees it
#else
    // Sox is an optional second reader: without it the read-back checks still run and only the
    // last check of each case drops out.
    const bool haveSox = juce::File ("/usr/bin/sox").existsAsFile();
#endif
    for (const auto& c : cases)
    {
        SCOPED_TRACE (describeOutputFormat (c.format).toStdString());
        const auto file = temp.file (c.name);
        // Both file functions report failure through the text they return, so an empty result
        // means success.
        ASSERT_TRUE (writeAudioFile (file, signal, rate, c.format).isEmpty());

        juce::AudioBuffer<float> back;
        double backRate = 0.0;
        ASSERT_TRUE (readAudioFile (file, back, backRate).isEmpty());
        EXPECT_EQ (backRate, rate);
        // An ASSERT rather than an EXPECT, since the loops below index channels 0 and 1 and must
        // not run on a mono buffer.
        ASSERT_EQ (back.getNumChannels(), 2);

        if (c.maxError >= 0.0)
        {
            // The length has to match before the comparison, which reads sample n - 1 of both
            // buffers.
            ASSERT_EQ (back.getNumSamples(), n);
            double worst = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    worst = std::max (worst, (double) std::fabs (back.getSample (ch, i) - signal.getSample (ch, i)));
            EXPECT_LE (worst, c.maxError);
        }
        else
        {
            // Lossy: the length and the level of each side survive.
            EXPECT_NEAR (back.getNumSamples(), n, 1);
            for (int ch = 0; ch < 2; ++ch)
            {
                // The decoded file may be a sample short or long, so its level is taken over no
                // more samples than it has.
                const double want = signal.getRMSLevel (ch, 0, n), got = back.getRMSLevel (ch, 0, std::min (n, back.getNumSamples()));
                EXPECT_NEAR (20.0 * std::log10 (got / want), 0.0, 0.5);
            }
        }

        // sox opens every file without a warning.
        if (haveSox)
        {
            // The null output with the stat effect makes sox decode the file to its end, and -V2
            // lets it print warnings, which need not change its exit code; hence the search of the
            // output as well.
            const auto result = run ({ "sox", "-V2", file.getFullPathName(), "-n", "stat" });
            EXPECT_EQ (result.exitCode, 0) << result.output;
            EXPECT_FALSE (result.output.containsIgnoreCase ("warn")) << result.output;
        }
        // Several cases share one name. Deleting the file keeps a later case from reading an
        // earlier case's audio.
        file.deleteFile();
    }
}

TEST (AudioFiles, ReadsMp3)
{
    // libsndfile 1.2 both writes (LAME) and reads (mpg123) MPEG layer III.
#if JUCE_WINDOWS
    GTEST_SKIP() << "the Windows build's libsndfile has no MPEG (Debian has no MinGW LAME or mpg123)";
#endif
    TempFolder temp;
    const auto file = temp.file ("x.mp3");
    const auto signal = stereoSine (440.0, -6.0, 2.0);
    {
        // Encoded through libsndfile directly: the renderer itself writes no MP3.
        SF_INFO info {};
        // For writing, libsndfile takes the rate, channel count and format from this struct, so
        // they are set before sf_open.
        info.samplerate = (int) rate;
        info.channels = 2;
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        ASSERT_NE (sf, nullptr) << sf_strerror (nullptr);
        std::vector<float> interleaved ((size_t) signal.getNumSamples() * 2);
        // Libsndfile wants the channels interleaved where JUCE keeps them apart: channel ch of
        // frame i goes to 2 * i + ch.
        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t) (2 * i + ch)] = signal.getSample (ch, i);
        // The writef form counts frames, not single values, so both sides of the comparison are
        // samples per channel.
        EXPECT_EQ (sf_writef_float (sf, interleaved.data(), signal.getNumSamples()), signal.getNumSamples());
        // Closing finishes the file; it has to happen before readAudioFile opens it.
        sf_close (sf);
    }
    juce::AudioBuffer<float> back;
    double backRate = 0.0;
    ASSERT_TRUE (readAudioFile (file, back, backRate).isEmpty());
    EXPECT_EQ (backRate, rate);
    EXPECT_NEAR (back.getNumSamples(), signal.getNumSamples(), 2400); // encoder delay and padding
    // The level is compared over one second that starts 0.1 s in, past the encoder's delay. The
    // window ends at sample 48510, well inside the 88200 samples even after the length tolerance
    // above is taken off.
    EXPECT_NEAR (20.0 * std::log10 (back.getRMSLevel (0, 4410, 44100) / signal.getRMSLevel (0, 4410, 44100)), 0.0, 0.5);
}

namespace
{
    // A sung phrase in E minor (melody "broken chord") as a mono WAV.
    juce::File writeSungPhrase (const TempFolder& temp, const juce::String& name, int key = 4, bool minor = true,
                                int melody = 1)
    {
        // Key 4 is E, counting semitones from C. The phrase depends on the arguments and the test
        // seed, so a test that needs the notes sung calls makeKeyPhrase again with the same values
        // instead of getting them from here.
        const auto phrase = keyphrases::makeKeyPhrase (key, minor, melody, testsignals::testSeed());
        const auto file = temp.file (name);
        // EXPECT, because a GoogleTest ASSERT returns without a value and cannot be used in a
        // function that returns one. Float samples keep the phrase free of rounding.
        EXPECT_TRUE (writeAudioFile (file, monoBuffer (keyphrases::singKeyPhrase (phrase, rate)), rate,
                                     { AudioContainer::wav, SampleDepth::float32 })
                         .isEmpty());
        return file;
    }

    // While parseMidiFile runs, start and end hold ticks; they become seconds in its last loop,
    // once the tempo is known.
    struct MidiNote
    {
        double start, end;
        int note, velocity;
    };

    // Takes up to four bytes, most significant first: 01 e0 gives 480, and 07 a1 20 gives 500000.
    juce::uint32 bigEndian (const juce::uint8* p, int bytes)
    {
        juce::uint32 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    // A reader for what a format-0 file may hold: header, one track, delta times,
    // running status, note on/off (a note on of velocity 0 is an off), the tempo and
    // other meta and sysex events skipped. Times in seconds at the file's tempo.
    bool parseMidiFile (const juce::MemoryBlock& data, std::vector<MidiNote>& notes, double& bpm, int& format)
    {
        const auto* p = static_cast<const juce::uint8*> (data.getData());
        const size_t size = data.getSize();
        // 22 bytes are the 14-byte header chunk plus the 8-byte head of the track chunk. Checking
        // the size first lets the fixed offsets below be read, and && and || stop before the
        // comparisons when the data is shorter.
        if (size < 22 || std::memcmp (p, "MThd", 4) != 0 || bigEndian (p + 4, 4) != 6)
            return false;
        format = (int) bigEndian (p + 8, 2);
        const int tracks = (int) bigEndian (p + 10, 2);
        const int division = (int) bigEndian (p + 12, 2);
        // A set top bit in the division means SMPTE time instead of ticks per quarter note, and
        // the conversion to seconds below cannot use that.
        if (tracks != 1 || (division & 0x8000) != 0 || std::memcmp (p + 14, "MTrk", 4) != 0)
            return false;
        const size_t end = 22 + bigEndian (p + 18, 4);
        if (end > size)
            return false;

        // The MIDI default of 120 bpm holds until a tempo event replaces it.
        double microsPerQuarter = 500000.0;
        bpm = 120.0;
        juce::int64 tick = 0;
        std::map<int, std::pair<juce::int64, int>> sounding; // note -> start tick, velocity
        std::vector<std::pair<juce::int64, MidiNote>> raw;
        int status = 0;
        size_t i = 22;
        // Reads a variable-length number: seven bits a byte, with the top bit set on all but the
        // last. For example 83 60 is 3 x 128 + 96 = 480.
        auto variable = [&] {
            juce::uint32 v = 0;
            while (i < end)
            {
                const auto b = p[i++];
                v = (v << 7) | (b & 0x7f);
                if ((b & 0x80) == 0)
                    break;
            }
            return v;
        };
        bool ended = false;
        while (i < end && ! ended)
        {
            tick += variable();
            // A byte with the top bit clear is already data under running status, so the previous
            // status stays and the byte is left for the event to read.
            if (p[i] & 0x80)
                status = p[i++];
            if (status == 0xff)
            {
                const int type = p[i++];
                const auto length = variable();
                if (type == 0x51 && length == 3)
                {
                    // The tempo is stored as whole microseconds per quarter note, so 87 bpm
                    // becomes 689655 and reads back as 87.00002; the test therefore allows a small
                    // difference.
                    microsPerQuarter = bigEndian (p + i, 3);
                    bpm = 60000000.0 / microsPerQuarter;
                }
                ended = type == 0x2f;
                i += length;
                // Meta and sysex events end running status, so an earlier note status must not
                // carry over to the event after them.
                status = 0;
            }
            else if (status == 0xf0 || status == 0xf7)
            {
                i += variable();
                status = 0;
            }
            else
            {
                // The low four bits are the channel and are dropped, so notes are matched by pitch
                // alone. Program change and channel pressure have one data byte where the other
                // channel events have two; reading two would put the parser out of step.
                const int kind = status & 0xf0;
                const int a = p[i++];
                const int b = (kind == 0xc0 || kind == 0xd0) ? 0 : p[i++];
                if (kind == 0x90 && b > 0)
                    sounding[a] = { tick, b };
                else if (kind == 0x80 || kind == 0x90)
                {
                    // An off for a note that is not sounding makes the whole file invalid, so a
                    // stray event cannot pass unnoticed.
                    const auto found = sounding.find (a);
                    if (found == sounding.end())
                        return false;
                    raw.push_back ({ found->second.first, { (double) found->second.first, (double) tick, a, found->second.second } });
                    sounding.erase (found);
                }
            }
        }
        // The track has to close with an end-of-track event and leave no note hanging.
        if (! ended || ! sounding.empty())
            return false;
        // Notes were collected in the order they ended. The test pairs them with the CSV rows and
        // the sung phrase by index, so they are put in order of their starts.
        std::sort (raw.begin(), raw.end(), [] (const auto& x, const auto& y) { return x.first < y.first; });
        // One tempo, the last one read, serves the whole file. At 500000 microseconds and 480
        // ticks a quarter note, a tick is 1.04 ms.
        const double secondsPerTick = microsPerQuarter * 1e-6 / division;
        for (auto& [start, n] : raw)
            notes.push_back ({ n.start * secondsPerTick, n.end * secondsPerTick, n.note, n.velocity });
        return true;
    }
}

TEST (RendererFiles, MidiNotesMatchTheCsvNotesAndTheSungPhrase)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";
    TempFolder temp;
    const auto input = writeSungPhrase (temp, "take.wav");
    const auto phrase = keyphrases::makeKeyPhrase (4, true, 1, testsignals::testSeed());

    // 120 bpm is also what the parser assumes when a file has no tempo event, so only the second
    // tempo shows that the renderer writes one and places its ticks by it.
    for (double bpm : { 120.0, 87.0 })
    {
        SCOPED_TRACE (bpm);
        const auto mid = temp.file ("notes.mid"), csv = temp.file ("notes.csv");
        const auto result = runRenderer ({ "--set", "key=E", "--set", "scale=Minor (Natural)", "--tempo", juce::String (bpm), "--notes",
                                           mid.getFullPathName(), "--notes", csv.getFullPathName(), input.getFullPathName(),
                                           temp.file ("out.wav").getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;

        juce::MemoryBlock bytes;
        ASSERT_TRUE (mid.loadFileAsData (bytes));
        std::vector<MidiNote> midiNotes;
        double fileBpm = 0.0;
        int format = -1;
        ASSERT_TRUE (parseMidiFile (bytes, midiNotes, fileBpm, format));
        EXPECT_EQ (format, 0);
        EXPECT_NEAR (fileBpm, bpm, 0.01);

        juce::StringArray lines;
        lines.addLines (csv.loadFileAsString().trim());
        // The first CSV line is the heading, hence the minus one. Both counts are asserted because
        // the loop indexes all three lists by the same i.
        ASSERT_EQ (lines.size() - 1, (int) midiNotes.size());
        ASSERT_EQ (midiNotes.size(), phrase.midiNotes.size());
        // One tick is 1.04 ms at 120 bpm; the CSV has 0.1 ms.
        const double tick = 60.0 / bpm / 480.0;
        double deviationBefore = 0.0, deviationAfter = 0.0;
        for (size_t i = 0; i < midiNotes.size(); ++i)
        {
            SCOPED_TRACE (lines[(int) i + 1]);
            const auto fields = juce::StringArray::fromTokens (lines[(int) i + 1], ",", "");
            // The columns used are 0 and 1 for start and end in seconds, 3 for the note number, 4
            // for the velocity, and 5 and 7 for the deviation before and after correction.
            ASSERT_EQ (fields.size(), 9);
            EXPECT_NEAR (midiNotes[i].start, fields[0].getDoubleValue(), tick);
            EXPECT_NEAR (midiNotes[i].end, fields[1].getDoubleValue(), tick);
            EXPECT_EQ (midiNotes[i].note, fields[3].getIntValue());
            EXPECT_EQ (midiNotes[i].velocity, fields[4].getIntValue());
            EXPECT_EQ (midiNotes[i].note, phrase.midiNotes[i]);
            // The notes of E minor (not the passing notes, which the corrector moves
            // to a neighbour): sung 20 to 45 c off, corrected towards the note.
            const int pitchClass = phrase.midiNotes[i] % 12;
            // These are E, F sharp, G, A, B, C and D, the seven pitch classes of natural E minor.
            if (pitchClass == 4 || pitchClass == 6 || pitchClass == 7 || pitchClass == 9 || pitchClass == 11
                || pitchClass == 0 || pitchClass == 2)
            {
                deviationBefore += std::fabs (fields[5].getDoubleValue());
                deviationAfter += std::fabs (fields[7].getDoubleValue());
            }
        }
        // Summing absolute values keeps sharp and flat notes from cancelling. The total has to
        // halve, while a single note may still improve less.
        EXPECT_LT (deviationAfter, 0.5 * deviationBefore);
    }
}

TEST (RendererFiles, DetectsTheKeyOnTheCommandLineAndRendersInIt)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";
    TempFolder temp;

#ifdef ZG_DEMO_VOCAL
    {
        // The demo vocal is sung in A minor.
        const auto result = runRenderer ({ "--detect-key", ZG_DEMO_VOCAL });
        EXPECT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.startsWith ("key: A minor,")) << result.output;
        EXPECT_TRUE (result.output.contains ("runners-up: ")) << result.output;

        // Its notes (tools/demo-voice/Phrase.cpp): two lines at 92 bpm, from 0.35 s and
        // 0.6 s after the first; a legato change glides over 100 ms from 30 ms before
        // the note, so it is heard 20 ms after the note's start.
        struct Sung
        {
            int midi;
            double beats;
        };
        const Sung lineOne[] = { { 57, 1 }, { 60, 1 }, { 64, 1.5 }, { 62, 0.5 }, { 60, 1 }, { 59, 1 }, { 57, 2 } };
        const Sung lineTwo[] = { { 64, 1 }, { 67, 1 }, { 69, 1.5 }, { 67, 0.5 }, { 65, 1 }, { 64, 1 }, { 62, 0.5 }, { 60, 0.5 }, { 57, 2 } };
        std::vector<std::pair<int, double>> expected;
        const double beat = 60.0 / 92.0;
        double t = 0.35;
        // A beat at 92 bpm lasts 0.652 s, so the second note starts at 1.002 s and is expected at
        // 1.022 s. The first note of a line has no glide into it and gets no 20 ms.
        for (const auto& n : lineOne)
        {
            expected.push_back ({ n.midi, t + (expected.empty() ? 0.0 : 0.02) });
            t += n.beats * beat;
        }
        // The first line's eight beats last 5.217 s, so t is 5.567 s here and the second line
        // begins at 6.167 s.
        t += 0.6;
        bool first = true;
        for (const auto& n : lineTwo)
        {
            expected.push_back ({ n.midi, t + (first ? 0.0 : 0.02) });
            first = false;
            t += n.beats * beat;
        }

        const auto csv = temp.file ("demo.csv");
        // No output file is named: key detection can write the notes without a render.
        ASSERT_EQ (runRenderer ({ "--detect-key", ZG_DEMO_VOCAL, "--notes", csv.getFullPathName() }).exitCode, 0);
        juce::StringArray lines;
        lines.addLines (csv.loadFileAsString().trim());
        ASSERT_EQ (lines.size() - 1, (int) expected.size()) << csv.loadFileAsString();
        for (size_t i = 0; i < expected.size(); ++i)
        {
            SCOPED_TRACE (lines[(int) i + 1]);
            const auto fields = juce::StringArray::fromTokens (lines[(int) i + 1], ",", "");
            EXPECT_EQ (fields[3].getIntValue(), expected[i].first);
            EXPECT_NEAR (fields[0].getDoubleValue(), expected[i].second, 0.02);
        }
        csv.deleteFile();
    }
#endif

    // key=auto and scale=auto land in the report as the key used.
    const auto input = writeSungPhrase (temp, "take.wav", 2, false, 0); // D major
    const auto report = temp.file ("r.json");
    const auto result = runRenderer ({ "--set", "key=auto", "--set", "scale=auto", "--report", report.getFullPathName(),
                                       input.getFullPathName(), temp.file ("out.flac").getFullPathName() });
    ASSERT_EQ (result.exitCode, 0) << result.output;
    EXPECT_TRUE (result.output.contains ("key: D major")) << result.output;
    EXPECT_TRUE (result.output.contains ("LUFS")) << result.output;
    EXPECT_TRUE (result.output.contains ("dBTP")) << result.output;

    const auto json = juce::JSON::parse (report);
    // With both settings on auto, the key used has to be the one detected.
    EXPECT_EQ (json["key_used"].toString(), "D major");
    EXPECT_EQ (json["detected_key"]["name"].toString(), "D major");
    for (const char* side : { "input", "output" })
    {
        SCOPED_TRACE (side);
        const auto& m = json[side];
        // A field absent from the report reads as 0 through juce::var, so this upper limit also
        // fails when the loudness is missing, as the lower limit on the voiced share does.
        EXPECT_LT ((double) m["integrated_lufs"], -5.0);
        EXPECT_GT ((double) m["integrated_lufs"], -40.0);
        EXPECT_LE ((double) m["true_peak_dbtp"], 0.5);
        EXPECT_GT ((double) m["voiced_share"], 0.5);
        EXPECT_LT ((double) m["voiced_share"], 1.0);
    }
    // The singer is 20 to 45 c off; the default chain's corrector pulls the output in.
    EXPECT_GT ((double) json["input"]["mean_distance_to_allowed_note_c"], 20.0);
    EXPECT_LT ((double) json["output"]["mean_distance_to_allowed_note_c"],
               0.5 * (double) json["input"]["mean_distance_to_allowed_note_c"]);
    // Checked by name, because a missing mean would read as 0 and let the comparison below pass.
    EXPECT_TRUE (json["compressor_gain_change"].hasProperty ("mean_db"));
    // The values are signed gains: with a mean of -2 dB, a maximum of -6 dB passes and one of -1
    // dB does not.
    EXPECT_LE ((double) json["compressor_gain_change"]["max_db"], (double) json["compressor_gain_change"]["mean_db"]);
}

TEST (RendererFiles, RefusesKeyAndNoteRequestsItCannotMeetAndLeavesNoFile)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";
    TempFolder temp;
    const auto sung = writeSungPhrase (temp, "sung.wav");
    const auto silent = temp.file ("silent.wav");
    // At -200 dBFS the amplitude is 10^-10, far below the 16-bit step of 1/32768.
    ASSERT_TRUE (writeAudioFile (silent, stereoSine (1000.0, -200.0, 1.0), rate, { AudioContainer::wav, SampleDepth::int16 }).isEmpty());
    const auto noise = temp.file ("noise.wav");
    ASSERT_TRUE (writeAudioFile (noise, monoBuffer (testsignals::noise (44100, 0.3f, 5)), rate, { AudioContainer::wav, SampleDepth::int16 }).isEmpty());
    // Taken once the inputs exist. Each refused run must leave the same number, so no render,
    // notes file or temporary file may remain, and every case starts from the same folder.
    const int filesBefore = temp.count();
    const auto out = temp.file ("out.wav").getFullPathName();

    struct Case
    {
        const char* what;
        juce::StringArray args;
        int exitCode;
        const char* message;
    };
    // Exit code 2 goes with requests that contradict themselves or name something unknown, 1 with
    // those that fail on what is on disk: a missing folder or a recording without a voiced pitch.
    // The silent render also asks for a CSV, so neither of its two outputs may appear.
    const Case cases[] = {
        { "unknown scale to detect", { "--detect-key", sung.getFullPathName(), "--key-scales", "major,klingon" }, 2, "unknown scale 'klingon' for --detect-key" },
        { "scale without a key", { "--detect-key", sung.getFullPathName(), "--key-scales", "Chromatic" }, 2, "a key cannot be found" },
        { "key=auto in a scale without a key", { "--set", "key=auto", "--set", "scale=Chromatic", sung.getFullPathName(), out }, 2, "key=auto needs a scale that has a key" },
        { "notes in a folder that does not exist", { "--notes", temp.file ("no/notes.mid").getFullPathName(), sung.getFullPathName(), out }, 1, "does not exist" },
        { "notes that are neither MIDI nor CSV", { "--notes", temp.file ("notes.txt").getFullPathName(), sung.getFullPathName(), out }, 2, "give it a .mid or .csv" },
        { "silence, key wanted", { "--detect-key", silent.getFullPathName() }, 1, "no key: the recording has no voiced pitch" },
        { "noise, key wanted", { "--detect-key", noise.getFullPathName() }, 1, "no key: the recording has no voiced pitch" },
        { "silence, key=auto render", { "--set", "key=auto", "--notes", temp.file ("n.csv").getFullPathName(), silent.getFullPathName(), out }, 1, "no key: the recording has no voiced pitch" },
        { "FLAC in float", { "--bits", "float", sung.getFullPathName(), temp.file ("out.flac").getFullPathName() }, 2, "FLAC stores 16 or 24-bit" },
        { "output with no audio extension", { sung.getFullPathName(), temp.file ("out.xyz").getFullPathName() }, 2, "has no audio extension" },
        { "format against the extension", { "--format", "flac", sung.getFullPathName(), out }, 2, "but --format asks for FLAC" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto result = runRenderer (c.args);
        EXPECT_EQ (result.exitCode, c.exitCode) << result.output;
        EXPECT_TRUE (result.output.contains (c.message)) << result.output;
        EXPECT_EQ (temp.count(), filesBefore);
    }

    // A notes file the renderer may not write: a read-only folder (root ignores the
    // permission, so that case is checked only for other users).
    const auto locked = temp.file ("locked");
    locked.createDirectory();
    locked.setReadOnly (true);
    if (! locked.hasWriteAccess())
    {
        const auto result = runRenderer ({ "--notes", locked.getChildFile ("n.mid").getFullPathName(), sung.getFullPathName(), out });
        EXPECT_EQ (result.exitCode, 1);
        EXPECT_TRUE (result.output.contains ("cannot write in")) << result.output;
        EXPECT_FALSE (juce::File (out).exists());
    }
    // Makes the folder writable again so that TempFolder can remove it.
    locked.setReadOnly (false);
}

TEST (RendererFiles, BatchRendersEveryTakeAsAloneContinuesPastFailuresAndNeverOverwritesAnInput)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";
    TempFolder temp;
    const auto outDir = temp.file ("out");
    outDir.createDirectory();

    juce::StringArray inputs;
    // The takes are in C major, D sharp minor, F sharp major and A minor, each with its own
    // melody. As the key is found per take, a key carried over from another job would change the
    // audio and fail the comparison with the single renders.
    for (int i = 0; i < 4; ++i)
        inputs.add (writeSungPhrase (temp, "take" + juce::String (i) + ".wav", i * 3, i % 2 == 1, i).getFullPathName());
    temp.file ("broken.wav").replaceWithText ("not audio");
    inputs.add (temp.file ("broken.wav").getFullPathName());
    // A take already in the output folder: its output would be itself.
    const auto inside = outDir.getChildFile ("inside.wav");
    // A copy of a valid take, so its failure comes from the clash of input and output and not from
    // its content.
    ASSERT_TRUE (temp.file ("take0.wav").copyFileTo (inside));
    inputs.add (inside.getFullPathName());
    const auto insideSize = inside.getSize();

    // Shared by the batch and the single renders; the byte comparison means something only while
    // both use the same settings.
    const juce::StringArray settings { "--preset", "4", "--set", "key=auto", "--set", "scale=auto", "--no-tail" };
    juce::StringArray batch (settings);
    batch.addArray ({ "--jobs", "3", "--out-dir", outDir.getFullPathName() });
    batch.addArray (inputs);
    const auto result = runRenderer (batch);
    // One failed take is enough for exit code 1, even though the other renders are kept.
    EXPECT_EQ (result.exitCode, 1) << result.output;
    EXPECT_TRUE (result.output.contains ("4 of 6 rendered")) << result.output;
    EXPECT_TRUE (result.output.contains ("broken.wav: FAILED")) << result.output;
    EXPECT_TRUE (result.output.contains ("inside.wav: FAILED")) << result.output;
    EXPECT_EQ (inside.getSize(), insideSize);

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto alone = temp.file ("alone" + juce::String (i) + ".wav");
        juce::StringArray args (settings);
        args.addArray ({ inputs[i], alone.getFullPathName() });
        ASSERT_EQ (runRenderer (args).exitCode, 0);
        juce::MemoryBlock a, b;
        ASSERT_TRUE (alone.loadFileAsData (a));
        ASSERT_TRUE (outDir.getChildFile ("take" + juce::String (i) + ".wav").loadFileAsData (b));
        // Whole files are compared, headers included, so three jobs at once must give exactly what
        // one render alone gives.
        EXPECT_TRUE (a == b);
    }
}

TEST (RendererFiles, WritesTheFormatTheExtensionOrFormatOptionAsksFor)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";
    TempFolder temp;
    const auto input = temp.file ("in.flac");
    // The input is 16-bit while the cases without options expect 24-bit, which shows that the
    // default depth does not follow the input.
    ASSERT_TRUE (writeAudioFile (input, stereoSine (440.0, -12.0, 0.5), rate, { AudioContainer::flac, SampleDepth::int16 }).isEmpty());

    struct Case
    {
        juce::StringArray args;
        const char* name;
        const char* format; // as libsndfile names what it reads
    };
    // The last name has an extension that stands for no format, so --format alone has to decide.
    const Case cases[] = {
        { {}, "a.wav", "WAV (Microsoft) (24-bit)" },
        { { "--bits", "16" }, "b.wav", "WAV (Microsoft) (16-bit)" },
        { { "--float" }, "c.wav", "WAV (Microsoft) (32-bit float)" },
        { { "--bits", "32" }, "d.aiff", "AIFF (Apple/SGI) (32-bit)" },
        { {}, "e.flac", "FLAC (Free Lossless Audio Codec) (24-bit)" },
        { { "--format", "ogg" }, "f.audio", "OGG (OGG Container format)" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::StringArray args (c.args);
        args.addArray ({ "--no-tail", input.getFullPathName(), temp.file (c.name).getFullPathName() });
        const auto result = runRenderer (args);
        ASSERT_EQ (result.exitCode, 0) << result.output;
        InputAudioFile back;
        ASSERT_TRUE (back.open (temp.file (c.name)).isEmpty());
        EXPECT_EQ (back.formatName, juce::String (c.format));
        EXPECT_EQ (back.numChannels, 2);
        // With --no-tail the output keeps the input's 22050 samples.
        EXPECT_NEAR ((double) back.lengthInSamples, 0.5 * rate, 1.0);
    }
}

namespace
{
    // FLAC's STREAMINFO holds the total sample count in the 36 bits that end 26 bytes
    // into the file; 0 means unknown, as encoders writing to a stream leave it.
    bool eraseFlacLength (const juce::File& file)
    {
        juce::MemoryBlock data;
        // 42 bytes are the marker (4), the block header (4) and STREAMINFO itself (34).
        if (! file.loadFileAsData (data) || data.getSize() < 42 || std::memcmp (data.getData(), "fLaC", 4) != 0)
            return false;
        auto* bytes = static_cast<juce::uint8*> (data.getData());
        // Only the low half of this byte belongs to the length, as its top 4 bits; the high half
        // is part of the sample depth and has to stay. The other 32 bits are the four bytes
        // cleared next.
        bytes[21] &= 0xf0;
        std::fill (bytes + 22, bytes + 26, (juce::uint8) 0);
        return file.replaceWithData (data.getData(), data.getSize());
    }

#if ! JUCE_WINDOWS // the Windows build's libsndfile has no MPEG
    // A constant-bit-rate MP3 whose first frame, the encoder's Info frame with the exact
    // length, is cut off: the decoder then estimates the length from the file size.
    bool writeMp3WithoutInfoFrame (const juce::File& file, const juce::AudioBuffer<float>& signal)
    {
        SF_INFO info {};
        info.samplerate = (int) rate;
        info.channels = 2;
        info.format = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_WRITE, &info);
        if (sf == nullptr)
            return false;
        // Constant rate makes the encoder label its first frame "Info", the tag checked below; a
        // variable rate would label it "Xing". The mode has to be set before the first samples are
        // written.
        int mode = SF_BITRATE_MODE_CONSTANT;
        sf_command (sf, SFC_SET_BITRATE_MODE, &mode, sizeof (mode));
        std::vector<float> interleaved ((size_t) signal.getNumSamples() * 2);
        for (int i = 0; i < signal.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                interleaved[(size_t) (2 * i + ch)] = signal.getSample (std::min (ch, signal.getNumChannels() - 1), i);
        // The channel index above is held to the last one there is, so a mono voice fills both
        // sides of the stereo file.
        sf_writef_float (sf, interleaved.data(), signal.getNumSamples());
        sf_close (sf);

        juce::MemoryBlock data;
        if (! file.loadFileAsData (data) || data.getSize() < 1000)
            return false;
        const auto* bytes = static_cast<const juce::uint8*> (data.getData());
        // MPEG-1 layer III at 44.1 kHz: 144 x bit rate / rate bytes, plus the padding bit.
        const int kbps[] = { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0 };
        // The top four bits of the third byte index the bit rate and bit 1 is the padding. At 128
        // kbit/s the frame has 144 x 128000 / 44100 = 417 bytes, rounded down, or 418 with
        // padding.
        const int frameBytes = 144 * kbps[bytes[2] >> 4] * 1000 / (int) rate + ((bytes[2] >> 1) & 1);
        // The tag follows the 4-byte header and the 32 bytes of side information of a stereo
        // MPEG-1 frame. A mono frame has less side information, so the offset depends on the two
        // channels set above.
        if (bytes[0] != 0xff || frameBytes <= 0 || std::memcmp (bytes + 36, "Info", 4) != 0)
            return false;
        return file.replaceWithData (bytes + frameBytes, data.getSize() - (size_t) frameBytes);
    }

    juce::int64 headerLength (const juce::File& file)
    {
        SF_INFO info {};
        if (SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info))
            sf_close (sf);
        return (juce::int64) info.frames;
    }
#endif

    // Samples libsndfile's decoder delivers before it stops, whatever the header says.
    juce::int64 decodedLength (const juce::File& file)
    {
        // Counts frames until a read delivers none, and returns -1 for a file that cannot be
        // opened. The buffer holds 4096 frames of all channels, so its size follows the channel
        // count read from the file.
        SF_INFO info {};
        SNDFILE* sf = sf_open (file.getFullPathName().toRawUTF8(), SFM_READ, &info);
        if (sf == nullptr)
            return -1;
        std::vector<float> chunk (4096 * (size_t) info.channels);
        juce::int64 total = 0;
        for (sf_count_t got; (got = sf_readf_float (sf, chunk.data(), 4096)) > 0;)
            total += got;
        sf_close (sf);
        return total;
    }
}

// A compressed file whose header has no length (a streamed FLAC) or too long a one (an
// MP3 without Info frame) renders in full, with every analysis beside it, and says
// how its length differed; an output already there is replaced by the render.
TEST (RendererFiles, ReadsCompressedFilesToTheirEndWhateverTheirHeaderSays)
{
    if (! rendererBuilt())
        GTEST_SKIP() << "zelvo-render is not built";
    TempFolder temp;
    const auto phrase = writeSungPhrase (temp, "phrase.wav");
    juce::AudioBuffer<float> voice;
    double voiceRate = 0.0;
    ASSERT_TRUE (readAudioFile (phrase, voice, voiceRate).isEmpty());

    const auto withLength = temp.file ("with-length.flac");
    ASSERT_TRUE (writeAudioFile (withLength, voice, rate, { AudioContainer::flac, SampleDepth::int16 }).isEmpty());
    const auto streamed = temp.file ("streamed.flac");
    // The copy differs from its source only in the length field. Both therefore decode to the same
    // samples, which is what lets the case compare their renders byte for byte.
    ASSERT_TRUE (withLength.copyFileTo (streamed) && eraseFlacLength (streamed));

    struct Case
    {
        const char* what;
        juce::File input;
        const char* note;
        juce::File sameAs; // renders sample for sample like this one; File() for none
    };
    std::vector<Case> cases { { "FLAC without a length", streamed, "its header gives no length", withLength } };
#if ! JUCE_WINDOWS // the Windows build's libsndfile has no MPEG
    const auto mp3 = temp.file ("no-info.mp3");
    ASSERT_TRUE (writeMp3WithoutInfoFrame (mp3, voice));
    // Checks the premise: if the header did not claim more than the decoder delivers, the case
    // would not exercise a length that is too long.
    ASSERT_LT (decodedLength (mp3), headerLength (mp3));
    cases.push_back ({ "MP3 without an Info frame", mp3, "but it decodes to", {} });
#endif

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto out = temp.file ("out.wav");
        // The old output is not audio, so reading the render back below fails unless it was really
        // replaced.
        ASSERT_TRUE (out.replaceWithText ("an older render"));
        const auto result = runRenderer ({ "--set", "key=auto", "--notes", temp.file ("notes.csv").getFullPathName(), "--report",
                                           temp.file ("report.json").getFullPathName(), "--plot", temp.file ("plot.png").getFullPathName(),
                                           c.input.getFullPathName(), out.getFullPathName() });
        ASSERT_EQ (result.exitCode, 0) << result.output;
        EXPECT_TRUE (result.output.contains (c.note)) << result.output;
        EXPECT_TRUE (result.output.contains ("key: E minor")) << result.output;

        juce::AudioBuffer<float> rendered;
        double renderedRate = 0.0;
        ASSERT_TRUE (readAudioFile (out, rendered, renderedRate).isEmpty());
        // Without --no-tail the render runs 4 s, or 176400 samples, past the input. It is measured
        // against the decoded length, so trusting the header would give the wrong count.
        EXPECT_EQ (rendered.getNumSamples(), decodedLength (c.input) + (juce::int64) (4 * rate));

        if (c.sameAs != juce::File())
        {
            const auto reference = temp.file ("reference.wav");
            // The reference run asks for no notes, report or plot, so equal bytes also show that
            // these analyses leave the audio unchanged.
            ASSERT_EQ (runRenderer ({ "--set", "key=auto", c.sameAs.getFullPathName(), reference.getFullPathName() }).exitCode, 0);
            juce::MemoryBlock a, b;
            ASSERT_TRUE (out.loadFileAsData (a) && reference.loadFileAsData (b));
            EXPECT_TRUE (a == b);
            reference.deleteFile();
        }

        // Looks for temporary files still in the folder after a successful run, beside the outputs
        // that were asked for.
        for (const auto& f : temp.folder.findChildFiles (juce::File::findFiles, false))
            EXPECT_FALSE (f.getFileName().contains ("_temp")) << f.getFileName();
    }
}
