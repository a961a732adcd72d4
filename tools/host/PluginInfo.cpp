// zelvo-plugin-info BUNDLE: loads a built VST3 or LV2 bundle as a host does and
// prints its identity, buses, latency and parameter list, and where an impulse
// comes out.
#include "HostedPlugin.h"
#include "ParamTable.h"

#include <iostream>

namespace
{
    // With the stages that colour an impulse switched off, the output is the input
    // delayed by the plug-in's latency: returns where an impulse at `at` comes out.
    int neutralImpulseArrival (juce::AudioPluginInstance& instance, int blockSize, int at, float& peak)
    {
        // By name: JUCE's LV2 hosting lists the parameters in its own order.
        for (int row : { Param::tuneOn, Param::eqOn, Param::dsOn, Param::cpOn, Param::satOn, Param::limOn })
            for (auto* param : instance.getParameters())
                if (param->getName (256) == juce::String (paramTable[(size_t) row].name))
                    param->setValueNotifyingHost (0.0f);

        // Silence first: the switches reach the plug-in with the next block, and a
        // switch may fade over a few milliseconds.
        juce::AudioBuffer<float> silence (2, blockSize);
        juce::MidiBuffer midi;
        for (int warmUp = 0; warmUp < 8; ++warmUp)
        {
            silence.clear();
            instance.processBlock (silence, midi);
        }
        return hosting::impulseArrival (instance, blockSize, at + instance.getLatencySamples() + 4 * blockSize, at, peak);
    }
}

int main (int argc, char** argv)
{
    if (argc < 2 || juce::String (argv[1]) == "--help")
    {
        std::cout << "usage: zelvo-plugin-info BUNDLE.vst3|BUNDLE.lv2 [--parameters] [--impulse]\n"
                     "  --parameters  list the parameters\n"
                     "  --impulse     feed an impulse at sample 300 (pitch correction, equalizer, de-esser,\n"
                     "                compressor, saturation and limiter off) and print where it arrives\n";
        return argc < 2 ? 2 : 0;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    bool listParameters = false;
    bool measureImpulse = false;
    for (int i = 2; i < argc; ++i)
    {
        const juce::String option (argv[i]);
        if (option == "--parameters")
            listParameters = true;
        else if (option == "--impulse")
            measureImpulse = true;
        else
        {
            std::cerr << "zelvo-plugin-info: unknown option " << option << "\n";
            return 2;
        }
    }

#if ! JUCE_WINDOWS
    // An LV2 bundle is hosted from where it lies, even beside an installed copy.
    std::unique_ptr<hosting::Lv2BundleFirst> lv2BundleFirst;
    if (bundle.trimCharactersAtEnd ("/").endsWithIgnoreCase (".lv2"))
    {
        if (! juce::File (bundle).getChildFile ("manifest.ttl").existsAsFile())
        {
            std::cerr << "zelvo-plugin-info: no LV2 bundle (no manifest.ttl) at " << bundle << "\n";
            return 1;
        }
        lv2BundleFirst = std::make_unique<hosting::Lv2BundleFirst> (juce::File (bundle));
    }
#endif
    auto format = hosting::formatFor (bundle);
#if ! JUCE_WINDOWS
    if (lv2BundleFirst != nullptr)
        lv2BundleFirst->restoreHome();
#endif
    if (format == nullptr)
    {
        std::cerr << "zelvo-plugin-info: not a .vst3 or .lv2 bundle: " << bundle << "\n";
        return 1;
    }

    juce::String identifier = bundle;
    if (format->getName() == "LV2")
        identifier = hosting::lv2UriOfBundle (juce::File (bundle));

    auto found = hosting::scan (*format, identifier);
    if (found.isEmpty())
    {
        std::cerr << "zelvo-plugin-info: " << format->getName() << " scan found nothing in " << bundle << "\n";
        return 1;
    }

    const auto& d = *found.getFirst();
    std::cout << format->getName() << " hosts see:\n"
              << "  Name:         " << d.name << "\n"
              << "  Manufacturer: " << d.manufacturerName << "\n"
              << "  Version:      " << d.version << "\n"
              << "  Category:     " << d.category << "\n"
              << "  Instrument:   " << (d.isInstrument ? "yes" : "no") << "\n"
              << "  Channels:     " << d.numInputChannels << " in, " << d.numOutputChannels << " out\n";

    juce::String error;
    auto instance = hosting::instantiate (*format, d, 44100.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "zelvo-plugin-info: could not load: " << error << "\n";
        return 1;
    }
    instance->prepareToPlay (44100.0, 512);
    // A VST3 latency change reaches the host as an asynchronous restart request, and an
    // LV2 latency port is written by run(): let both happen before asking.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    instance->processBlock (silence, midi);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    const auto& params = instance->getParameters();
    std::cout << "  Latency:      " << instance->getLatencySamples() << " samples at 44100 Hz\n"
              << "  Tail:         " << instance->getTailLengthSeconds() << " s\n"
              << "  Parameters:   " << params.size() << "\n";
    if (listParameters)
        for (auto* p : params)
            std::cout << "    " << p->getParameterIndex() << "  " << p->getName (64) << "\n";
    if (measureImpulse)
    {
        if (params.size() < numParams)
        {
            std::cerr << "zelvo-plugin-info: --impulse needs the " << numParams << " parameters of our plug-in\n";
            return 1;
        }
        constexpr int at = 300;
        float peak = 0.0f;
        const int arrival = neutralImpulseArrival (*instance, 512, at, peak);
        std::cout << "  Impulse:      in at " << at << ", out at " << arrival << " (" << arrival - at
                  << " samples late), peak " << peak << "\n";
    }
    instance->releaseResources();
    return 0;
}
