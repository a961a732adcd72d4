#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Loading a built plug-in bundle the way a host does, shared by the host tests and
// zelvo-plugin-info.
namespace hosting
{
    // Format for a bundle path: VST3 for ".vst3", LV2 for ".lv2", else nullptr.
    std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::String& bundlePath);

#if ! JUCE_WINDOWS
    // JUCE's LV2 hosting reads ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2 once, when the
    // format is made, and lilv keeps the first copy of a plug-in it meets there. While one
    // of these lives, HOME is a private folder whose .lv2 links to `bundle`, so an LV2
    // format made in that time finds the bundle wherever it lies, and before any
    // installed copy of the same plug-in. The link stays until the end of the object's
    // life, since the plug-in's library is opened through it.
    class Lv2BundleFirst
    {
    public:
        explicit Lv2BundleFirst (const juce::File& bundle);
        ~Lv2BundleFirst();

        // Puts the caller's HOME back (the format, once made, no longer reads it).
        void restoreHome();

    private:
        juce::File home;
        juce::String savedHome;
        bool hadHome = false;
        bool homeReplaced = false;
    };
#endif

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
