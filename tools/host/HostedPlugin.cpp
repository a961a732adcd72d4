#include "HostedPlugin.h"

namespace hosting
{
    std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::String& bundlePath)
    {
        const auto path = bundlePath.trimCharactersAtEnd ("/");
        if (path.endsWithIgnoreCase (".vst3"))
            return std::make_unique<juce::VST3PluginFormat>();
        if (path.endsWithIgnoreCase (".lv2") || path.startsWith ("urn:") || path.startsWith ("http"))
            return std::make_unique<juce::LV2PluginFormat>();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> scan (juce::AudioPluginFormat& format, const juce::String& fileOrIdentifier)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, fileOrIdentifier);
        return found;
    }

    std::unique_ptr<juce::AudioPluginInstance> instantiate (juce::AudioPluginFormat& format,
                                                            const juce::PluginDescription& description,
                                                            double sampleRate, int blockSize, juce::String& error)
    {
        return format.createInstanceFromDescription (description, sampleRate, blockSize, error);
    }

    juce::String lv2UriOfBundle (const juce::File& bundle)
    {
        // manifest.ttl names the plug-in as "<uri>" followed by "a lv2:Plugin".
        const auto manifest = bundle.getChildFile ("manifest.ttl").loadFileAsString();
        const int pluginDecl = manifest.indexOf ("a lv2:Plugin");
        if (pluginDecl < 0)
            return {};
        const auto before = manifest.substring (0, pluginDecl);
        const int open = before.lastIndexOfChar ('<');
        const int close = before.lastIndexOfChar ('>');
        return open >= 0 && close > open ? before.substring (open + 1, close) : juce::String();
    }
}
