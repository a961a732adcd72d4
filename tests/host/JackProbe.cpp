// zg-jack-probe: the JACK side of standalone-jack.sh.
//
//   zg-jack-probe settings FILE RATE BLOCK
//       writes the standalone's settings file as a user leaves it after choosing JACK
//       in the audio settings: the JACK device type on the "system" client at RATE and
//       BLOCK, the input unmuted, and the processor with the stages that colour an
//       impulse switched off. Prints the latency the processor reports at RATE.
//   zg-jack-probe impulse CLIENT
//       patches a source client into CLIENT:in_1/in_2 and CLIENT:out_1/out_2 into a
//       sink client (two clients, so that JACK runs source, CLIENT, sink in one cycle
//       and adds no period of its own), plays a unit impulse into both inputs and
//       prints per channel where it came out: "left delay N peak P".
#include "ParamTable.h"
#include "ZelvoGruskProcessor.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
    int writeSettings (const juce::File& file, double sampleRate, int blockSize)
    {
        juce::ScopedJuceInitialiser_GUI juceInit;
        ZelvoGruskProcessor processor;
        for (int row : { Param::tuneOn, Param::eqOn, Param::dsOn, Param::cpOn, Param::satOn, Param::limOn })
            processor.getParameters()[row]->setValueNotifyingHost (0.0f);
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::XmlElement device ("DEVICESETUP");
        device.setAttribute ("deviceType", "JACK");
        device.setAttribute ("audioOutputDeviceName", "system");
        device.setAttribute ("audioInputDeviceName", "system");
        device.setAttribute ("audioDeviceRate", sampleRate);
        device.setAttribute ("audioDeviceBufferSize", blockSize);

        file.getParentDirectory().createDirectory();
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (file, options);
        settings.setValue ("audioSetup", &device);
        settings.setValue ("shouldMuteInput", false);
        settings.setValue ("filterState", state.toBase64Encoding());
        if (! settings.save())
        {
            std::cerr << "zg-jack-probe: cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << processor.getLatencySamples() << "\n";
        return 0;
    }

    // What the two clients' process callbacks share with the main thread. Frames are
    // JACK's own frame clock, common to every client of the server.
    struct Loop
    {
        jack_port_t* out[2] {};
        jack_port_t* in[2] {};
        jack_client_t* source = nullptr;
        jack_client_t* sink = nullptr;
        std::atomic<int64_t> impulseFrame { -1 };
        std::atomic<int64_t> recordedUpTo { -1 };
        std::atomic<int> xruns { 0 };
        int64_t recordStart = 0;
        std::vector<float> recorded[2];
    };

    int countXrun (void* arg)
    {
        ++static_cast<Loop*> (arg)->xruns;
        return 0;
    }

    int playSource (jack_nframes_t frames, void* arg)
    {
        auto& loop = *static_cast<Loop*> (arg);
        const int64_t first = jack_last_frame_time (loop.source);
        const int64_t impulse = loop.impulseFrame.load();
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* buffer = static_cast<float*> (jack_port_get_buffer (loop.out[ch], frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
                buffer[i] = first + (int64_t) i == impulse ? 1.0f : 0.0f;
        }
        return 0;
    }

    int recordSink (jack_nframes_t frames, void* arg)
    {
        auto& loop = *static_cast<Loop*> (arg);
        if (loop.impulseFrame.load() < 0)
            return 0;
        const int64_t first = jack_last_frame_time (loop.sink);
        const auto length = (int64_t) loop.recorded[0].size();
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* buffer = static_cast<const float*> (jack_port_get_buffer (loop.in[ch], frames));
            for (jack_nframes_t i = 0; i < frames; ++i)
            {
                const int64_t at = first + (int64_t) i - loop.recordStart;
                if (at >= 0 && at < length)
                    loop.recorded[ch][(size_t) at] = buffer[i];
            }
        }
        loop.recordedUpTo.store (first + frames - loop.recordStart);
        return 0;
    }

    jack_client_t* openClient (const char* name)
    {
        jack_status_t status {};
        auto* client = jack_client_open (name, JackNoStartServer, &status);
        if (client == nullptr)
            std::cerr << "zg-jack-probe: no JACK server to open " << name << " on (status " << (int) status << ")\n";
        return client;
    }

    bool waitForPort (jack_client_t* client, const std::string& name, int seconds)
    {
        for (int i = 0; i < seconds * 10; ++i)
        {
            if (jack_port_by_name (client, name.c_str()) != nullptr)
                return true;
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
        std::cerr << "zg-jack-probe: no port " << name << " after " << seconds << " s\n";
        return false;
    }

    int measureImpulse (const std::string& target)
    {
        Loop loop;
        loop.source = openClient ("zg-source");
        loop.sink = openClient ("zg-sink");
        if (loop.source == nullptr || loop.sink == nullptr)
            return 1;

        const auto sampleRate = (int64_t) jack_get_sample_rate (loop.source);
        for (auto& channel : loop.recorded)
            channel.assign ((size_t) sampleRate, 0.0f); // one second
        const char* names[2] { "1", "2" };
        for (int ch = 0; ch < 2; ++ch)
        {
            loop.out[ch] = jack_port_register (loop.source, (std::string ("out_") + names[ch]).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            loop.in[ch] = jack_port_register (loop.sink, (std::string ("in_") + names[ch]).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        }
        jack_set_process_callback (loop.source, playSource, &loop);
        jack_set_process_callback (loop.sink, recordSink, &loop);
        jack_set_xrun_callback (loop.source, countXrun, &loop);
        if (jack_activate (loop.source) != 0 || jack_activate (loop.sink) != 0)
        {
            std::cerr << "zg-jack-probe: cannot activate the test clients\n";
            return 1;
        }

        // The standalone registers its ports once it has opened the JACK device.
        for (int ch = 0; ch < 2; ++ch)
        {
            const std::string in = target + ":in_" + names[ch], out = target + ":out_" + names[ch];
            if (! waitForPort (loop.source, in, 60) || ! waitForPort (loop.source, out, 5))
                return 1;
            if (jack_connect (loop.source, jack_port_name (loop.out[ch]), in.c_str()) != 0
                || jack_connect (loop.sink, out.c_str(), jack_port_name (loop.in[ch])) != 0)
            {
                std::cerr << "zg-jack-probe: cannot connect around " << target << "\n";
                return 1;
            }
        }

        // Half a second after connecting, with the recording starting a little before.
        // The server runs synchronously, so a late cycle (an xrun on a busy machine)
        // still carries its audio; should a cycle have been dropped all the same, the
        // impulse is missing from the recording and is sent again. Where it arrives is
        // never retried.
        const auto length = (int64_t) loop.recorded[0].size();
        const auto loudest = [&loop] (int ch) {
            const auto& samples = loop.recorded[ch];
            return (size_t) (std::max_element (samples.begin(), samples.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); })
                             - samples.begin());
        };
        int64_t impulse = -1;
        bool arrived = false;
        for (int attempt = 1; attempt <= 5 && ! arrived; ++attempt)
        {
            loop.impulseFrame.store (-1);
            std::this_thread::sleep_for (std::chrono::milliseconds (100)); // the sink stops writing
            for (auto& channel : loop.recorded)
                std::fill (channel.begin(), channel.end(), 0.0f);
            loop.recordedUpTo.store (-1);
            const int xrunsBefore = loop.xruns.load();
            impulse = (int64_t) jack_frame_time (loop.source) + sampleRate / 2;
            loop.recordStart = impulse - 100;
            loop.impulseFrame.store (impulse);
            for (int i = 0; i < 200 && loop.recordedUpTo.load() < length; ++i)
                std::this_thread::sleep_for (std::chrono::milliseconds (50));
            if (loop.recordedUpTo.load() < length)
                break; // the server stopped running the clients
            arrived = std::abs (loop.recorded[0][loudest (0)]) > 0.5f && std::abs (loop.recorded[1][loudest (1)]) > 0.5f;
            if (! arrived)
                std::cerr << "zg-jack-probe: no impulse came back in attempt " << attempt << " ("
                          << loop.xruns.load() - xrunsBefore << " xruns)\n";
        }
        const bool complete = loop.recordedUpTo.load() >= length;
        jack_deactivate (loop.sink);
        jack_deactivate (loop.source);
        jack_client_close (loop.sink);
        jack_client_close (loop.source);
        if (! complete)
        {
            std::cerr << "zg-jack-probe: the JACK server stopped running the test clients\n";
            return 1;
        }

        const char* sides[2] { "left", "right" };
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto at = loudest (ch);
            std::cout << sides[ch] << " delay " << (loop.recordStart + (int64_t) at - impulse) << " peak "
                      << std::abs (loop.recorded[ch][at]) << "\n";
        }
        return 0;
    }
} // namespace

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "settings" && argc == 5)
    {
        char* rateEnd = nullptr;
        char* blockEnd = nullptr;
        const double rate = std::strtod (argv[3], &rateEnd);
        const long block = std::strtol (argv[4], &blockEnd, 10);
        if (*rateEnd == 0 && *blockEnd == 0 && rate >= 8000.0 && rate <= 384000.0 && block >= 16 && block <= 8192)
            return writeSettings (juce::File (argv[2]), rate, (int) block);
    }
    if (mode == "impulse" && argc == 3)
        return measureImpulse (argv[2]);
    std::cerr << "usage: zg-jack-probe settings FILE RATE BLOCK | impulse CLIENT\n";
    return 2;
}
