#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loading a built plug-in bundle the way a host does, shared by the host tests and
// zelvo-plugin-info.
namespace hosting
{
    // Format for a bundle path: VST3 for ".vst3", LV2 for ".lv2", else nullptr.
    std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::String& bundlePath);

    // What a scan of the file finds (a VST3 path or an LV2 URI).
    juce::OwnedArray<juce::PluginDescription> scan (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier);

    // Creates the plug-in synchronously on the message thread; error text in `error`.
    std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format,
                                                            const juce::PluginDescription& description,
                                                            double sampleRate, int blockSize, juce::String& error);

    // The URI of the first plug-in in an LV2 bundle's manifest, or empty.
    juce::String lv2UriOfBundle (const juce::File& bundle);

    // Feeds a unit impulse at sample `at` (both channels) through `totalSamples` of
    // blocks and returns the index of the largest output sample of the left channel,
    // its magnitude in `peakValue`.
    int impulseArrival (juce::AudioPluginInstance& plugin, int blockSize, int totalSamples, int at, float& peakValue);
}
