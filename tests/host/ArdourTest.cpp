// The built VST3 in a real DAW: Ardour 7 builds a session headless (ardour7-lua on its
// Dummy backend), renders it offline (ardour7-export), and loads it again in a fresh
// process. Ardour compensates the reported latency itself, so its export must line up
// with zelvo-render's latency-free output sample for sample. Every Ardour call runs
// under a timeout: a broken session makes ardour7-export hang without a word.

#include "FactoryPresets.h"
#include "ParamTable.h"
#include "ZelvoGruskProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <stdexcept>

namespace
{
    constexpr int ardourTimeoutMs = 120000;
    const juce::String sessionName ("zg");
    const juce::String trackName ("Vox");

    struct Ardour
    {
        juce::String lua, exporter, scanner;
        juce::String whyNot; // empty when Ardour can run here
    };

    juce::String firstExisting (std::initializer_list<const char*> paths)
    {
        for (const char* path : paths)
            if (juce::File (path).existsAsFile())
                return path;
        return {};
    }

    struct RunResult
    {
        bool finished = false;
        int exitCode = -1;
        juce::String output;
    };

    RunResult run (const juce::StringArray& command, int timeoutMs = ardourTimeoutMs)
    {
        RunResult result;
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return result;
        result.output = process.readAllProcessOutput(); // returns when the process closes its output
        result.finished = process.waitForProcessToFinish (timeoutMs);
        if (! result.finished)
            process.kill();
        else
            result.exitCode = (int) process.getExitCode();
        return result;
    }

    // readAllProcessOutput blocks until the child ends, so a hanging Ardour is stopped
    // by the coreutils timeout around it.
    juce::StringArray withTimeout (const juce::StringArray& command)
    {
        juce::StringArray timed { "timeout", "-k", "5", juce::String (ardourTimeoutMs / 1000) };
        timed.addArray (command);
        return timed;
    }

    // Lines the scripts print as "ZG <key> <value>".
    std::map<juce::String, juce::String> reported (const juce::String& output)
    {
        std::map<juce::String, juce::String> values;
        // Ardour's messages go to the same pipe and may stand in front of ours on a line.
        for (const auto& line : juce::StringArray::fromLines (output))
            if (const int at = line.indexOf ("ZG "); at >= 0)
            {
                const auto rest = line.substring (at + 3);
                values[rest.upToFirstOccurrenceOf ("\t", false, false)] =
                    rest.fromFirstOccurrenceOf ("\t", false, false);
            }
        return values;
    }

    juce::String luaString (const juce::String& text)
    {
        return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
    }

    juce::String exactNumber (double value)
    {
        char text[40];
        std::snprintf (text, sizeof (text), "%.17g", value);
        return text;
    }

    // One session per test: a temporary HOME (Ardour's configuration and VST3 cache) and
    // a folder whose VST3_PATH holds only our bundle.
    class ArdourSession : public ::testing::Test
    {
    protected:
        static Ardour ardour;
        static juce::File home;

        static void SetUpTestSuite()
        {
            ardour.lua = firstExisting ({ "/usr/bin/ardour7-lua" });
            ardour.exporter = firstExisting ({ "/usr/bin/ardour7-export" });
            ardour.scanner = firstExisting ({ "/usr/lib/ardour7/ardour-vst3-scanner" });
            if (ardour.lua.isEmpty() || ardour.exporter.isEmpty() || ardour.scanner.isEmpty())
            {
                ardour.whyNot = "Ardour 7 is not installed (ardour7-lua, ardour7-export and ardour-vst3-scanner "
                                "come with Debian's 'ardour' package; scripts/setup.sh installs it)";
                return;
            }

            home = juce::File::createTempFile ("zg-ardour-home");
            home.createDirectory();
            auto vst3Dir = home.getChildFile ("vst3");
            vst3Dir.createDirectory();
            juce::File (ZG_VST3_BUNDLE).createSymbolicLink (vst3Dir.getChildFile ("Zelvo Grusk 2 Pro.vst3"), true);
            home.getChildFile ("lv2").createDirectory();
            juce::File (ZG_LV2_BUNDLE).createSymbolicLink (home.getChildFile ("lv2").getChildFile ("Zelvo Grusk 2 Pro.lv2"), true);
            setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
            setenv ("VST3_PATH", vst3Dir.getFullPathName().toRawUTF8(), 1);
            setenv ("LV2_PATH", home.getChildFile ("lv2").getFullPathName().toRawUTF8(), 1);
            setenv ("LD_LIBRARY_PATH", "/usr/lib/ardour7", 1);

            // Ardour that cannot start its Dummy engine here is a machine without Ardour
            // as far as this test can tell: skip, and say why.
            const auto probe = home.getChildFile ("probe.lua");
            probe.replaceWithText ("print (\"ZG engine\\t\" .. tostring (AudioEngine:current_backend_name ()))\n");
            const auto started = run (withTimeout ({ ardour.lua, probe.getFullPathName() }));
            if (! started.finished || ! started.output.contains ("ZG engine"))
            {
                ardour.whyNot = "ardour7-lua does not run here: " + started.output.getLastCharacters (400);
                return;
            }

            // Ardour keys its plug-in cache by the path it finds the bundle under.
            const auto scan = run (withTimeout (
                { ardour.scanner, "-f", "-v", vst3Dir.getChildFile ("Zelvo Grusk 2 Pro.vst3").getFullPathName() }));
            ASSERT_TRUE (scan.finished && scan.exitCode == 0) << scan.output.getLastCharacters (2000);
        }

        static void TearDownTestSuite()
        {
            // ZG_KEEP_ARDOUR_SESSIONS=1 leaves the sessions and renders for a look.
            if (home.isDirectory() && getenv ("ZG_KEEP_ARDOUR_SESSIONS") == nullptr)
                home.deleteRecursively();
        }

        void SetUp() override
        {
            if (ardour.whyNot.isNotEmpty())
                GTEST_SKIP() << ardour.whyNot;
            folder = home.getChildFile ("sessions").getNonexistentChildFile ("s", "");
            folder.getParentDirectory().createDirectory();
        }

        // Runs a Lua script in its own ardour7-lua process and returns what it reported.
        std::map<juce::String, juce::String> runLua (const juce::String& name, const juce::String& script)
        {
            const auto file = home.getChildFile (name + ".lua");
            file.replaceWithText (script);
            const auto result = run (withTimeout ({ ardour.lua, file.getFullPathName() }));
            EXPECT_TRUE (result.finished) << name << " did not finish";
            auto values = reported (result.output);
            EXPECT_EQ (values["done"], "1") << name << " failed:\n"
                                            << result.output.getLastCharacters (3000);
            return values;
        }

        // Creates the session with a stereo track holding our VST3 and sets the given
        // parameters (by name, normalised, as Ardour's VST3 controls take them).
        std::map<juce::String, juce::String> createSession (int sampleRate,
                                                            const std::map<juce::String, float>& normalised)
        {
            return createSession (sampleRate, normalised, "\"Zelvo Grusk 2 Pro\", ARDOUR.PluginType.VST3", "");
        }

        // The same with our LV2, its "Enabled" port switched off through the control
        // Ardour keeps for it.
        std::map<juce::String, juce::String> createLv2SessionSwitchedOff (int sampleRate)
        {
            const juce::String switchOff =
                "local enable = p:to_insert ():to_automatable ():automation_control (Evoral.Parameter "
                "(ARDOUR.AutomationType.PluginAutomation, 0, index['Enabled']), false)\n"
                "assert (not enable:isnil (), 'no control for the enabled port')\n"
                "enable:set_value (0, PBD.GroupControlDisposition.NoGroup)\n"
                "ARDOUR.LuaAPI.usleep (200000)\n"
                "print ('ZG enabled\\t' .. enable:get_value ())\n";
            return createSession (sampleRate, {}, luaString (ZG_LV2_URI) + ", ARDOUR.PluginType.LV2", switchOff);
        }

        std::map<juce::String, juce::String> createSession (int sampleRate,
                                                            const std::map<juce::String, float>& normalised,
                                                            const juce::String& pluginArguments,
                                                            const juce::String& afterInsert)
        {
            juce::String script;
            script
                << "local s = create_session (" << luaString (folder.getFullPathName()) << ", "
                << luaString (sessionName) << ", " << sampleRate << ")\n"
                << "assert (s, 'no session')\n"
                << "local tracks = Session:new_audio_track (2, 2, nil, 1, " << luaString (trackName)
                << ", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)\n"
                << "local p = ARDOUR.LuaAPI.new_plugin (Session, " << pluginArguments << ", \"\")\n"
                << "assert (not p:isnil (), 'no plug-in')\n"
                << "tracks:front ():add_processor_by_index (p, 0, nil, true)\n"
                << "local plug = p:to_insert ():plugin (0)\n"
                << "local index = {}\n"
                << "for i = 0, plug:parameter_count () - 1 do index[plug:parameter_label (i)] = i end\n"
                << afterInsert
                << "local wanted = {\n";
            for (const auto& [name, value] : normalised)
                script << "  [" << luaString (name) << "] = " << exactNumber (value) << ",\n";
            script
                << "}\n"
                << "for name, v in pairs (wanted) do\n"
                << "  assert (index[name], 'no parameter ' .. name)\n"
                << "  assert (ARDOUR.LuaAPI.set_processor_param (p, index[name], v), 'refused ' .. name)\n"
                << "end\n"
                // Ardour hands control changes to the plug-in in its process cycle;
                // saving before they arrived would store the old values.
                << "local waited = 0\n"
                << "local function arrived ()\n"
                << "  for name, v in pairs (wanted) do\n"
                << "    if math.abs (ARDOUR.LuaAPI.get_processor_param (p, index[name], true) - v) > 1e-6 then return "
                   "false end\n"
                << "  end\n"
                << "  return true\n"
                << "end\n"
                << "while not arrived () and waited < 10000 do ARDOUR.LuaAPI.usleep (20000); waited = waited + 20 end\n"
                << "print ('ZG arrived\\t' .. tostring (arrived ()))\n"
                << "print ('ZG latency\\t' .. p:signal_latency ())\n"
                << "print ('ZG parameters\\t' .. plug:parameter_count ())\n"
                << "Session:save_state (\"\", false, false, false, false, false)\n"
                << "close_session ()\n"
                << "print ('ZG done\\t1')\n";
            return runLua ("create", script);
        }

        // Loads the saved session in a fresh process and reads every parameter back.
        std::map<juce::String, juce::String> reloadSession()
        {
            juce::String script;
            script << "local s = load_session (" << luaString (folder.getFullPathName()) << ", "
                   << luaString (sessionName) << ")\n"
                   << "assert (s, 'session did not load')\n"
                   << "local p = Session:route_by_name (" << luaString (trackName) << "):nth_plugin (0)\n"
                   << "assert (not p:isnil (), 'plug-in missing after reload')\n"
                   << "local plug = p:to_insert ():plugin (0)\n"
                   << "for i = 0, plug:parameter_count () - 1 do\n"
                   << "  print ('ZG ' .. plug:parameter_label (i) .. '\\t' .. string.format ('%.9g', "
                      "ARDOUR.LuaAPI.get_processor_param (p, i, true)))\n"
                   << "end\n"
                   << "close_session ()\n"
                   << "print ('ZG done\\t1')\n";
            return runLua ("reload", script);
        }

        // Ardour's Lua has no audio import; the region goes into the saved session file
        // as Ardour writes one: two sources (one per channel of the external file), a
        // region in the track's playlist and the session range that export renders.
        void addRegion (const juce::File& audioFile, int64_t numSamples, int sampleRate)
        {
            const auto sessionFile = folder.getChildFile (sessionName + ".ardour");
            auto session = juce::XmlDocument::parse (sessionFile);
            ASSERT_NE (session, nullptr);

            // Ardour 7 counts time in superclock ticks, 282240000 per second.
            const auto ticks = numSamples * (int64_t) 282240000 / sampleRate;
            const auto timeValue = "a" + juce::String (ticks);

            auto* sources = session->getChildByName ("Sources");
            ASSERT_NE (sources, nullptr);
            for (int channel = 0; channel < 2; ++channel)
            {
                auto* source = sources->createNewChildElement ("Source");
                source->setAttribute ("name", audioFile.getFullPathName());
                source->setAttribute ("type", "audio");
                source->setAttribute ("flags", "");
                source->setAttribute ("id", juce::String (900001 + channel));
                source->setAttribute ("channel", channel);
                source->setAttribute ("origin", "");
            }

            auto* locations = session->getChildByName ("Locations");
            ASSERT_NE (locations, nullptr);
            auto* range = locations->createNewChildElement ("Location");
            range->setAttribute ("id", "900010");
            range->setAttribute ("name", "session");
            range->setAttribute ("start", "a0");
            range->setAttribute ("end", timeValue);
            range->setAttribute ("flags", "IsSessionRange");
            range->setAttribute ("locked", "0");
            range->setAttribute ("timestamp", "0");
            range->setAttribute ("cue", "0");

            juce::XmlElement* playlist = nullptr;
            if (auto* playlists = session->getChildByName ("Playlists"))
                for (auto* candidate : playlists->getChildWithTagNameIterator ("Playlist"))
                    if (candidate->getStringAttribute ("name") == trackName)
                        playlist = candidate;
            ASSERT_NE (playlist, nullptr);
            auto* region = playlist->createNewChildElement ("Region");
            region->setAttribute ("name", "vocal");
            region->setAttribute ("id", "900003");
            region->setAttribute ("type", "audio");
            region->setAttribute ("muted", "0");
            region->setAttribute ("opaque", "1");
            region->setAttribute ("whole-file", "0");
            region->setAttribute ("length", timeValue + "@a0");
            region->setAttribute ("start", "a0");
            region->setAttribute ("layering-index", "0");
            region->setAttribute ("scale-amplitude", "1");
            // Ardour fades every region in and out over 64 samples unless told not to.
            region->setAttribute ("fade-in-active", "0");
            region->setAttribute ("fade-out-active", "0");
            region->setAttribute ("channels", "2");
            region->setAttribute ("source-0", "900001");
            region->setAttribute ("source-1", "900002");
            region->setAttribute ("master-source-0", "900001");
            region->setAttribute ("master-source-1", "900002");

            ASSERT_TRUE (session->writeTo (sessionFile));
        }

        juce::File exportSession (int sampleRate)
        {
            const auto output = folder.getSiblingFile (folder.getFileName() + "-ardour.wav");
            const auto result =
                run (withTimeout ({ ardour.exporter, "-b", "float", "-s", juce::String (sampleRate), "-o",
                                    output.getFullPathName(), folder.getFullPathName(), sessionName }));
            EXPECT_TRUE (result.finished && result.exitCode == 0 && output.existsAsFile())
                << "ardour7-export failed or timed out:\n"
                << result.output.getLastCharacters (3000);
            return output;
        }

        juce::File folder;
    };

    Ardour ArdourSession::ardour;
    juce::File ArdourSession::home;

    juce::AudioBuffer<float> readWav (const juce::File& file, double& sampleRate)
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (file.createInputStream().release(), true));
        juce::AudioBuffer<float> audio;
        if (reader == nullptr)
            return audio;
        audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
        sampleRate = reader->sampleRate;
        return audio;
    }

    bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        file.deleteFile();
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        if (stream == nullptr)
            return false;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        if (writer == nullptr)
            return false;
        stream.release();
        return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }

    // The demo phrase at the given rate, cut to `seconds`, as a stereo float file whose
    // right channel is a quieter copy 37 samples later, so the side path carries signal.
    juce::File makeVocal (const juce::File& folder, int sampleRate, double seconds)
    {
        const auto mono = folder.getChildFile ("demo-" + juce::String (sampleRate) + ".wav");
        const auto sung = run ({ ZG_DEMO_VOICE_EXE, mono.getFullPathName(), juce::String (sampleRate) });
        EXPECT_EQ (sung.exitCode, 0) << sung.output;

        double rate = 0.0;
        const auto phrase = readWav (mono, rate);
        const int length = std::min (phrase.getNumSamples(), (int) std::lround (seconds * sampleRate));
        juce::AudioBuffer<float> stereo (2, length);
        stereo.clear();
        for (int i = 0; i < length; ++i)
        {
            stereo.setSample (0, i, phrase.getSample (0, i));
            if (i >= 37)
                stereo.setSample (1, i, 0.6f * phrase.getSample (0, i - 37));
        }
        const auto file = folder.getChildFile ("vocal-" + juce::String (sampleRate) + ".wav");
        EXPECT_TRUE (writeFloatWav (file, stereo, sampleRate));
        return file;
    }

    struct Alignment
    {
        int lag = 0; // ardour[i] lines up with renderer[i + lag]
        float largestDifference = 0.0f;
        int firstDifference = -1; // index into the Ardour export
    };

    // The lag is the one with the largest cross-correlation over the loudest second;
    // the difference is then taken over every overlapping sample of both channels.
    Alignment align (const juce::AudioBuffer<float>& ardourOut, const juce::AudioBuffer<float>& rendered, int maxLag)
    {
        const int length = std::min (ardourOut.getNumSamples(), rendered.getNumSamples());
        const float* a = ardourOut.getReadPointer (0);
        const float* r = rendered.getReadPointer (0);
        const int windowStart = maxLag, windowEnd = std::max (windowStart, length - maxLag);

        Alignment best;
        double bestCorrelation = -1.0;
        for (int lag = -maxLag; lag <= maxLag; ++lag)
        {
            double sum = 0.0;
            for (int i = windowStart; i < windowEnd; ++i)
                sum += (double) a[i] * (double) r[i + lag];
            if (sum > bestCorrelation)
            {
                bestCorrelation = sum;
                best.lag = lag;
            }
        }

        for (int ch = 0; ch < 2; ++ch)
            for (int i = std::max (0, -best.lag); i < length && i + best.lag < length; ++i)
            {
                const float difference = std::abs (ardourOut.getSample (ch, i) - rendered.getSample (ch, i + best.lag));
                if (difference > 0.0f && (best.firstDifference < 0 || i < best.firstDifference))
                    best.firstDifference = i;
                best.largestDifference = std::max (best.largestDifference, difference);
            }
        return best;
    }

    // Settings that make the stages after the corrector audible. Tuning and the
    // doubler stay off: their grain resynthesis still depends on how much audio came
    // before the voice, and Ardour runs the plug-in on silence before the export starts
    // (with either on, the two outputs differ by up to 1.0 here).
    const std::map<juce::String, float> renderSettings {
        { "tuneOn", 0.0f },
        { "dbl", 0.0f },
        { "b2g", 4.5f },
        { "cpThr", -30.0f },
        { "satDrive", 35.0f },
        { "dlMix", 25.0f },
        { "dlTime", 240.0f },
        { "rvMix", 20.0f },
    };

    juce::RangedAudioParameter& parameterFor (ZelvoGruskProcessor& processor, const juce::String& id)
    {
        auto* parameter = processor.getValueTreeState().getParameter (id);
        if (parameter == nullptr)
            throw std::runtime_error ("no parameter " + id.toStdString());
        return *parameter;
    }
} // namespace

class ArdourExport : public ArdourSession, public ::testing::WithParamInterface<int>
{
};

TEST_P (ArdourExport, ArdoursExportOfTheVst3EqualsTheRenderersOutputSampleForSample)
{
    const int sampleRate = GetParam();
    ZelvoGruskProcessor processor;
    std::map<juce::String, float> byName;
    juce::StringArray renderArguments { ZG_RENDER_EXE, "--float", "--no-tail" };
    for (const auto& [id, plain] : renderSettings)
    {
        auto& parameter = parameterFor (processor, id);
        byName[parameter.getName (256)] = parameter.convertTo0to1 (plain);
        renderArguments.add ("--set");
        renderArguments.add (id + "=" + juce::String (plain));
    }

    auto created = createSession (sampleRate, byName);
    ASSERT_EQ (created.count ("done"), 1u);
    EXPECT_EQ (created["arrived"], "true");
    processor.prepareToPlay (sampleRate, 512);
    EXPECT_EQ (created["latency"].getIntValue(), processor.getLatencySamples());

    const auto vocal = makeVocal (folder.getParentDirectory(), sampleRate, 3.0);
    double vocalRate = 0.0;
    const auto input = readWav (vocal, vocalRate);
    addRegion (vocal, input.getNumSamples(), sampleRate);

    const auto exported = exportSession (sampleRate);
    const auto rendered = folder.getSiblingFile (folder.getFileName() + "-render.wav");
    renderArguments.add (vocal.getFullPathName());
    renderArguments.add (rendered.getFullPathName());
    const auto render = run (renderArguments);
    ASSERT_EQ (render.exitCode, 0) << render.output;

    double ardourRate = 0.0, renderRate = 0.0;
    const auto ardourOut = readWav (exported, ardourRate);
    const auto renderOut = readWav (rendered, renderRate);
    ASSERT_EQ (ardourOut.getNumChannels(), 2);
    ASSERT_EQ (renderOut.getNumChannels(), 2);
    EXPECT_EQ (ardourRate, sampleRate);
    EXPECT_EQ (ardourOut.getNumSamples(), input.getNumSamples());
    ASSERT_GT (ardourOut.getMagnitude (0, ardourOut.getNumSamples()), 0.01f) << "Ardour exported silence";

    const auto alignment = align (ardourOut, renderOut, processor.getLatencySamples() + 64);
    std::cout << "[ Ardour ] " << sampleRate << " Hz: lag " << alignment.lag << " samples, largest difference "
              << alignment.largestDifference << "\n";
    EXPECT_EQ (alignment.lag, 0);
    EXPECT_EQ (alignment.largestDifference, 0.0f) << "first difference at sample " << alignment.firstDifference;
}

INSTANTIATE_TEST_SUITE_P (Rates, ArdourExport, ::testing::Values (44100, 48000),
                          [] (const ::testing::TestParamInfo<int>& rate) { return std::to_string (rate.param) + "Hz"; });

TEST_F (ArdourSession, EveryParameterSetInArdourComesBackAfterTheSessionIsReloaded)
{
    // Each row moves to its own point of its range (away from the default), as a
    // normalised value the parameter itself can hold (stepped rows snapped).
    ZelvoGruskProcessor processor;
    std::map<juce::String, float> wanted;
    for (int row = 0; row < numParams; ++row)
    {
        auto& parameter = parameterFor (processor, paramTable[(size_t) row].id);
        float target = std::fmod (0.137f + 0.291f * (float) row, 1.0f);
        if (std::abs (target - parameter.getDefaultValue()) < 0.05f)
            target = std::fmod (target + 0.5f, 1.0f);
        wanted[parameter.getName (256)] = parameter.convertTo0to1 (parameter.convertFrom0to1 (target));
    }
    ASSERT_EQ (wanted.size(), (size_t) numParams) << "parameter names are not unique";

    auto created = createSession (44100, wanted);
    ASSERT_EQ (created.count ("done"), 1u);
    EXPECT_EQ (created["arrived"], "true");
    EXPECT_EQ (created["parameters"].getIntValue(), numParams + 1) << "99 parameters and the host bypass";

    auto reloaded = reloadSession();
    ASSERT_EQ (reloaded.count ("done"), 1u);
    for (const auto& [name, value] : wanted)
    {
        SCOPED_TRACE (name);
        const auto found = reloaded.find (name);
        ASSERT_NE (found, reloaded.end());
        EXPECT_NEAR (found->second.getFloatValue(), value, 1.0e-6f);
    }
}

// Ardour drives the bundle's lv2:enabled port from the control it keeps for it; the
// switched-off plug-in passes its input delayed by the reported latency, which Ardour
// compensates, so the export is the vocal itself.
TEST_F (ArdourSession, TheLv2WithItsEnabledPortOffExportsTheVocalUnchanged)
{
    auto created = createLv2SessionSwitchedOff (44100);
    ASSERT_EQ (created.count ("done"), 1u);
    EXPECT_EQ (created["enabled"].getFloatValue(), 0.0f);
    EXPECT_EQ (created["latency"].getIntValue(), 1908);

    const auto vocal = makeVocal (folder.getParentDirectory(), 44100, 3.0);
    double vocalRate = 0.0;
    const auto input = readWav (vocal, vocalRate);
    addRegion (vocal, input.getNumSamples(), 44100);

    double ardourRate = 0.0;
    const auto ardourOut = readWav (exportSession (44100), ardourRate);
    ASSERT_EQ (ardourOut.getNumChannels(), 2);
    const auto alignment = align (ardourOut, input, 2000);
    EXPECT_EQ (alignment.lag, 0);
    EXPECT_EQ (alignment.largestDifference, 0.0f) << "first difference at sample " << alignment.firstDifference;
}

namespace
{
    // The plug-in state Ardour saved last for the session's one plug-in: the newest
    // plugins/ID/stateN/state.ttl, whose StateString is the state blob in JUCE's
    // base-64 form, loaded into a processor of our own.
    bool loadLastSavedLv2State (const juce::File& sessionFolder, ZelvoGruskProcessor& processor)
    {
        juce::File newest;
        int newestIndex = -1;
        for (const auto& state : sessionFolder.getChildFile ("plugins")
                                     .findChildFiles (juce::File::findDirectories, true, "state*"))
            if (const int index = state.getFileName().substring (5).getIntValue(); index > newestIndex)
            {
                newestIndex = index;
                newest = state.getChildFile ("state.ttl");
            }
        const auto text = newest.loadFileAsString();
        const auto at = text.indexOf ("StateString>");
        if (at < 0)
            return false;
        const auto encoded = text.substring (at).fromFirstOccurrenceOf ("\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
        juce::MemoryBlock blob;
        if (! blob.fromBase64Encoding (encoded))
            return false;
        processor.setStateInformation (blob.getData(), (int) blob.getSize());
        return true;
    }
} // namespace

// The LV2 in Ardour's own window: Dry/Wet dragged in the plug-in's editor marks the
// session modified, so Ctrl+Q asks to save, and the saved session holds the new value.
// Ardour records only the values it sets itself; the plug-in has to tell it.
TEST_F (ArdourSession, AnEditInTheLv2sOwnEditorMarksTheSessionModifiedAndIsSavedOnQuit)
{
    const auto xvfb = firstExisting ({ "/usr/bin/xvfb-run" });
    const auto xdotool = firstExisting ({ "/usr/bin/xdotool" });
    const auto ardourGui = firstExisting ({ "/usr/bin/ardour" });
    if (xvfb.isEmpty() || xdotool.isEmpty() || ardourGui.isEmpty())
        GTEST_SKIP() << "needs Ardour's window (ardour), xvfb-run and xdotool (scripts/setup.sh)";

    auto created = createSession (44100, {}, luaString (ZG_LV2_URI) + ", ARDOUR.PluginType.LV2", "");
    ASSERT_EQ (created.count ("done"), 1u);
    {
        ZelvoGruskProcessor before;
        before.setParameterPlain (Param::mix, 12.0f);
        ASSERT_TRUE (loadLastSavedLv2State (folder, before));
        ASSERT_EQ (before.getParameterPlain (Param::mix), 100.0f) << "the new session holds the default";
    }

    const auto shots = folder.getSiblingFile (folder.getFileName() + "-screens");
    const auto edited = run (withTimeout ({ ZG_ARDOUR_EDIT_SCRIPT, folder.getFullPathName(), sessionName,
                                            shots.getFullPathName() }));
    auto values = reported (edited.output);
    ASSERT_EQ (values["done"], "1") << edited.output.getLastCharacters (3000) << "\nscreens in "
                                    << shots.getFullPathName();
    ASSERT_EQ (values["editor"], "1");
    EXPECT_EQ (values["modified"], "1") << "Ardour did not mark the session modified after the drag";
    EXPECT_EQ (values["asked"], "1") << "Ctrl+Q quit without asking to save";

    ZelvoGruskProcessor after;
    ASSERT_TRUE (loadLastSavedLv2State (folder, after));
    EXPECT_LT (after.getParameterPlain (Param::mix), 90.0f) << "the saved session still holds the old Dry/Wet";
}

// The LV2's preset menu in Ardour lists the six factory presets. Loading one goes
// through the plug-in's state restore, which applies it at 100 % as the preset box
// does: loaded after "5 - ZELVO PRO MAX", "3 - Dark Trap" must also bring every row
// the first listed and the second does not back to its default. The session Ardour
// then saves holds the plug-in's state, read back here by a processor of our own.
TEST_F (ArdourSession, TheLv2sPresetMenuListsTheFactoryPresetsAndLoadingOneAppliesIt)
{
    const auto& presets = getFactoryPresets();
    constexpr int first = 5, second = 3;
    juce::String loadPresets;
    loadPresets << "local listed = 0\n"
                << "for preset in plug:get_info ():get_presets (false):iter () do\n"
                << "  print ('ZG preset ' .. preset.label .. '\\t' .. preset.uri)\n"
                << "  listed = listed + 1\n"
                << "end\n"
                << "print ('ZG listed\\t' .. listed)\n"
                << "for _, label in ipairs ({ " << luaString (presets[first].name) << ", "
                << luaString (presets[second].name) << " }) do\n"
                << "  local preset = plug:preset_by_label (label)\n"
                << "  assert (preset, 'Ardour does not list ' .. label)\n"
                << "  assert (plug:load_preset (preset), 'Ardour could not load ' .. label)\n"
                << "  ARDOUR.LuaAPI.usleep (100000)\n"
                << "end\n"
                << "print ('ZG last\\t' .. plug:last_preset ().label)\n";
    auto reportedValues = createSession (44100, {}, luaString (ZG_LV2_URI) + ", ARDOUR.PluginType.LV2", loadPresets);
    ASSERT_EQ (reportedValues.count ("done"), 1u);

    EXPECT_EQ (reportedValues["listed"].getIntValue(), (int) presets.size()) << "one entry per factory preset, nothing else";
    for (const auto& preset : presets)
        EXPECT_EQ (reportedValues.count ("preset " + juce::String (preset.name)), 1u) << preset.name;
    EXPECT_EQ (reportedValues["last"], juce::String (presets[second].name));

    ZelvoGruskProcessor saved, expected;
    ASSERT_TRUE (loadLastSavedLv2State (folder, saved)) << "Ardour saved no state of the plug-in";
    expected.applyFactoryPreset (second, 1.0f);
    EXPECT_EQ (saved.getPresetIndex(), second);
    EXPECT_EQ (saved.getPresetAmount(), 1.0f);
    for (int row = 0; row < numParams; ++row)
        EXPECT_FLOAT_EQ (saved.getParameterPlain (row), expected.getParameterPlain (row)) << paramTable[(size_t) row].id;
}

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
