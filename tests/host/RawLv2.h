/*
 * Wraps one LV2 plug-in in an object that owns its port buffers and reduces a block of processing
 * to one call, taking parameter values and returning those the plug-in reported. The constructor
 * does the whole start-up; if a step fails the handle stays null, so loaded() has to be checked
 * before anything else is called. Callers fill audio[0] and audio[1] before run() and read
 * audio[2] and audio[3] after it. Harness and plug-in share one URID map, so both know a URI by
 * the same number and messages can be compared by number.
 */
#pragma once

// An LV2 driven as a bare host drives it: the shared object loaded with dlopen, its
// ports connected to our own buffers, patch:Set messages written into the control
// port and read back from the notify port. Shared by the host tests.

#include "ParamTable.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace rawlv2
{
    // Serves as the length of each run, the size of the audio buffers and the maximum announced to
    // the plug-in, so the three cannot disagree.
    constexpr int blockSize = 512;
    constexpr double sampleRate = 44100.0;

    // Port indices as the bundle declares them: audio in 0-1, audio out 2-3, then the
    // control and notify sequences, latency, free-wheeling and enabled.
    enum Port : uint32_t
    {
        // The values count up from 0 in declaration order, giving control 4, notify 5, latency 6
        // and enabled 8. Inserting or reordering an entry would connect buffers to the wrong
        // ports.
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

    class UridMap
    {
    public:
        // The URI is appended before the size is read, so numbers start at 1 and 0 stays free for
        // LV2's "no URID". The first URI gets 1, the second 2, and asking for the first again
        // returns 1.
        LV2_URID map (const char* uri)
        {
            const auto found = ids.find (uri);
            if (found != ids.end())
                return found->second;
            uris.push_back (uri);
            return ids[uri] = (LV2_URID) uris.size();
        }

        // The C callback cannot capture, so the object travels as the handle. That ties the
        // feature to this address: the map must not be copied or moved once a plug-in has it.
        LV2_URID_Map feature { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<UridMap*> (self)->map (uri); } };

    private:
        std::map<std::string, LV2_URID> ids;
        std::vector<std::string> uris;
    };

    inline std::string parameterUri (const char* id)
    {
        return std::string (ZG_LV2_URI) + ":" + id;
    }

    // The plug-in keeps pointers to members of this object, so it must stay where it was
    // constructed and its connected buffers must not be resized.
    class RawLv2
    {
    public:
        // The built bundle's plug-in, or the one `uri` names in the shared object `library`.
        explicit RawLv2 (const std::string& libraryPath = std::string (ZG_LV2_BUNDLE) + "/libZelvo Grusk 2 Pro.so",
                         const std::string& uri = ZG_LV2_URI)
        {
            // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a later
            // run.
            library = dlopen (libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (library == nullptr)
                return;
            auto entry = reinterpret_cast<LV2_Descriptor_Function> (dlsym (library, "lv2_descriptor"));
            // The list of descriptors ends at the first null. A library without the entry symbol,
            // or without the wanted URI, leaves the descriptor null.
            for (uint32_t i = 0; entry != nullptr && entry (i) != nullptr; ++i)
                if (std::string (entry (i)->URI) == uri)
                    descriptor = entry (i);
            if (descriptor == nullptr)
                return;

            // The option stores a pointer to this value, not the number itself, so it is a member
            // that outlives the constructor. The zeroed second entry ends the array.
            maxBlock = blockSize;
            options = { { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                          urids.map (LV2_ATOM__Int), &maxBlock },
                        { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
            features[0] = { LV2_URID__map, &urids.feature };
            features[1] = { LV2_OPTIONS__options, options.data() };
            features[2] = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
            const LV2_Feature* list[] { &features[0], &features[1], &features[2], nullptr };

            handle = descriptor->instantiate (descriptor, sampleRate, ZG_LV2_BUNDLE, list);
            if (handle == nullptr)
                return;

            // Sizing comes before connecting because a later reallocation would leave the ports
            // pointing at freed memory.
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
            if (descriptor->activate != nullptr)
                descriptor->activate (handle);

            // The forge looks up its atom types in the same map the plug-in was given, so the
            // types it writes carry numbers the plug-in recognises.
            lv2_atom_forge_init (&forge, &urids.feature);
        }

        ~RawLv2()
        {
            if (handle != nullptr)
            {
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
            // Starts again at the front of the buffer, so the previous block's messages are
            // overwritten and not sent twice.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (controlBuffer.data()),
                                       controlBuffer.size() * sizeof (uint64_t));
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            for (const auto& [id, value] : sets)
            {
                LV2_Atom_Forge_Frame object;
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, urids.map (parameterUri (id.c_str()).c_str()));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &object);
            }
            lv2_atom_forge_pop (&forge, &sequence);

            // The host tells the plug-in how much room the notify port has.
            auto* out = reinterpret_cast<LV2_Atom_Sequence*> (notifyBuffer.data());
            // The capacity excludes the atom header: 4096 * 8 - 8 = 32760 bytes. It is set again
            // for each block because the plug-in replaces this header with that of the sequence it
            // writes.
            out->atom.type = urids.map (LV2_ATOM__Chunk);
            out->atom.size = (uint32_t) (notifyBuffer.size() * sizeof (uint64_t) - sizeof (LV2_Atom));

            // The callback brackets the plug-in's run alone, keeping the harness's own allocations
            // for messages and maps out of what it measures.
            if (aroundRun)
                aroundRun (true);
            descriptor->run (handle, blockSize);
            if (aroundRun)
                aroundRun (false);

            std::map<std::string, float> reported;
            stateChangeReported = false;
            const auto set = urids.map (LV2_PATCH__Set);
            const auto stateChanged = urids.map (LV2_STATE__StateChanged);
            const auto property = urids.map (LV2_PATCH__property);
            const auto value = urids.map (LV2_PATCH__value);
            const auto floatType = urids.map (LV2_ATOM__Float);
            LV2_ATOM_SEQUENCE_FOREACH (out, event)
            {
                if (event->body.type != urids.map (LV2_ATOM__Object))
                    continue;
                const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
                // Checked before the patch:Set filter, which would skip this message, and
                // accumulated so that later events in the block cannot clear it.
                stateChangeReported = stateChangeReported || object->body.otype == stateChanged;
                if (object->body.otype != set)
                    continue;
                const LV2_Atom* key = nullptr;
                const LV2_Atom* number = nullptr;
                // A key that the object lacks leaves its pointer null; the closing 0 ends the
                // argument list.
                lv2_atom_object_get (object, property, &key, value, &number, 0);
                if (key == nullptr || number == nullptr || number->type != floatType)
                    continue;
                const auto keyId = reinterpret_cast<const LV2_Atom_URID*> (key)->body;
                // Turns the number back into a table id by mapping each parameter's URI.
                // Properties outside the table are dropped, and if one is reported twice in a
                // block the later value wins.
                for (int row = 0; row < numParams; ++row)
                    if (urids.map (parameterUri (paramTable[(size_t) row].id).c_str()) == keyId)
                        reported[paramTable[(size_t) row].id] = reinterpret_cast<const LV2_Atom_Float*> (number)->body;
            }
            return reported;
        }

        // The plug-in's state as the host stores it (JUCE keeps it as one base64 string).
        std::string saveState()
        {
            // Stays empty when the plug-in offers no state interface.
            std::string saved;
            const auto* state = stateInterface();
            if (state == nullptr)
                return saved;
            // The bytes are copied with the exact size the plug-in gave, and restoreState() hands
            // back that same count.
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
            // The callback returns a pointer into this copy, so it is a member and not a
            // temporary.
            retrieved = saved;
            stringType = urids.map (LV2_ATOM__String);
            stateKey = urids.map ((std::string (ZG_LV2_URI) + ":StateString").c_str());
            auto retrieve = [] (LV2_State_Handle source, uint32_t key, size_t* size, uint32_t* type,
                                uint32_t* flags) -> const void* {
                auto* self = static_cast<RawLv2*> (source);
                // Null tells the plug-in that no property is stored under that key.
                if (key != self->stateKey)
                    return nullptr;
                *size = self->retrieved.size();
                *type = self->stringType;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return self->retrieved.data();
            };
            state->restore (handle, retrieve, this, 0, nullptr);
        }

        std::vector<float> audio[4];
        bool stateChangeReported = false; // the last run wrote state:StateChanged
        // Called with true just before the plug-in's run() and with false just after.
        std::function<void (bool running)> aroundRun;
        // Written by the plug-in through its port, so it is meaningful only after a run.
        float latencyValue = 0.0f;
        float freeWheelingValue = 0.0f;
        // The port points here, so a test can change the value between runs without reconnecting.
        float enabledValue = 1.0f;

    private:
        // Dereferences the descriptor, so the plug-in must have been found. Null means it has no
        // state extension.
        const LV2_State_Interface* stateInterface() const
        {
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
        std::vector<uint64_t> notifyBuffer = std::vector<uint64_t> (4096);
        LV2_Atom_Forge forge {};
        std::string retrieved;
        LV2_URID stringType = 0, stateKey = 0;
    };
}
