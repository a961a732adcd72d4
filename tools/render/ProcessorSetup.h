#pragma once

#include "RenderOptions.h"
#include "ZelvoGruskProcessor.h"

#include <memory>

// Names of the factory presets, in index order.
juce::StringArray factoryPresetNames();

// Index of a factory preset from a command-line word: its number, its full name or
// its name without the "N - " prefix (case does not matter). -1 when none matches.
int findFactoryPreset (const juce::String& nameOrNumber);

// Empty when the file exists and holds a Zelvo Grusk state, read as the plug-in reads
// a preset file; otherwise what is wrong.
juce::String checkPresetFile (const juce::File& file);

struct ProcessorSetup
{
    std::unique_ptr<ZelvoGruskProcessor> processor;
    juce::String presetLabel; // "4 - Zelvo Pro (100 %)", the preset file's name, or "defaults"
    juce::String error;       // empty on success; then processor is set
};

// Applies, in this order, the preset file, the factory preset and the --set values,
// all through the processor's own calls (loadPresetXml on the file as the plug-in's
// reader gives it, applyFactoryPreset, setParameterPlain). Every value is checked before the first one is applied, so a
// bad option leaves the processor untouched.
juce::String configureProcessor (ZelvoGruskProcessor& processor, const RenderOptions& options,
                                 juce::String* presetLabel = nullptr);

// A fresh processor configured from the options.
ProcessorSetup createConfiguredProcessor (const RenderOptions& options);
