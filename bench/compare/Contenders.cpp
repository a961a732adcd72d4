/*
 * Feeds one mono voice through several pitch correctors and returns each one's output, reported
 * latency and CPU seconds in the same form. makeContenders builds a list of closures; each turns
 * the common key and scale into its corrector's own parameters and hands them to runOurs, runLv2
 * or runLadspa. Those three create a fresh instance for each call, so no corrector state carries
 * over from one input to the next, and they send the audio through runBlocks, which alone holds
 * the clock. A plug-in that cannot be loaded comes back with ok still false and an empty output.
 */
#include "Contenders.h"

#include "LiveCorrector.h"
#include "PitchCorrector.h"
#include "Scales.h"

#include <ladspa.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace
{
    // The scratch buffers of all three runners have this length, and runBlocks never asks for a
    // longer block, so the two must change together.
    constexpr int blockSize = 512;
    // Zeros after the input for a plug-in, whose latency is known only once it runs.
    constexpr int pluginTail = 16384;

    // CPU time of the whole process, all threads included. Time spent waiting or preempted does
    // not count, so other programs disturb it less than they would a wall clock.
    double cpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
    }

    // Runs process (in, out, length) over the input and `tail` zeros after it in blocks,
    // and returns the CPU seconds it took.
    double runBlocks (const std::vector<float>& input, int tail, std::vector<float>& output, float* in, float* out,
                      const std::function<void (int)>& process)
    {
        // The output has one sample for each one fed in, tail included. With 1000 input samples
        // and a tail of 100, the blocks are 512, 512 and 76 long.
        const int n = (int) input.size() + tail;
        output.assign ((size_t) n, 0.0f);
        // The output is allocated before the clock starts. Filling `in` and copying from `out` are
        // inside it, at the same cost per sample for every contender.
        const double start = cpuSeconds();
        for (int offset = 0; offset < n; offset += blockSize)
        {
            const int len = std::min (blockSize, n - offset);
            // The whole block is written anew each time, with zeros past the end of the input, so
            // process may change `in` without affecting later blocks.
            for (int i = 0; i < len; ++i)
                in[i] = offset + i < (int) input.size() ? input[(size_t) (offset + i)] : 0.0f;
            process (len);
            std::memcpy (output.data() + offset, out, sizeof (float) * (size_t) len);
        }
        return cpuSeconds() - start;
    }

    // Only key, scale and retune time come from the settings; the other fields keep the defaults
    // of PitchParams.
    PitchParams pitchParams (const CorrectorSettings& s)
    {
        PitchParams p;
        p.key = s.key;
        p.scale = s.scale;
        p.retuneMs = s.retuneMs;
        return p;
    }

    // Runs one of the in-process correctors sample by sample. The caller supplies `prepare`
    // because the corrector classes take different arguments there.
    template <typename Corrector, typename Prepare>
    Processed runOurs (const std::vector<float>& input, double sr, const CorrectorSettings& s, Prepare&& prepare)
    {
        auto corrector = std::make_unique<Corrector>();
        // The corrector learns the sample rate before it gets its parameters and before its
        // latency is asked for.
        prepare (*corrector, sr);
        corrector->setParams (pitchParams (s), false);
        Processed p;
        p.reportedLatency = corrector->getLatency();
        std::vector<float> in ((size_t) blockSize), out ((size_t) blockSize);
        // The latency is known before the run here, so it serves as the tail: the output is
        // exactly the input's length plus the latency, and the last input sample still comes out.
        p.cpuSeconds = runBlocks (input, p.reportedLatency, p.output, in.data(), out.data(), [&] (int len) {
            for (int i = 0; i < len; ++i)
                out[(size_t) i] = corrector->processSample (in[(size_t) i]);
        });
        p.ok = true;
        return p;
    }

    // The host's side of LV2's URI mapping: the position of a URI in the list gives its number.
    // Entries are only appended, so a number stays valid as long as the table lives.
    struct UridTable
    {
        std::vector<std::string> uris;

        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& self = *static_cast<UridTable*> (handle);
            // An id is the index plus one, because 0 is reserved in LV2 for "no id": the first URI
            // gets 1, the second 2. A URI asked for again gets the number it had.
            for (size_t i = 0; i < self.uris.size(); ++i)
                if (self.uris[i] == uri)
                    return (LV2_URID) (i + 1);
            self.uris.emplace_back (uri);
            return (LV2_URID) self.uris.size();
        }
    };

    // An LV2 plug-in with one audio input and one audio output, every control at its
    // default but those named, atom inputs fed empty sequences; its latency read from
    // the output port of that name after the run.
    Processed runLv2 (const std::vector<float>& input, double sr, const char* pluginUri,
                      const std::vector<std::pair<std::string, float>>& controlValues)
    {
        // `ok` stays false unless the plug-in is both found and instantiated; either failure falls
        // through to the clean-up at the end.
        Processed result;
        LilvWorld* world = lilv_world_new();
        lilv_world_load_all (world);
        LilvNode* uri = lilv_new_uri (world, pluginUri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        if (plugin != nullptr)
        {
            // The plug-in may keep the pointers to the map and call it later, so the table and the
            // feature are declared outside the instance's block and outlive it.
            UridTable table;
            LV2_URID_Map map { &table, &UridTable::map };
            LV2_Feature mapFeature { LV2_URID__map, &map };
            // LV2 expects the feature list to end with a null pointer.
            const LV2_Feature* features[] { &mapFeature, nullptr };

            if (LilvInstance* instance = lilv_plugin_instantiate (plugin, sr, features))
            {
                LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
                LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
                LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
                LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

                const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
                // Both vectors get their full size here. The ports are connected to addresses
                // inside `controls`, so it must not grow or be reassigned until the instance is
                // freed.
                std::vector<float> defaults (numPorts), controls (numPorts, 0.0f);
                lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
                std::vector<float> in ((size_t) blockSize), out ((size_t) blockSize);
                constexpr size_t atomCapacity = 8192;
                // Each atom buffer is its own allocation, so a growing vector moves only the
                // owning pointers and the addresses given to the plug-in stay valid.
                std::vector<std::unique_ptr<uint64_t[]>> atomBuffers;
                std::vector<LV2_Atom*> atomOutputs;
                // These ids come from the same table the plug-in maps through, so both sides agree
                // on the numbers.
                const LV2_URID sequenceType = UridTable::map (&table, LV2_ATOM__Sequence);
                const LV2_URID chunkType = UridTable::map (&table, LV2_ATOM__Chunk);
                int latencyPort = -1;

                for (uint32_t p = 0; p < numPorts; ++p)
                {
                    const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
                    const bool isInput = lilv_port_is_a (plugin, port, inputClass);
                    const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
                    if (lilv_port_is_a (plugin, port, audioClass))
                        lilv_instance_connect_port (instance, p, isInput ? in.data() : out.data());
                    else if (lilv_port_is_a (plugin, port, controlClass))
                    {
                        // lilv gives NaN for a port that states no default; such a control starts
                        // at 0. The named values then replace the default, matched against the
                        // port's symbol and not its display name, and a name that fits no input is
                        // ignored.
                        controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
                        for (const auto& [name, value] : controlValues)
                            if (isInput && name == symbol)
                                controls[p] = value;
                        if (! isInput && symbol == "latency")
                            latencyPort = (int) p;
                        lilv_instance_connect_port (instance, p, &controls[p]);
                    }
                    else if (lilv_port_is_a (plugin, port, atomClass))
                    {
                        // Allocated as 1024 eight-byte words, which gives the 64-bit alignment
                        // atoms need, and zeroed, so the sequence body starts out with zero
                        // fields.
                        atomBuffers.emplace_back (new uint64_t[atomCapacity / 8]());
                        auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers.back().get());
                        if (isInput)
                        {
                            // A sequence whose size covers only its body header holds no events.
                            // Nothing changes it between blocks, so the plug-in sees an empty
                            // input each time.
                            atom->size = sizeof (LV2_Atom_Sequence_Body);
                            atom->type = sequenceType;
                        }
                        else
                            atomOutputs.push_back (atom);
                        lilv_instance_connect_port (instance, p, atom);
                    }
                    else
                        lilv_instance_connect_port (instance, p, nullptr);
                }

                lilv_instance_activate (instance);
                result.cpuSeconds = runBlocks (input, pluginTail, result.output, in.data(), out.data(), [&] (int len) {
                    for (auto* atom : atomOutputs)
                    {
                        // Before a run, the size of an output atom tells the plug-in how much room
                        // it has: 8192 - 8 = 8184 bytes. The plug-in overwrites it with the size
                        // it wrote, so it has to be set again for every block.
                        atom->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
                        atom->type = chunkType;
                    }
                    lilv_instance_run (instance, (uint32_t) len);
                });
                // The plug-in wrote this port during the run, so it is read only now. Without a
                // latency port the result is 0.
                result.reportedLatency = latencyPort >= 0 ? (int) std::lround (controls[(size_t) latencyPort]) : 0;
                result.ok = true;
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
                // These four nodes exist only once the plug-in was instantiated and are freed
                // here; the URI node and the world exist on every path and are freed below, the
                // world last because the plug-in's data belongs to it.
                for (auto* node : { audioClass, controlClass, atomClass, inputClass })
                    lilv_node_free (node);
            }
        }
        lilv_node_free (uri);
        lilv_world_free (world);
        return result;
    }

    // The default value a LADSPA port's hints ask for.
    LADSPA_Data ladspaDefault (const LADSPA_PortRangeHint& hint, double sampleRate)
    {
        const auto h = hint.HintDescriptor;
        double lo = hint.LowerBound, hi = hint.UpperBound;
        // Bounds with this hint are fractions of the sample rate and are scaled before anything is
        // derived from them: 0 and 0.5 at 48 kHz become 0 and 24000, with a linear middle of
        // 12000.
        if (LADSPA_IS_HINT_SAMPLE_RATE (h))
        {
            lo *= sampleRate;
            hi *= sampleRate;
        }
        auto between = [&] (double w) {
            // Logarithmic ports interpolate between the logarithms: the middle of 20 and 20000 is
            // about 632, not 10010. A bound at or below zero has no logarithm, so those ports use
            // the linear form.
            if (LADSPA_IS_HINT_LOGARITHMIC (h) && lo > 0.0 && hi > 0.0)
                return std::exp (std::log (lo) * (1.0 - w) + std::log (hi) * w);
            return lo * (1.0 - w) + hi * w;
        };
        switch (h & LADSPA_HINT_DEFAULT_MASK)
        {
            case LADSPA_HINT_DEFAULT_MINIMUM: return (LADSPA_Data) lo;
            case LADSPA_HINT_DEFAULT_LOW: return (LADSPA_Data) between (0.25);
            case LADSPA_HINT_DEFAULT_MIDDLE: return (LADSPA_Data) between (0.5);
            case LADSPA_HINT_DEFAULT_HIGH: return (LADSPA_Data) between (0.75);
            case LADSPA_HINT_DEFAULT_MAXIMUM: return (LADSPA_Data) hi;
            case LADSPA_HINT_DEFAULT_1: return 1.0f;
            case LADSPA_HINT_DEFAULT_100: return 100.0f;
            case LADSPA_HINT_DEFAULT_440: return 440.0f;
            // Covers both a port that asks for 0 and one that gives no default.
            default: return 0.0f;
        }
    }

    // A LADSPA plug-in with one audio input and one audio output, every control input at
    // its default but those named; its latency from the output port named "latency".
    Processed runLadspa (const std::vector<float>& input, double sr, const char* libraryPath, const std::string& shimPath,
                         const std::vector<std::pair<std::string, float>>& controlValues)
    {
        Processed result;
        // The shim goes first and with RTLD_GLOBAL, so that its symbols are there to resolve the
        // plug-in's references; RTLD_NOW makes the next dlopen fail at once if one is still
        // missing.
        if (dlopen (shimPath.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", shimPath.c_str(), dlerror());
            return result;
        }
        void* library = dlopen (libraryPath, RTLD_NOW);
        if (library == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", libraryPath, dlerror());
            return result;
        }
        auto descriptorOf = (LADSPA_Descriptor_Function) dlsym (library, "ladspa_descriptor");
        // Index 0 is the first plug-in in the library, the only one used here.
        const LADSPA_Descriptor* d = descriptorOf != nullptr ? descriptorOf (0) : nullptr;
        if (d == nullptr)
            return result;

        LADSPA_Handle handle = d->instantiate (d, (unsigned long) sr);
        // Sized once, because the ports are connected to addresses inside it.
        std::vector<LADSPA_Data> controls (d->PortCount, 0.0f);
        std::vector<float> in ((size_t) blockSize), out ((size_t) blockSize);
        int latencyPort = -1;
        for (unsigned long p = 0; p < d->PortCount; ++p)
        {
            const auto kind = d->PortDescriptors[p];
            if (LADSPA_IS_PORT_AUDIO (kind))
                d->connect_port (handle, p, LADSPA_IS_PORT_INPUT (kind) ? in.data() : out.data());
            else
            {
                const bool isInput = LADSPA_IS_PORT_INPUT (kind);
                // An output starts at 0 and is written by the plug-in. The names given by the
                // caller must equal the port's full name, capitals and spaces included, as LADSPA
                // ports have no separate symbol.
                controls[p] = isInput ? ladspaDefault (d->PortRangeHints[p], sr) : 0.0f;
                for (const auto& [name, value] : controlValues)
                    if (isInput && name == d->PortNames[p])
                        controls[p] = value;
                if (! isInput && std::strcmp (d->PortNames[p], "latency") == 0)
                    latencyPort = (int) p;
                d->connect_port (handle, p, &controls[p]);
            }
        }
        // Activation and deactivation are optional in LADSPA and may be null.
        if (d->activate != nullptr)
            d->activate (handle);
        // The latency port holds its value once the plug-in has run; the tail is long
        // enough for any latency it reports.
        // Debian's Autotalent reads out of bounds in a long exact silence after a voice:
        // a dither 120 dB down keeps it running.
        uint32_t seed = 1;
        result.cpuSeconds = runBlocks (input, pluginTail, result.output, in.data(), out.data(), [&] (int len) {
            for (int i = 0; i < len; ++i)
            {
                // A linear congruential generator that wraps at 32 bits. Its top 24 bits, divided
                // by 2^23 and less 1, lie from -1 to just below 1, so the dither stays within
                // 1e-6. The seed starts at 1 on every call, which makes runs repeatable. Its cost
                // falls inside the measured time.
                seed = seed * 1664525u + 1013904223u;
                in[(size_t) i] += 1e-6f * ((float) (seed >> 8) / 8388608.0f - 1.0f);
            }
            d->run (handle, (unsigned long) len);
        });
        result.reportedLatency = latencyPort >= 0 ? (int) std::lround (controls[(size_t) latencyPort]) : 0;
        if (d->deactivate != nullptr)
            d->deactivate (handle);
        d->cleanup (handle);
        result.ok = true;
        return result;
    }
}

// Rounds each interval of the scale's row from cents to semitones and moves it up by the key: key
// 9 with an interval of 400 cents gives (9 + 4) % 12 = 1. A scale outside the table is clamped to
// its nearest end; the key must not be negative, since it goes into an array index.
std::array<bool, 12> allowedPitchClasses (const CorrectorSettings& s)
{
    std::array<bool, 12> on {};
    const auto& row = scaleTable[(size_t) std::clamp (s.scale, 0, numScales - 1)];
    for (int i = 0; i < row.numNotes; ++i)
        on[(size_t) ((s.key + (int) std::lround (row.intervals[(size_t) i] / 100.0)) % 12)] = true;
    return on;
}

// The order and names matter to the CPU comparison, which takes the first entry as the Studio
// baseline and finds "fat1" by its name.
std::vector<Contender> makeContenders (const std::string& shimPath)
{
    std::vector<Contender> list;
    list.push_back ({ "Studio", 0.0, [] (const std::vector<float>& in, double sr, const CorrectorSettings& s) {
                         return runOurs<PitchCorrector> (in, sr, s, [] (PitchCorrector& c, double rate) { c.prepare (rate); });
                     } });
    list.push_back ({ "Live", 0.0, [] (const std::vector<float>& in, double sr, const CorrectorSettings& s) {
                         return runOurs<LiveCorrector> (in, sr, s, [] (LiveCorrector& c, double rate) { c.prepare (rate, 80.0); });
                     } });
    // The 170 Hz keeps lower voices out of this mode's held-note summary; they are still run and
    // printed.
    list.push_back ({ "Live high", 170.0, [] (const std::vector<float>& in, double sr, const CorrectorSettings& s) {
                         return runOurs<LiveCorrector> (in, sr, s, [] (LiveCorrector& c, double rate) { c.prepare (rate, 160.0); });
                     } });
    list.push_back ({ "fat1", 0.0, [] (const std::vector<float>& in, double sr, const CorrectorSettings& s) {
                         // Fixed settings: the retune time in the settings reaches only our own
                         // correctors, while key and scale reach this plug-in through the note
                         // mask.
                         std::vector<std::pair<std::string, float>> values { { "mode", 0.0f }, { "filter", 0.02f }, { "fastmode", 1.0f }, { "corr", 1.0f } };
                         const auto on = allowedPitchClasses (s);
                         for (int pc = 0; pc < 12; ++pc)
                         {
                             // The note ports are m00 to m11, counted from C like the pitch
                             // classes, so no shift is needed.
                             char symbol[8];
                             std::snprintf (symbol, sizeof (symbol), "m%02d", pc);
                             values.emplace_back (symbol, on[(size_t) pc] ? 1.0f : 0.0f);
                         }
                         return runLv2 (in, sr, "http://gareus.org/oss/lv2/fat1", values);
                     } });
    // The path is captured by value because the closure is called after makeContenders has
    // returned.
    list.push_back ({ "Autotalent", 0.0, [shimPath] (const std::vector<float>& in, double sr, const CorrectorSettings& s) {
                         // Its notes run from A; 1 allows a note, -1.1 (its own default) leaves it out (with
                         // every note at 0 it left a chromatic voice uncorrected).
                         static const char* const names[12] { "A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab" };
                         std::vector<std::pair<std::string, float>> values { { "Correction strength", 1.0f }, { "Correction smoothness", 0.0f }, { "Mix", 1.0f } };
                         const auto on = allowedPitchClasses (s);
                         // Shifts from names that start at A to classes that start at C: i = 0 (A)
                         // reads class 9, i = 3 (C) reads (9 + 3) % 12 = 0.
                         for (int i = 0; i < 12; ++i)
                             values.emplace_back (names[i], on[(size_t) ((9 + i) % 12)] ? 1.0f : -1.1f);
                         return runLadspa (in, sr, "/usr/lib/ladspa/autotalent.so", shimPath, values);
                     } });
    return list;
}
