// The LV2 as a bare host drives it: the shared object loaded with dlopen, its ports
// connected to our own buffers, patch:Set messages written into the control port and
// read back from the notify port. This is the traffic a DAW's generic controls live on.

#include "RawLv2.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    using namespace rawlv2;
    // Written out here as a plain number, so it has to be changed by hand if the plug-in's latency
    // at this rate changes.
    constexpr int reportedLatency = 1908; // at 44.1 kHz

    // The plain value of `id` in a state string saved by the plug-in.
    float savedValue (const std::string& state, const char* id)
    {
        juce::MemoryBlock blob;
        // This is JUCE's own base64 form, which begins with the size of the data, so a standard
        // decoder cannot take its place.
        blob.fromBase64Encoding (state);
        const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
        if (xml != nullptr)
            for (auto* param : xml->getChildWithTagNameIterator ("PARAM"))
                if (param->getStringAttribute ("id") == id)
                    return (float) param->getDoubleAttribute ("value");
        ADD_FAILURE() << "no " << id << " in the saved state";
        // NaN compares unequal to any number, so the caller's check fails as well and cannot pass
        // on a made-up value.
        return std::nanf ("");
    }

    // `changed` holds the plain values expected to differ from the defaults; the other parameters
    // must report the table's default. With cpThr at -33 in it, cpThr is compared with -33 and an
    // absent id with its defaultValue.
    void expectEveryParameterReported (const std::map<std::string, float>& reported,
                                       const std::map<std::string, float>& changed)
    {
        // run only records ids from the table, so a full count means that none is missing.
        EXPECT_EQ (reported.size(), (size_t) numParams);
        for (int row = 0; row < numParams; ++row)
        {
            const auto& entry = paramTable[(size_t) row];
            SCOPED_TRACE (entry.id);
            const auto found = reported.find (entry.id);
            ASSERT_NE (found, reported.end());
            const auto wanted = changed.count (entry.id) != 0 ? changed.at (entry.id) : entry.defaultValue;
            EXPECT_NEAR (found->second, wanted, 1.0e-4f);
        }
    }
} // namespace

TEST (Lv2Ports, TheFirstRunReportsEveryParameterValueOnTheNotifyPort)
{
    RawLv2 plugin;
    ASSERT_TRUE (plugin.loaded());
    // Nothing has been set yet, so the first report must consist of the table's defaults alone.
    expectEveryParameterReported (plugin.run(), {});
    EXPECT_TRUE (plugin.run().empty()) << "values are reported once, not every block";
}

TEST (Lv2Ports, AfterAStateRestoreTheNextRunReportsEveryParameterValue)
{
    const std::map<std::string, float> changed { { "outGain", -6.0f }, { "cpThr", -33.0f }, { "dblMode", 3.0f } };
    std::string saved;
    {
        // The scope ends the source instance before the second one is made, so only the saved
        // string links the two.
        RawLv2 source;
        ASSERT_TRUE (source.loaded());
        // Gets the initial report out of the way before the changes are sent.
        source.run();
        source.run (changed);
        saved = source.saveState();
    }

    // A host whose controls still show something else (another session, its own
    // zeros) gets every value, also those the restore left as they were.
    RawLv2 plugin;
    ASSERT_TRUE (plugin.loaded());
    // This run uses up the report that a new instance makes anyway, so the one checked below can
    // only come from the restore.
    plugin.run();
    plugin.restoreState (saved);
    expectEveryParameterReported (plugin.run(), changed);
}

TEST (Lv2Ports, AValueSetByTheHostIsInTheStateSavedRightAfterThatBlock)
{
    RawLv2 plugin;
    ASSERT_TRUE (plugin.loaded());
    plugin.run();
    // The state is saved straight after this block, with no further run and no wait in between.
    plugin.run ({ { "cpThr", -41.5f } });
    EXPECT_FLOAT_EQ (savedValue (plugin.saveState(), "cpThr"), -41.5f);
}

// The host's own changes and restores are not edits to report back as a changed state
// (a host would then mark every session modified right after it opened).
TEST (Lv2Ports, NeitherTheHostsChangesNorItsRestoresAreReportedAsAChangedState)
{
    RawLv2 plugin;
    ASSERT_TRUE (plugin.loaded());
    plugin.run();
    EXPECT_FALSE (plugin.stateChangeReported);
    plugin.run ({ { "cpThr", -20.0f }, { "mix", 50.0f } });
    EXPECT_FALSE (plugin.stateChangeReported);
    const auto saved = plugin.saveState();
    plugin.restoreState (saved);
    for (int block = 0; block < 3; ++block)
    {
        plugin.run();
        EXPECT_FALSE (plugin.stateChangeReported) << block;
    }
}

TEST (Lv2Ports, TheEnabledPortSwitchedOffPassesTheInputDelayedByTheReportedLatency)
{
    // The enabled case is the cross-check: it shows that the plug-in does alter these clicks, so
    // an exact match in the disabled case means something.
    for (const bool enabledPort : { false, true })
    {
        SCOPED_TRACE (enabledPort ? "enabled" : "disabled");
        RawLv2 plugin;
        ASSERT_TRUE (plugin.loaded());
        plugin.enabledValue = enabledPort ? 1.0f : 0.0f;

        // A click train through eight blocks, compared with itself delayed.
        std::vector<float> input, output;
        for (int block = 0; block < 8; ++block)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const int n = block * blockSize + i;
                // Puts clicks at 100, 800, 1500 and so on up to 3600 within the 4096 samples.
                // Delayed by 1908, the first three come out at 2008, 2708 and 3408, inside the
                // range compared below.
                const float x = n % 700 == 100 ? 0.5f : 0.0f;
                plugin.audio[0][(size_t) i] = x;
                // The right channel gets the opposite sign, but only the left one is recorded and
                // compared.
                plugin.audio[1][(size_t) i] = -x;
                input.push_back (x);
            }
            plugin.run();
            output.insert (output.end(), plugin.audio[2].begin(), plugin.audio[2].end());
        }
        EXPECT_EQ ((int) plugin.latencyValue, reportedLatency);

        float largestDifference = 0.0f;
        // Starts at the latency because the samples before it have no input to be compared with.
        // That leaves 4096 - 1908 = 2188 samples.
        for (size_t n = reportedLatency; n < output.size(); ++n)
            largestDifference = std::max (largestDifference, std::abs (output[n] - input[n - reportedLatency]));
        // Switched off, the plug-in must return the delayed input exactly, with no tolerance for
        // rounding.
        if (enabledPort)
            EXPECT_GT (largestDifference, 1.0e-3f) << "the enabled plug-in should process the clicks";
        else
            EXPECT_EQ (largestDifference, 0.0f);
    }
}
