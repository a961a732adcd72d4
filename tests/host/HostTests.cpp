// The built plug-in files as hosts meet them: JUCE's VST3 and LV2 hosting load the
// bundles from disk, and Debian's lilv tools read the LV2 bundle. The Windows build
// (ZG_HOSTS_LV2 0) has the VST3 only.

#include "FactoryPresets.h"
#include "HostedPlugin.h"
#include "ParamTable.h"
#include "ReportedLatency.h"

#include <gtest/gtest.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <cstdlib>
#include <map>

#ifndef ZG_HOSTS_LV2
#define ZG_HOSTS_LV2 1
#endif

namespace
{
#if ZG_HOSTS_LV2
    // Filled by makeLv2Home and deleted by main once the tests are over, so the bundle link stays
    // in place for the whole run.
    juce::File lv2Home; // a temporary HOME whose .lv2 holds the built bundle

    // JUCE's LV2 hosting looks only in ~/.lv2 and the system folders, so the tests
    // give it a HOME of their own with the bundle linked in.
    void makeLv2Home()
    {
        lv2Home = juce::File::createTempFile ("zg-host-home");
        lv2Home.createDirectory();
        auto lv2Dir = lv2Home.getChildFile (".lv2");
        lv2Dir.createDirectory();
        juce::File (ZG_LV2_BUNDLE).createSymbolicLink (lv2Dir.getChildFile ("Zelvo Grusk 2 Pro.lv2"), true);
        setenv ("HOME", lv2Home.getFullPathName().toRawUTF8(), 1);
        setenv ("LV2_PATH", lv2Dir.getFullPathName().toRawUTF8(), 1);
    }
#endif

    // The built VST3, or the one ZG_VST3_BUNDLE names (the Windows test points it at the
    // copy its installer put in the common VST3 folder).
    juce::String vst3Bundle()
    {
        const char* chosen = std::getenv ("ZG_VST3_BUNDLE");
        return chosen != nullptr && *chosen != 0 ? juce::String (chosen) : juce::String (ZG_VST3_BUNDLE);
    }

    // Members are destroyed in reverse order, so the instance goes first and the format that
    // created it last. Keep this order when adding a field.
    struct LoadedPlugin
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        juce::OwnedArray<juce::PluginDescription> found;
        std::unique_ptr<juce::AudioPluginInstance> instance;
    };

    LoadedPlugin load (const juce::String& formatName, double sampleRate = 44100.0, int blockSize = 512)
    {
        LoadedPlugin p;
        const juce::String identifier = formatName == "VST3" ? vst3Bundle() : juce::String (ZG_LV2_URI);
        p.format = formatName == "VST3" ? hosting::formatFor (vst3Bundle()) : hosting::formatFor (ZG_LV2_BUNDLE);
        p.found = hosting::scan (*p.format, identifier);
        if (! p.found.isEmpty())
        {
            juce::String error;
            p.instance = hosting::instantiate (*p.format, *p.found.getFirst(), sampleRate, blockSize, error);
            EXPECT_NE (p.instance, nullptr) << error;
        }
        return p;
    }

    // Hosts may list the parameters in their own order (JUCE's LV2 hosting sorts them),
    // so rows are found by name.
    juce::AudioProcessorParameter* rowParameter (juce::AudioPluginInstance& plugin, int row)
    {
        const juce::String name (paramTable[(size_t) row].name);
        for (auto* p : plugin.getParameters())
            if (p->getName (256) == name)
                return p;
        ADD_FAILURE() << "no hosted parameter named " << name;
        // The failure is already recorded, so a stand-alone parameter is returned to let callers
        // dereference the result without a null check. It is static because the returned pointer
        // must outlive this call.
        static juce::AudioParameterFloat missing (juce::ParameterID { "missing", 1 }, "missing", 0.0f, 1.0f, 0.0f);
        return &missing;
    }

    // Lets the plug-in's asynchronous notifications (a VST3 latency change arrives as a
    // restart request on the message thread) reach the hosting side.
    void pumpMessages()
    {
        // Runs the message loop for 50 ms and then returns, so it has to be called on the message
        // thread, which is the one main starts the tests on.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }

    // One silent block: LV2 carries parameter changes and the latency port only
    // through run().
    void processSilence (juce::AudioPluginInstance& plugin, int blockSize)
    {
        // processBlock works in place: the two channels carry the input in and the output back.
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        plugin.processBlock (buffer, midi);
        pumpMessages();
    }

    // Brings an instance to the point where getLatencySamples can be compared for both formats:
    // the pump delivers a VST3 restart request, and the silent block makes an LV2 write its
    // latency port.
    void prepare (juce::AudioPluginInstance& plugin, double sampleRate, int blockSize)
    {
        plugin.setRateAndBufferSizeDetails (sampleRate, blockSize);
        plugin.prepareToPlay (sampleRate, blockSize);
        pumpMessages();
        processSilence (plugin, blockSize);
    }

    // Switches every stage that colours an impulse off through the hosted parameters.
    void setNeutral (juce::AudioPluginInstance& plugin)
    {
        for (int row : { Param::tuneOn, Param::eqOn, Param::dsOn, Param::cpOn, Param::satOn, Param::limOn })
            rowParameter (plugin, row)->setValueNotifyingHost (0.0f);
    }

#if ZG_HOSTS_LV2
    juce::String runTool (const juce::StringArray& command, int& exitCode)
    {
        juce::ChildProcess process;
        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            exitCode = -1;
            return {};
        }
        const auto output = process.readAllProcessOutput();
        process.waitForProcessToFinish (30000);
        exitCode = (int) process.getExitCode();
        return output;
    }
#endif
}

// The parameter is the format name handed to load, so each TEST_P below runs once for the VST3 and
// once for the LV2 bundle.
class HostedFormat : public testing::TestWithParam<const char*>
{
};

TEST_P (HostedFormat, ScanFindsOneStereoEffectWithOurIdentity)
{
    auto p = load (GetParam());
    // Fatal, because the next line dereferences the first description.
    ASSERT_EQ (p.found.size(), 1);
    const auto& d = *p.found.getFirst();
    EXPECT_EQ (d.name, "Zelvo Grusk 2 Pro");
    EXPECT_EQ (d.manufacturerName, "quenderhalrk");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    // Version and category are compared for VST3 only; for LV2 the version is checked on the
    // bundle's own text in LilvTools.
    if (juce::String (GetParam()) == "VST3")
    {
        EXPECT_EQ (d.version, "2.0.0");
        EXPECT_EQ (d.category, "Fx");
    }
    ASSERT_NE (p.instance, nullptr);
    EXPECT_FALSE (p.instance->acceptsMidi());
    EXPECT_FALSE (p.instance->producesMidi());
    if (juce::String (GetParam()) == "VST3") // JUCE's LV2 hosting does not carry a tail
    {
        EXPECT_DOUBLE_EQ (p.instance->getTailLengthSeconds(), 4.0);
    }
}

// The VST3 host keeps the plug-in's order; JUCE's LV2 hosting sorts by URI, so for
// LV2 the order is checked on the bundle's own declaration (LilvTools below).
TEST_P (HostedFormat, ExposesTheNinetyNineParametersPlusOnlyABypass)
{
    auto p = load (GetParam());
    ASSERT_NE (p.instance, nullptr);
    const auto& params = p.instance->getParameters();
    // The host may add one bypass parameter of its own to the table's rows, so both numParams and
    // numParams + 1 are accepted here.
    ASSERT_GE (params.size(), numParams);
    EXPECT_LE (params.size(), numParams + 1);

    const bool keepsOrder = juce::String (GetParam()) == "VST3";
    juce::StringArray hostedNames;
    for (auto* param : params)
        if (param != p.instance->getBypassParameter())
            hostedNames.add (param->getName (256));
    // With the bypass left out the count must match exactly. For LV2 the loop below only asks
    // whether each name is present, so this is what catches a surplus parameter.
    ASSERT_EQ (hostedNames.size(), numParams);

    for (int row = 0; row < numParams; ++row)
    {
        SCOPED_TRACE (paramTable[(size_t) row].id);
        const juce::String name (paramTable[(size_t) row].name);
        EXPECT_TRUE (keepsOrder ? hostedNames[row] == name : hostedNames.contains (name));
    }
}

TEST_P (HostedFormat, ReportsAndDelaysByTheSameLatencyAt44100)
{
    auto p = load (GetParam());
    ASSERT_NE (p.instance, nullptr);
    prepare (*p.instance, 44100.0, 512);
    EXPECT_EQ (p.instance->getLatencySamples(), reportedlatency::at (44100.0));

    setNeutral (*p.instance);
    float peak = 0.0f;
    const int arrival = hosting::impulseArrival (*p.instance, 512, 8192, 300, peak);
    EXPECT_EQ (arrival, 300 + reportedlatency::at (44100.0));
    EXPECT_NEAR (peak, 1.0f, 1.0e-6f);
    p.instance->releaseResources();
}

TEST_P (HostedFormat, StateSurvivesARestoreIntoAFreshInstance)
{
    auto first = load (GetParam());
    ASSERT_NE (first.instance, nullptr);
    prepare (*first.instance, 44100.0, 512);
    // Key has twelve steps, 0 to 11, so 7/11 is the normalised value of step 7.
    rowParameter (*first.instance, Param::key)->setValueNotifyingHost (7.0f / 11.0f);
    rowParameter (*first.instance, Param::cpThr)->setValueNotifyingHost (0.25f);
    rowParameter (*first.instance, Param::dlPing)->setValueNotifyingHost (0.0f);
    // An LV2 instance receives the three new values only when a block runs, so without this one
    // the saved state could still hold the old ones.
    processSilence (*first.instance, 512);
    juce::MemoryBlock state;
    first.instance->getStateInformation (state);
    ASSERT_GT (state.getSize(), 9u);

    auto second = load (GetParam());
    ASSERT_NE (second.instance, nullptr);
    prepare (*second.instance, 44100.0, 512);
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    // The block after the restore gives the plug-in the chance to pass its restored values back to
    // the hosted parameters read below.
    processSilence (*second.instance, 512);
    // Compares all rows, not just the three that were changed, so a restore that disturbs a
    // parameter left at its default fails too.
    for (int row = 0; row < numParams; ++row)
    {
        SCOPED_TRACE (paramTable[(size_t) row].id);
        EXPECT_NEAR (rowParameter (*second.instance, row)->getValue(), rowParameter (*first.instance, row)->getValue(), 1.0e-6f);
    }
}

// A host may set a stepped parameter between two steps (an LV2 host sends plain
// values, a VST3 host any normalised one). The plug-in plays the nearest step, and its
// saved state restores that step into a fresh instance.
TEST_P (HostedFormat, ASteppedValueSetBetweenStepsIsRestoredOnItsStep)
{
    const struct
    {
        int row;
        float between, step; // normalised
    } cases[] {
        { Param::dblVoices, 0.2045f, 1.0f / 3.0f }, // 1.61 voices plays as 2
        { Param::key, 0.4f, 4.0f / 11.0f },         // 4.4 is key 4
        { Param::cpOn, 0.7f, 1.0f },
    };

    auto first = load (GetParam());
    ASSERT_NE (first.instance, nullptr);
    prepare (*first.instance, 44100.0, 512);
    for (const auto& c : cases)
        rowParameter (*first.instance, c.row)->setValueNotifyingHost (c.between);
    processSilence (*first.instance, 512);
    juce::MemoryBlock state;
    first.instance->getStateInformation (state);

    auto second = load (GetParam());
    ASSERT_NE (second.instance, nullptr);
    prepare (*second.instance, 44100.0, 512);
    second.instance->setStateInformation (state.getData(), (int) state.getSize());
    processSilence (*second.instance, 512);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (paramTable[(size_t) c.row].id);
        EXPECT_NEAR (rowParameter (*second.instance, c.row)->getValue(), c.step, 1.0e-6f);
    }
}

#if ZG_HOSTS_LV2
INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedFormat, testing::Values ("VST3", "LV2"));
#else
INSTANTIATE_TEST_SUITE_P (BuiltBundles, HostedFormat, testing::Values ("VST3"));
#endif

TEST (HostedVst3, ReportsTheLatencyOfEachSampleRate)
{
    auto p = load ("VST3");
    ASSERT_NE (p.instance, nullptr);
    // One instance goes through all the rates in turn, so a latency left over from the previous
    // rate would show up as a mismatch.
    for (const auto& [rate, latency] : reportedlatency::table)
    {
        SCOPED_TRACE (rate);
        p.instance->releaseResources();
        prepare (*p.instance, rate, 512);
        EXPECT_EQ (p.instance->getLatencySamples(), latency);
    }
}

TEST (HostedVst3, BypassedByTheHostKeepsTheReportedLatency)
{
    auto p = load ("VST3");
    ASSERT_NE (p.instance, nullptr);
    prepare (*p.instance, 44100.0, 256);
    auto* bypass = p.instance->getBypassParameter();
    ASSERT_NE (bypass, nullptr);
    bypass->setValueNotifyingHost (1.0f);
    float peak = 0.0f;
    EXPECT_EQ (hosting::impulseArrival (*p.instance, 256, 4096, 100, peak), 100 + reportedlatency::at (44100.0));
    EXPECT_FLOAT_EQ (peak, 1.0f);
}

// Steinberg's validator asks every program list for its programs' names and fails an
// empty one; Debian ships no validator, so this asks the same questions.
TEST (HostedVst3, EveryProgramInItsProgramListHasAName)
{
    auto p = load ("VST3");
    ASSERT_NE (p.instance, nullptr);
    struct ComponentOf : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    p.instance->getExtensions (visitor);
    auto* component = visitor.component;
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&units)),
               Steinberg::kResultOk);

    const auto text = [] (const Steinberg::Vst::String128 name) {
        using Char = juce::CharPointer_UTF16::CharType;
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const Char*> (name)));
    };

    ASSERT_EQ (units->getProgramListCount(), 1);
    Steinberg::Vst::ProgramListInfo list {};
    ASSERT_EQ (units->getProgramListInfo (0, list), Steinberg::kResultOk);
    EXPECT_EQ (list.programCount, 1);
    for (int program = 0; program < list.programCount; ++program)
    {
        Steinberg::Vst::String128 name {};
        ASSERT_EQ (units->getProgramName (list.id, program, name), Steinberg::kResultOk);
        EXPECT_EQ (text (name), "Current settings");
    }
    units->release();
}

#if ZG_HOSTS_LV2
TEST (LilvTools, ListTheBundleWithoutComplaint)
{
    int exitCode = 0;
    const auto listing = runTool ({ "lv2ls" }, exitCode);
    EXPECT_EQ (exitCode, 0);
    EXPECT_TRUE (listing.contains (ZG_LV2_URI)) << listing;
    EXPECT_FALSE (listing.containsIgnoreCase ("error")) << listing;
    EXPECT_FALSE (listing.containsIgnoreCase ("warning")) << listing;

    const auto info = runTool ({ "lv2info", ZG_LV2_URI }, exitCode);
    EXPECT_EQ (exitCode, 0);
    EXPECT_TRUE (info.contains ("Name:              Zelvo Grusk 2 Pro")) << info;
    EXPECT_TRUE (info.contains ("Author:            quenderhalrk")) << info;
    EXPECT_TRUE (info.contains ("Has latency:       yes")) << info;
    EXPECT_FALSE (info.containsIgnoreCase ("error")) << info;
}

TEST (LilvTools, BundleCarriesItsVersionNamedPresetsAndNoEmptyLinks)
{
    int exitCode = 0;
    const auto info = runTool ({ "lv2info", ZG_LV2_URI }, exitCode);
    EXPECT_EQ (exitCode, 0);
    // lilv lists the six factory presets by name (in no particular order), and nothing else.
    juce::StringArray presetNames;
    for (const auto& line : juce::StringArray::fromLines (
             info.fromFirstOccurrenceOf ("Presets:", false, false).fromFirstOccurrenceOf ("\n", false, false)))
    {
        if (line.trim().isEmpty())
            break;
        presetNames.add (line.trim());
    }
    presetNames.sort (false);
    juce::StringArray factoryNames;
    for (const auto& preset : getFactoryPresets())
        factoryNames.add (preset.name);
    factoryNames.sort (false);
    EXPECT_EQ (presetNames, factoryNames) << info;

    const auto bundle = juce::File (ZG_LV2_BUNDLE);
    const auto dsp = bundle.getChildFile ("dsp.ttl").loadFileAsString();
    const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
    // Version 2.0.0: LV2 has no major number and reads minor 0 as a development build.
    EXPECT_TRUE (dsp.contains ("\tlv2:minorVersion 2 ;\n\tlv2:microVersion 0 ;\n"));
    EXPECT_TRUE (dsp.contains ("doap:revision \"2.0.0\""));
    for (const auto& ttl : { dsp, manifest })
    {
        EXPECT_FALSE (ttl.contains ("<>")) << "an empty IRI resolves to the bundle itself";
        EXPECT_FALSE (ttl.contains ("rdfs:label \"\""));
    }
}

// Parameters travel in plain units, so the labels of a choice must sit on its indices:
// a host offering "Stack 3" must send 2, not 0.5.
TEST (LilvTools, ChoiceScalePointsCarryThePlainIndex)
{
    const auto dsp = juce::File (ZG_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    for (const auto& row : paramTable)
    {
        if (row.kind != ParamKind::Choice)
            continue;
        SCOPED_TRACE (row.id);
        // The newline after the id keeps an id from matching a longer one that starts the same
        // way. The block ends at the first blank line; if the id is not found it is empty and the
        // size check below fails.
        const auto block = dsp.fromFirstOccurrenceOf ("plug:" + juce::String (row.id) + "\n", false, false)
                               .upToFirstOccurrenceOf ("\n\n", false, false);
        juce::Array<int> values;
        for (const auto& line : juce::StringArray::fromLines (block))
            if (line.trim().startsWith ("rdf:value "))
                values.add (line.trim().fromFirstOccurrenceOf (" ", false, false).getIntValue());
        // Indices start at 0, so a choice whose maxValue is 3 needs four points: 0, 1, 2 and 3.
        ASSERT_EQ (values.size(), (int) row.maxValue + 1);
        for (int i = 0; i < values.size(); ++i)
            EXPECT_EQ (values[i], i);
    }
}

// lv2_validate (lv2-dev, with sord_validate from sordi) checks the bundle against the
// LV2 vocabularies it uses. It takes its arguments unquoted, so it runs inside the bundle: a
// path with spaces would leave it nothing to read and "0 errors".
TEST (LilvTools, Lv2ValidateFindsNoErrorInTheBundle)
{
    if (! juce::File ("/usr/bin/lv2_validate").existsAsFile() || ! juce::File ("/usr/bin/sord_validate").existsAsFile())
        GTEST_SKIP() << "lv2_validate or sord_validate is missing (scripts/setup.sh host installs lv2-dev and sordi)";
    int exitCode = 0;
    const auto report = runTool ({ "sh", "-c", "cd \"$1\" && lv2_validate manifest.ttl dsp.ttl ui.ttl", "sh", ZG_LV2_BUNDLE },
                                 exitCode);
    EXPECT_TRUE (report.contains ("Found 0 errors")) << report;
    EXPECT_FALSE (report.contains ("error:")) << report;
    EXPECT_EQ (exitCode, 0);
}

// What hosts read of a parameter: a float range as decimals (lv2lint fails an integer
// under rdfs:range atom:Float), the unit Ardour shows, a comment, and no port
// properties, which belong to ports.
TEST (LilvTools, EveryParameterCarriesDecimalLimitsItsUnitAndAComment)
{
    const auto dsp = juce::File (ZG_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    const std::map<juce::String, juce::String> units { { "dB", "units:db" }, { "ms", "units:ms" }, { "Hz", "units:hz" }, { "%", "units:pc" }, { "c", "units:cent" }, { "st", "units:semitone12TET" } };
    for (const auto& row : paramTable)
    {
        SCOPED_TRACE (row.id);
        const auto block = dsp.fromFirstOccurrenceOf ("plug:" + juce::String (row.id) + "\n", false, false)
                               .upToFirstOccurrenceOf ("\n\n", false, false);
        ASSERT_TRUE (block.contains ("a lv2:Parameter"));
        for (const char* key : { "lv2:default ", "lv2:minimum ", "lv2:maximum " })
        {
            const auto number = block.fromFirstOccurrenceOf (key, false, false).upToFirstOccurrenceOf (" ", false, false);
            EXPECT_TRUE (number.containsChar ('.')) << key << number;
        }
        EXPECT_EQ (block.fromFirstOccurrenceOf ("lv2:minimum ", false, false).getFloatValue(), row.minValue);
        EXPECT_EQ (block.fromFirstOccurrenceOf ("lv2:maximum ", false, false).getFloatValue(), row.maxValue);
        const auto unit = units.find (row.unit);
        EXPECT_EQ (block.contains ("units:unit "), unit != units.end());
        if (unit != units.end())
        {
            EXPECT_TRUE (block.contains ("units:unit " + unit->second + " ;"));
        }
        EXPECT_TRUE (block.contains ("rdfs:comment \"" + juce::String (row.name) + " ("));
        EXPECT_FALSE (block.contains ("lv2:portProperty"));
    }
}

// Only the formats' entry points are exported: no other plug-in's copy of the framework
// (or of ours) can bind to a symbol of this one, nor it to theirs.
TEST (BuiltBinaries, ThePlugInsExportOnlyTheirEntryPoints)
{
    const std::pair<juce::String, juce::StringArray> binaries[] {
        { juce::String (ZG_LV2_BUNDLE) + "/libZelvo Grusk 2 Pro.so", { "lv2_descriptor", "lv2ui_descriptor" } },
        { juce::String (ZG_VST3_BUNDLE) + "/Contents/x86_64-linux/Zelvo Grusk 2 Pro.so",
          { "GetPluginFactory", "ModuleEntry", "ModuleExit" } },
    };
    for (const auto& [binary, entryPoints] : binaries)
    {
        SCOPED_TRACE (binary);
        int exitCode = 0;
        const auto listing = runTool ({ "nm", "-D", "--defined-only", binary }, exitCode);
        ASSERT_EQ (exitCode, 0) << listing;
        juce::StringArray exported;
        for (const auto& line : juce::StringArray::fromLines (listing))
            if (line.trim().isNotEmpty())
                exported.add (line.fromLastOccurrenceOf (" ", false, false));
        exported.sort (false);
        auto expected = entryPoints;
        expected.sort (false);
        EXPECT_EQ (exported, expected) << listing;
    }
}

TEST (LilvTools, BundleDeclaresEveryParameterInTableOrder)
{
    const auto ttl = juce::File (ZG_LV2_BUNDLE).getChildFile ("dsp.ttl").loadFileAsString();
    juce::StringArray declared;
    for (int from = 0;;)
    {
        const int at = ttl.indexOf (from, "\ta lv2:Parameter");
        if (at < 0)
            break;
        const auto head = ttl.substring (0, at).trimEnd();
        declared.add (head.fromLastOccurrenceOf ("plug:", false, false));
        from = at + 1;
    }
    ASSERT_EQ (declared.size(), numParams);
    for (int row = 0; row < numParams; ++row)
        EXPECT_EQ (declared[row], juce::String (paramTable[(size_t) row].id));
}

#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    if (testing::GTEST_FLAG (list_tests))
        return RUN_ALL_TESTS();

#if ZG_HOSTS_LV2
    makeLv2Home();
#endif
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        result = RUN_ALL_TESTS();
    }
#if ZG_HOSTS_LV2
    lv2Home.deleteRecursively (false);
#endif
    return result;
}
