#pragma once

#include "../PresetOrigin.h"

#include <juce_core/juce_core.h>

// The presets the preset box offers, in its order: the factory presets, then the user's
// preset files of one folder (the SAVE dialog's start folder), by name. The previous and
// next buttons walk this order and wrap around.
class PresetList
{
public:
    explicit PresetList (juce::File userFolder);

    // Reads the folder again (a file saved or deleted since shows up or goes).
    void rescan();

    const juce::File& getUserFolder() const noexcept { return folder; }
    const juce::Array<juce::File>& getUserFiles() const noexcept { return userFiles; }

    struct Entry
    {
        int factoryIndex = -1; // 0 ... 5, or -1 for a user file
        juce::File file;
    };
    int size() const noexcept;
    Entry entry (int position) const;

    // Where the current settings stand in the list: the factory preset or the listed file
    // they came from; -1 for none (a restored state, a file from elsewhere).
    int positionOf (const PresetOrigin& origin, int presetIndex) const;
    // One step from `position` (-1: from before the first), wrapping around.
    int step (int position, int direction) const;

    static constexpr const char* extension = ".zgpreset";

private:
    juce::File folder;
    juce::Array<juce::File> userFiles;
};
