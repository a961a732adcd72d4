// zelvo-plugin-info BUNDLE: loads a built VST3 or LV2 bundle as a host does and
// prints its identity, buses, latency and parameter list.
#include "HostedPlugin.h"

#include <iostream>

int main (int argc, char** argv)
{
    if (argc < 2 || juce::String (argv[1]) == "--help")
    {
        std::cout << "usage: zelvo-plugin-info BUNDLE.vst3|BUNDLE.lv2 [--parameters]\n";
        return argc < 2 ? 2 : 0;
    }

    juce::ScopedJuceInitialiser_GUI juceInit;
    const juce::String bundle = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).getFullPathName();
    const bool listParameters = argc > 2 && juce::String (argv[2]) == "--parameters";

    auto format = hosting::formatFor (bundle);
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
    instance->releaseResources();
    return 0;
}
