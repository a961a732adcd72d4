/*
 * Builds a processor set up the way the render options ask, or says in words why that cannot be
 * done. configureProcessor resolves every option first and touches the processor only once all of
 * them are good. It then applies the preset file, the factory preset, the single settings and the
 * latency mode, in that order, so the later ones win. Along the way it composes a label of what
 * was applied. Errors travel as strings, and an empty string means success.
 */
#include "ProcessorSetup.h"

#include "FactoryPresets.h"
#include "ParameterValues.h"
#include "StateReader.h"

#include <cmath>
#include <vector>

// In the order of getFactoryPresets, so a position in this list is the index applyFactoryPreset
// gets.
juce::StringArray factoryPresetNames()
{
    juce::StringArray names;
    for (const auto& preset : getFactoryPresets())
        names.add (juce::String (preset.name));
    return names;
}

int findFactoryPreset (const juce::String& nameOrNumber)
{
    const auto names = factoryPresetNames();
    const auto word = nameOrNumber.trim();

    double number = 0.0;
    // Text that parses as a number is only ever an index, counted from 0, and is not tried as a
    // name: "4" is the fifth preset, "4.5" and numbers out of range give -1.
    if (parseNumber (word, number))
    {
        const int index = (int) number;
        return ((double) index == number && index >= 0 && index < names.size()) ? index : -1;
    }

    for (int i = 0; i < names.size(); ++i)
    {
        const auto& name = names[i];
        const auto shortName = name.fromFirstOccurrenceOf (" - ", false, false);
        // "4 - Zelvo Pro" also answers to "zelvo pro". A name without " - " has an empty short
        // name, which must not match an empty word.
        if (word.equalsIgnoreCase (name) || (shortName.isNotEmpty() && word.equalsIgnoreCase (shortName)))
            return i;
    }
    return -1;
}

namespace
{
    // The preset file through the same reader the plug-in uses, or what is wrong with it.
    std::unique_ptr<juce::XmlElement> readRenderPreset (const juce::File& file, juce::String& problem)
    {
        const auto path = file.getFullPathName();
        if (! file.existsAsFile())
        {
            problem = "preset file " + path + (file.isDirectory() ? " is a folder" : " does not exist");
            return {};
        }

        juce::String why;
        auto xml = readPresetFile (file, &why);
        if (xml == nullptr)
        {
            problem = "preset file " + path + " " + why;
            return {};
        }
        // The file can be read but holds something other than a plug-in state.
        if (xml->getTagName() != StateIds::stateType.toString())
        {
            problem = "preset file " + path + " is not a Zelvo Grusk preset (its root element is <" + xml->getTagName()
                    + ">, not <STATE>)";
            return {};
        }
        return xml;
    }
}

// Reads the whole file and drops the result, so the answer comes from the same checks a render
// makes. Empty means good.
juce::String checkPresetFile (const juce::File& file)
{
    juce::String problem;
    readRenderPreset (file, problem);
    return problem;
}

namespace
{
    juce::String amountText (double percent)
    {
        // 100 gives "100 %", 62.5 gives "62.5 %".
        return juce::String (percent, percent == std::floor (percent) ? 0 : 1) + " %";
    }
}

juce::String configureProcessor (ZelvoGruskProcessor& processor, const RenderOptions& options, juce::String* presetLabel)
{
    juce::String label = "defaults";

    // Stays -1 when no factory preset was asked for, which the later steps test.
    int presetIndex = -1;
    if (options.presetName.isNotEmpty())
    {
        presetIndex = findFactoryPreset (options.presetName);
        if (presetIndex < 0)
            return "unknown factory preset '" + options.presetName + "' (known: "
                 + factoryPresetNames().joinIntoString (", ") + ")";
    }

    std::unique_ptr<juce::XmlElement> presetXml;
    if (options.presetFile != juce::File())
    {
        juce::String problem;
        presetXml = readRenderPreset (options.presetFile, problem);
        if (presetXml == nullptr)
            return problem;
    }

    // All settings are resolved before the first is applied, so one bad value leaves the processor
    // as it was.
    std::vector<ParamSetting> settings;
    for (const auto& [id, valueText] : options.settings)
    {
        auto setting = resolveParamSetting (id, valueText);
        if (setting.error.isNotEmpty())
            return setting.error;
        settings.push_back (setting);
    }

    // The file goes first: loaded later, it could overwrite what the factory preset and the
    // settings put in place.
    if (presetXml != nullptr)
    {
        processor.loadPresetXml (*presetXml);
        label = options.presetFile.getFileName();
    }

    if (presetIndex >= 0)
    {
        // The percentage becomes a fraction, 50 % being 0.5.
        processor.applyFactoryPreset (presetIndex, (float) (options.amountPercent * 0.01));
        label = factoryPresetNames()[presetIndex] + " (" + amountText (options.amountPercent) + ")";
        if (options.presetFile != juce::File())
            label << " over " << options.presetFile.getFileName();
    }

    // In the order given, so a parameter set twice ends with its last value.
    for (const auto& setting : settings)
        processor.setParameterPlain (setting.row, setting.value);

    // The mode belongs to the instance: a preset file leaves it alone, so this holds
    // whatever file was loaded before.
    if (options.latencyModeGiven)
        processor.setLatencyMode (options.latencyMode);

    // A few settings are named in the label; more are counted.
    if (! settings.empty())
    {
        // Key and scale stand in the plot's title already.
        juce::StringArray named;
        for (const auto& setting : settings)
            if (setting.row != Param::key && setting.row != Param::scale)
                named.add (juce::String (paramTable[(size_t) setting.row].id) + " " + formatParamValue (setting.row, setting.value));
        // Up to three are spelled out; the count beyond that leaves out key and scale too.
        const auto settingsText = named.size() <= 3 ? named.joinIntoString (", ")
                                                    : juce::String (named.size()) + " settings";
        const bool presetNamed = presetIndex >= 0 || options.presetFile != juce::File();
        // Without a preset the settings replace "defaults". With only key or scale set the text is
        // empty and the label stays.
        if (settingsText.isNotEmpty())
            label = presetNamed ? label + " + " + settingsText : settingsText;
    }

    // Read back from the processor, so the label is right even if the options gave no mode.
    if (processor.getLatencyMode() != LatencyMode::studio)
        label << ", " << latencyModeName (processor.getLatencyMode()) << " mode";

    // Reached only on success; after an error the caller's string is unchanged.
    if (presetLabel != nullptr)
        *presetLabel = label;
    return {};
}

ProcessorSetup createConfiguredProcessor (const RenderOptions& options)
{
    ProcessorSetup setup;
    auto processor = std::make_unique<ZelvoGruskProcessor>();
    setup.error = configureProcessor (*processor, options, &setup.presetLabel);
    // The processor is handed over only when fully configured; on an error it is destroyed here
    // and setup carries the message.
    if (setup.error.isEmpty())
        setup.processor = std::move (processor);
    return setup;
}
