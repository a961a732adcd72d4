/*
 * Takes a plug-in from a path to a running instance and measures it. A caller picks a format,
 * scans for descriptions and instantiates one of them; an LV2 bundle is scanned by the URI read
 * from its manifest, not by its path. Outside Windows, a temporary HOME must be in place before
 * the LV2 format is made, and its folder must outlive the use of the plug-in.
 */
#include "HostedPlugin.h"

#include <cmath>
#include <cstdlib>

namespace hosting
{
    std::unique_ptr<juce::AudioPluginFormat> formatFor (const juce::String& bundlePath)
    {
        // A trailing slash, as in "X.lv2/", would otherwise hide the extension.
        const auto path = bundlePath.trimCharactersAtEnd ("/");
        if (path.endsWithIgnoreCase (".vst3"))
            return std::make_unique<juce::VST3PluginFormat>();
        // Plug-in URIs select LV2 as well as bundle paths.
        if (path.endsWithIgnoreCase (".lv2") || path.startsWith ("urn:") || path.startsWith ("http"))
            return std::make_unique<juce::LV2PluginFormat>();
        return nullptr;
    }

#if ! JUCE_WINDOWS
    Lv2BundleFirst::Lv2BundleFirst (const juce::File& bundle)
        : home (juce::File::createTempFile ("zg-lv2-home"))
    {
        const auto lv2Folder = home.getChildFile (".lv2");
        // If the folder or the link cannot be made, HOME stays untouched and homeReplaced stays
        // false, so restoring later does nothing.
        if (! lv2Folder.createDirectory()
            || ! bundle.createSymbolicLink (lv2Folder.getChildFile (bundle.getFileName()), true))
            return;

        if (const char* current = std::getenv ("HOME"))
        {
            // Copied before setenv, which may invalidate the pointer getenv returned.
            savedHome = current;
            hadHome = true;
        }
        homeReplaced = setenv ("HOME", home.getFullPathName().toRawUTF8(), 1) == 0;
    }

    Lv2BundleFirst::~Lv2BundleFirst()
    {
        restoreHome();
        // Does not follow symbolic links, so the link goes and the bundle it points to stays.
        home.deleteRecursively (false);
    }

    void Lv2BundleFirst::restoreHome()
    {
        // Makes a second call harmless: the destructor calls this again after a caller has already
        // restored HOME.
        if (! homeReplaced)
            return;
        // An unset HOME is removed again rather than left as an empty string.
        if (hadHome)
            setenv ("HOME", savedHome.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
        homeReplaced = false;
    }
#endif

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
        // The last angle brackets before the declaration enclose the subject: "<urn:x> a
        // lv2:Plugin" has them at 0 and 6, which yields "urn:x". A manifest that is missing or has
        // no such pair yields an empty string.
        return open >= 0 && close > open ? before.substring (open + 1, close) : juce::String();
    }

    int impulseArrival (juce::AudioPluginInstance& plugin, int blockSize, int totalSamples, int at, float& peakValue)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        int arrival = -1;
        peakValue = 0.0f;
        // Runs whole blocks only, so 1000 samples in blocks of 512 process 1024.
        for (int start = 0; start < totalSamples; start += blockSize)
        {
            // processBlock replaces the input with its output in the same buffer, so each block
            // has to start from silence again.
            buffer.clear();
            if (at >= start && at < start + blockSize)
                for (int ch = 0; ch < 2; ++ch)
                    buffer.setSample (ch, at - start, 1.0f);
            plugin.processBlock (buffer, midi);
            for (int i = 0; i < blockSize; ++i)
            {
                const float v = std::abs (buffer.getSample (0, i));
                // The strict comparison keeps the earliest of equal peaks and leaves the arrival
                // at -1 when the output is all zero.
                if (v > peakValue)
                {
                    peakValue = v;
                    arrival = start + i;
                }
            }
        }
        return arrival;
    }
}
