// The LV2 as a bare host drives it: the shared object loaded with dlopen, its ports
// connected to our own buffers, patch:Set messages written into the control port and
// read back from the notify port. This is the traffic a DAW's generic controls live on.

#include "ParamTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    // Serves as the announced maximum block length, the size of the audio buffers and the length
    // of each run, so the three cannot drift apart.
    constexpr int blockSize = 512;
    constexpr double sampleRate = 44100.0;
    // Written out here as a plain number, so it has to be changed by hand if the plug-in's latency
    // at this rate changes.
    constexpr int reportedLatency = 1908; // at 44.1 kHz

    // Port indices as the bundle declares them: audio in 0-1, audio out 2-3, then the
    // control and notify sequences, latency, free-wheeling and enabled.
    enum Port : uint32_t
    {
        // The enumerators are passed to connect_port as port numbers, so their order must follow
        // the bundle's declaration.
        inLeft,
        inRight,
        outLeft,
        outRight,
        control,
        notify,
        latency,
        freeWheeling,
        enabled
    };

    // The host's side of LV2's URID feature: gives each URI a number and returns the same number
    // whenever that URI is asked for again. The plug-in and the test must share one map, or their
    // message types and keys would not compare equal.
    class UridMap
    {
    public:
        LV2_URID map (const char* uri)
        {
            const auto found = ids.find (uri);
            if (found != ids.end())
                return found->second;
            // The new entry is added before the size is read, so the ids run 1, 2, 3 and so on;
            // LV2 reserves 0 for "no id".
            uris.push_back (uri);
            return ids[uri] = (LV2_URID) uris.size();
        }

        // A lambda without captures converts to the C function pointer LV2 wants, and the handle
        // brings the object back. Since that handle is `this`, a copied or moved map would still
        // refer to the old object.
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };

    private:
        std::map<std::string, LV2_URID> ids;
        std::vector<std::string> uris;
    };

    // Parameter ids become URIs by appending them to the plug-in's own, as in the plug-in URI
    // followed by ":cpThr".
    std::string parameterUri (const char* id)
    {
        return std::string (ZG_LV2_URI) + ":" + id;
    }

    // One running instance of the plug-in together with the host-side memory its ports point to.
    // The plug-in keeps addresses of members, so an object must stay where it was constructed.
    // Check loaded() first: run, saveState and restoreState use the descriptor and handle without
    // testing them.
    class RawLv2
    {
    public:
        RawLv2()
        {
            // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run. Any
            // failure in the constructor returns early and leaves the handle null.
            library =
                dlopen ((std::string (ZG_LV2_BUNDLE) + "/libZelvo Grusk 2 Pro.so").c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;
            auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
            // lv2_descriptor is asked for index 0, 1, 2 and so on until it returns null. A library
            // without that entry point skips the loop and leaves the descriptor null.
            for (uint32_t i = 0; entry != nullptr && entry (i) != nullptr; ++i)
                if (std::string (entry (i)->URI) == ZG_LV2_URI)
                    descriptor = entry (i);
            if (descriptor == nullptr)
                return;

            // The option below stores the address of this value, so it is a member and not a
            // local. The zeroed second entry marks the end of the options.
            maxBlock = blockSize;
            options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                          urids.map (LV2_ATOM__Int), &maxBlock },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
            features[0] = { LV2_URID__map, &urids.feature };
            features[1] = { LV2_OPTIONS__options, options.data() };
            features[2] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            // LV2 feature lists end with a null pointer. The features themselves are members, so
            // what the list points to outlives this constructor.
            const LV2_Feature* list[] { &features[0], &features[1], &features[2], nullptr };

            handle = descriptor->instantiate (descriptor, sampleRate, ZG_LV2_BUNDLE, list);
            if (handle == nullptr)
                return;

            // The buffers get their final size before their addresses are handed over. Resizing
            // one later could move it and leave the plug-in writing to freed memory.
            for (auto& channel : audio)
                channel.assign (blockSize, 0.0f);
            descriptor->connect_port (handle, inLeft, audio[0].data());
            descriptor->connect_port (handle, inRight, audio[1].data());
            descriptor->connect_port (handle, outLeft, audio[2].data());
            descriptor->connect_port (handle, outRight, audio[3].data());
            descriptor->connect_port (handle, control, controlBuffer.data());
            descriptor->connect_port (handle, notify, notifyBuffer.data());
            descriptor->connect_port (handle, latency, &latencyValue);
            descriptor->connect_port (handle, freeWheeling, &freeWheelingValue);
            descriptor->connect_port (handle, enabled, &enabledValue);
            // activate is optional in LV2, so a descriptor may leave it null; the same holds for
            // deactivate in the destructor.
            if (descriptor->activate != nullptr)
                descriptor->activate (handle);

            // The forge takes its atom types from the same map as the plug-in, so the messages
            // written by run carry numbers the plug-in recognises.
            lv2_atom_forge_init (&forge, &urids.feature);
        }

        ~RawLv2()
        {
            if (handle != nullptr)
            {
                // The reverse of the constructor: deactivate first, then cleanup, after which the
                // handle is no longer valid.
                if (descriptor->deactivate != nullptr)
                    descriptor->deactivate (handle);
                descriptor->cleanup (handle);
            }
            // The library stays loaded: JUCE keeps a message thread alive inside it.
        }

        bool loaded() const { return handle != nullptr; }

        // One block. `sets` go into the control port as patch:Set messages at frame 0;
        // the returned map holds every patch:Set the plug-in wrote to its notify port.
        std::map<std::string, float> run (const std::map<std::string, float>& sets = {})
        {
            // Starts again at the beginning of the control buffer, so messages from the previous
            // block are not sent twice. With no `sets` the plug-in still gets a valid, empty
            // sequence.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlBuffer.data()),
                                       controlBuffer.size() * sizeof (uint64_t));
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            for (const auto& [id, value] : sets)
            {
                LV2_Atom_Forge_Frame object;
                // An event is a time stamp followed by its atom. Here that atom is an object with
                // two properties: which parameter is meant, given as a URID, and its plain value
                // as a float.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (parameterUri (id.c_str()).c_str()));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
                // The forge adds whatever is written to the size of all frames still open, so the
                // object has to be closed before the next event starts.
                lv2_atom_forge_pop (&forge, &object);
            }
            lv2_atom_forge_pop (&forge, &sequence);

            // The host tells the plug-in how much room the notify port has.
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notifyBuffer.data());
            // Set again before each run because the plug-in overwrites this header with the
            // sequence it writes. The size leaves out the atom header itself: 4096 * 8 - 8 = 32760
            // bytes.
            out->atom.type = urids.map (LV2_ATOM__Chunk);
            out->atom.size = (uint32_t) (notifyBuffer.size() * sizeof (uint64_t) - sizeof (LV2_Atom));

            descriptor->run (handle, blockSize);

            std::map<std::string, float> reported;
            const auto set = urids.map (LV2_PATCH__Set);
            const auto property = urids.map (LV2_PATCH__property);
            const auto value = urids.map (LV2_PATCH__value);
            const auto floatType = urids.map (LV2_ATOM__Float);
            // Walks the events by the size the plug-in wrote into the header. Events that are not
            // patch:Set objects with a float value are skipped, not reported as failures.
            LV2_ATOM_SEQUENCE_FOREACH (out, event)
            {
                if (event->body.type != urids.map (LV2_ATOM__Object))
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                if (object->body.otype != set)
                    continue;
                const LV2_Atom* key = nullptr;
                const LV2_Atom* number = nullptr;
                // The list of keys ends with 0. A property missing from the object leaves its
                // pointer null, which the next line checks.
                lv2_atom_object_get (object, property, &key, value, &number, 0);
                if (key == nullptr || number == nullptr || number->type != floatType)
                    continue;
                const auto keyId = reinterpret_cast<const LV2_Atom_URID*> (key)->body;
                // The map has no way back from number to URI, so each table row's URI is mapped
                // and compared. Properties outside the table are dropped, and a parameter reported
                // twice in one block keeps its last value.
                for (int row = 0; row < numParams; ++row)
                    if (urids.map (parameterUri (paramTable[(size_t) row].id).c_str()) == keyId)
                        reported[paramTable[(size_t) row].id] = reinterpret_cast<const LV2_Atom_Float*> (number)->body;
            }
            return reported;
        }

        // The plug-in's state as the host stores it (JUCE keeps it as one base64 string).
        std::string saveState()
        {
            std::string saved;
            const auto* state = stateInterface();
            if (state == nullptr)
                return saved;
            // Called by the plug-in while save runs. Key and type are ignored and assign replaces
            // the whole string, so this holds a single stored property; a second one would
            // overwrite the first.
            auto store = [] (LV2_State_Handle target, uint32_t, const void* data, size_t size, uint32_t, uint32_t) {
                static_cast<std::string*> (target)->assign (static_cast<const char*> (data), size);
                return LV2_STATE_SUCCESS;
            };
            state->save (handle, store, &saved, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, nullptr);
            return saved;
        }

        void restoreState (const std::string& saved)
        {
            const auto* state = stateInterface();
            if (state == nullptr)
                return;
            // Kept in a member because the plug-in receives a bare pointer to these bytes. The
            // members must be set before restore is called, as the callback reads them through
            // `this`.
            retrieved = saved;
            stringType = urids.map (LV2_ATOM__String);
            stateKey = urids.map ((std::string (ZG_LV2_URI) + ":StateString").c_str());
            auto retrieve = [] (LV2_State_Handle source, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags) -> const void* {
                auto* self = static_cast<RawLv2*> (source);
                // Null tells the plug-in that the host has no value stored under the key it asked
                // for.
                if (key != self->stateKey)
                    return nullptr;
                *size = self->retrieved.size();
                *type = self->stringType;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return self->retrieved.data();
            };
            state->restore (handle, retrieve, this, 0, nullptr);
        }

        // Channels 0 and 1 are the inputs, 2 and 3 the outputs. Tests write the inputs before run
        // and read the outputs after it.
        std::vector<float> audio[4];
        // This and the next two are connected as ports: the plug-in writes the latency during run,
        // and a change to the other two takes effect when the next run reads them.
        float latencyValue = 0.0f;
        float freeWheelingValue = 0.0f;
        float enabledValue = 1.0f;

    private:
        const LV2_State_Interface* stateInterface() const
        {
            // An LV2 need not offer extensions, so a missing function counts as having no state
            // interface: saveState then returns an empty string and restoreState does nothing.
            if (descriptor->extension_data == nullptr)
                return nullptr;
            return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
        }

        void* library = nullptr;
        const LV2_Descriptor* descriptor = nullptr;
        LV2_Handle handle = nullptr;
        UridMap urids;
        int32_t maxBlock = 0;
        std::vector<LV2_Options_Option> options;
        LV2_Feature features[3] {};
        // Room for all 99 patch:Set messages at once, 8-byte aligned as atoms must be.
        std::vector<uint64_t> controlBuffer = std::vector<uint64_t> (4096);
        // The first run, and the one after a restore, report all parameters in a single block, so
        // this needs as much room as the control buffer.
        std::vector<uint64_t> notifyBuffer = std::vector<uint64_t> (4096);
        LV2_Atom_Forge forge {};
        std::string retrieved;
        LV2_URID stringType = 0, stateKey = 0;
    };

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
