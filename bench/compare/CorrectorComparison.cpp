// zg_corrector_compare VOICE.wav SHIM.so [SECONDS]
//
// Runs the same mono voice through our pitch corrector, x42's fat1 (LV2, hosted with
// lilv) and Autotalent (LADSPA), each at its default settings (every note of the
// octave allowed), in 512-sample blocks, and prints the CPU time each one takes per
// second of audio and its ratio to ours. Only the processing is timed: loading and
// instantiating are outside the clock. Each program runs three times in turn and the
// median is reported, so a burst of load on the machine hits all of them alike.

#include "PitchCorrector.h"

#include <ladspa.h>
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr int runsEach = 3;

    struct Voice
    {
        std::vector<float> samples;
        double sampleRate = 0.0;
    };

    uint32_t readLe (const unsigned char* p, int bytes)
    {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    // 16-bit PCM or 32-bit float WAV; the first channel, looped to the wanted length.
    bool readVoice (const char* path, double seconds, Voice& voice)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)),
                                                std::istreambuf_iterator<char>());
        if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0
            || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
            return false;

        int format = 0, channels = 0, bits = 0;
        std::vector<float> first;
        for (size_t pos = 12; pos + 8 <= bytes.size();)
        {
            const auto size = (size_t) readLe (&bytes[pos + 4], 4);
            const unsigned char* body = &bytes[pos + 8];
            if (pos + 8 + size > bytes.size())
                return false;
            if (std::memcmp (&bytes[pos], "fmt ", 4) == 0 && size >= 16)
            {
                format = (int) readLe (body, 2);
                channels = (int) readLe (body + 2, 2);
                voice.sampleRate = readLe (body + 4, 4);
                bits = (int) readLe (body + 14, 2);
            }
            else if (std::memcmp (&bytes[pos], "data", 4) == 0 && channels > 0)
            {
                const int frameBytes = channels * bits / 8;
                for (size_t f = 0; frameBytes > 0 && (f + 1) * (size_t) frameBytes <= size; ++f)
                {
                    const unsigned char* s = body + f * (size_t) frameBytes;
                    if (format == 1 && bits == 16)
                        first.push_back ((float) (int16_t) readLe (s, 2) / 32768.0f);
                    else if (format == 3 && bits == 32)
                    {
                        float v;
                        std::memcpy (&v, s, 4);
                        first.push_back (v);
                    }
                    else
                        return false;
                }
            }
            pos += 8 + size + (size & 1);
        }
        if (first.empty() || voice.sampleRate <= 0.0)
            return false;

        const auto n = (size_t) (seconds * voice.sampleRate);
        voice.samples.resize (n);
        for (size_t i = 0; i < n; ++i)
            voice.samples[i] = first[i % first.size()];
        return true;
    }

    double cpuSeconds()
    {
        timespec t {};
        clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
        return (double) t.tv_sec + 1e-9 * (double) t.tv_nsec;
    }

    // Runs process over the voice in blocks and returns the CPU seconds it took.
    double timeBlocks (const Voice& voice, float* in, const std::function<void (int)>& process)
    {
        const int n = (int) voice.samples.size();
        const double start = cpuSeconds();
        for (int offset = 0; offset < n; offset += blockSize)
        {
            const int len = std::min (blockSize, n - offset);
            std::memcpy (in, voice.samples.data() + offset, sizeof (float) * (size_t) len);
            process (len);
        }
        return cpuSeconds() - start;
    }

    // Our corrector on its own, default settings (chromatic, full correction).
    double runOurs (const Voice& voice)
    {
        auto corrector = std::make_unique<PitchCorrector>();
        corrector->prepare (voice.sampleRate);
        std::vector<float> in ((size_t) blockSize), out ((size_t) blockSize);
        return timeBlocks (voice, in.data(), [&] (int len) {
            for (int i = 0; i < len; ++i)
                out[(size_t) i] = corrector->processSample (in[(size_t) i]);
        });
    }

    struct UridTable
    {
        std::vector<std::string> uris;

        static LV2_URID map (LV2_URID_Map_Handle handle, const char* uri)
        {
            auto& self = *static_cast<UridTable*> (handle);
            for (size_t i = 0; i < self.uris.size(); ++i)
                if (self.uris[i] == uri)
                    return (LV2_URID) (i + 1);
            self.uris.emplace_back (uri);
            return (LV2_URID) self.uris.size();
        }
    };

    // An LV2 plug-in with one audio input and one audio output, every control at its
    // default, atom inputs fed empty sequences. Returns a negative time on failure.
    double runLv2 (const Voice& voice, const char* pluginUri)
    {
        LilvWorld* world = lilv_world_new();
        lilv_world_load_all (world);
        LilvNode* uri = lilv_new_uri (world, pluginUri);
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uri);
        double seconds = -1.0;
        if (plugin != nullptr)
        {
            UridTable table;
            LV2_URID_Map map { &table, &UridTable::map };
            LV2_Feature mapFeature { LV2_URID__map, &map };
            const LV2_Feature* features[] { &mapFeature, nullptr };

            if (LilvInstance* instance = lilv_plugin_instantiate (plugin, voice.sampleRate, features))
            {
                LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
                LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
                LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
                LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);

                const uint32_t numPorts = lilv_plugin_get_num_ports (plugin);
                std::vector<float> defaults (numPorts), controls (numPorts, 0.0f);
                lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());
                std::vector<float> in ((size_t) blockSize), out ((size_t) blockSize);
                constexpr size_t atomCapacity = 8192;
                std::vector<std::unique_ptr<uint64_t[]>> atomBuffers;
                std::vector<LV2_Atom*> atomOutputs;
                const LV2_URID sequenceType = UridTable::map (&table, LV2_ATOM__Sequence);
                const LV2_URID chunkType = UridTable::map (&table, LV2_ATOM__Chunk);

                for (uint32_t p = 0; p < numPorts; ++p)
                {
                    const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
                    const bool isInput = lilv_port_is_a (plugin, port, inputClass);
                    if (lilv_port_is_a (plugin, port, audioClass))
                        lilv_instance_connect_port (instance, p, isInput ? in.data() : out.data());
                    else if (lilv_port_is_a (plugin, port, controlClass))
                    {
                        controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
                        lilv_instance_connect_port (instance, p, &controls[p]);
                    }
                    else if (lilv_port_is_a (plugin, port, atomClass))
                    {
                        atomBuffers.emplace_back (new uint64_t[atomCapacity / 8]());
                        auto* atom = reinterpret_cast<LV2_Atom*> (atomBuffers.back().get());
                        if (isInput)
                        {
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
                seconds = timeBlocks (voice, in.data(), [&] (int len) {
                    for (auto* atom : atomOutputs)
                    {
                        atom->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
                        atom->type = chunkType;
                    }
                    lilv_instance_run (instance, (uint32_t) len);
                });
                lilv_instance_deactivate (instance);
                lilv_instance_free (instance);
                for (auto* node : { audioClass, controlClass, atomClass, inputClass })
                    lilv_node_free (node);
            }
        }
        lilv_node_free (uri);
        lilv_world_free (world);
        return seconds;
    }

    // The default value a LADSPA port's hints ask for.
    LADSPA_Data ladspaDefault (const LADSPA_PortRangeHint& hint, double sampleRate)
    {
        const auto h = hint.HintDescriptor;
        double lo = hint.LowerBound, hi = hint.UpperBound;
        if (LADSPA_IS_HINT_SAMPLE_RATE (h))
        {
            lo *= sampleRate;
            hi *= sampleRate;
        }
        auto between = [&] (double w) {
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
            default: return 0.0f;
        }
    }

    // A LADSPA plug-in with one audio input and one audio output, every control input
    // at its default. Returns a negative time on failure.
    double runLadspa (const Voice& voice, const char* libraryPath, const char* shimPath)
    {
        if (dlopen (shimPath, RTLD_NOW | RTLD_GLOBAL) == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", shimPath, dlerror());
            return -1.0;
        }
        void* library = dlopen (libraryPath, RTLD_NOW);
        if (library == nullptr)
        {
            std::fprintf (stderr, "cannot load %s: %s\n", libraryPath, dlerror());
            return -1.0;
        }
        auto descriptorOf = (LADSPA_Descriptor_Function) dlsym (library, "ladspa_descriptor");
        const LADSPA_Descriptor* d = descriptorOf != nullptr ? descriptorOf (0) : nullptr;
        if (d == nullptr)
            return -1.0;

        LADSPA_Handle handle = d->instantiate (d, (unsigned long) voice.sampleRate);
        std::vector<LADSPA_Data> controls (d->PortCount, 0.0f);
        std::vector<float> in ((size_t) blockSize), out ((size_t) blockSize);
        for (unsigned long p = 0; p < d->PortCount; ++p)
        {
            const auto kind = d->PortDescriptors[p];
            if (LADSPA_IS_PORT_AUDIO (kind))
                d->connect_port (handle, p, LADSPA_IS_PORT_INPUT (kind) ? in.data() : out.data());
            else
            {
                const bool isInput = LADSPA_IS_PORT_INPUT (kind);
                controls[p] = isInput ? ladspaDefault (d->PortRangeHints[p], voice.sampleRate) : 0.0f;
                d->connect_port (handle, p, &controls[p]);
            }
        }
        if (d->activate != nullptr)
            d->activate (handle);
        const double seconds = timeBlocks (voice, in.data(), [&] (int len) { d->run (handle, (unsigned long) len); });
        if (d->deactivate != nullptr)
            d->deactivate (handle);
        d->cleanup (handle);
        return seconds;
    }

    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    }
}

int main (int argc, char* argv[])
{
    if (argc < 3 || argc > 4)
    {
        std::fprintf (stderr, "Usage: zg_corrector_compare VOICE.wav FINITE_MATH_SHIM.so [SECONDS]\n");
        return 2;
    }
    const double seconds = argc == 4 ? std::strtod (argv[3], nullptr) : 60.0;
    Voice voice;
    if (seconds <= 0.0 || ! readVoice (argv[1], seconds, voice))
    {
        std::fprintf (stderr, "zg_corrector_compare: cannot read %s as a 16-bit or float WAV\n", argv[1]);
        return 1;
    }

    struct Contender
    {
        const char* name;
        std::function<double()> run;
        std::vector<double> times;
    };
    std::vector<Contender> contenders {
        { "Zelvo Grusk 2 Pro corrector", [&] { return runOurs (voice); }, {} },
        { "x42 fat1 (LV2)", [&] { return runLv2 (voice, "http://gareus.org/oss/lv2/fat1"); }, {} },
        { "Autotalent (LADSPA)", [&] { return runLadspa (voice, "/usr/lib/ladspa/autotalent.so", argv[2]); }, {} },
    };

    for (int r = 0; r < runsEach; ++r)
        for (auto& c : contenders)
            c.times.push_back (c.run());

    std::printf ("%s: %.1f s of audio at %.0f Hz, blocks of %d, median of %d runs\n", argv[1], seconds,
                 voice.sampleRate, blockSize, runsEach);
    std::printf ("%-30s %14s %10s\n", "", "CPU ms per s", "vs ours");
    const double ours = median (contenders[0].times) / seconds;
    for (const auto& c : contenders)
    {
        const double t = median (c.times);
        if (t < 0.0)
            std::printf ("%-30s %14s %10s\n", c.name, "not run", "-");
        else
            std::printf ("%-30s %14.2f %10.2f\n", c.name, 1000.0 * t / seconds, t / seconds / ours);
    }
    const double fat1 = median (contenders[1].times);
    if (fat1 > 0.0)
        std::printf ("ours / fat1 = %.2f\n", ours * seconds / fat1);
    return 0;
}
