/*
 * Joins the factory presets and the user's preset files into one run of positions, factory presets
 * first. The files keep the order of the last rescan, so a position past the factory presets holds
 * good only until the next one.
 */
#include "PresetList.h"

#include "FactoryPresets.h"

PresetList::PresetList (juce::File userFolder) : folder (std::move (userFolder))
{
    rescan();
}

void PresetList::rescan()
{
    userFiles.clear();
    if (folder == juce::File() || ! folder.isDirectory())
        return;

    // Natural order compares numbers by value, so "Take 2" comes before "Take 10".
    userFiles = folder.findChildFiles (juce::File::findFiles, false, juce::String ("*") + extension);
    std::sort (userFiles.begin(), userFiles.end(), [] (const juce::File& a, const juce::File& b) {
        return a.getFileName().compareNatural (b.getFileName()) < 0;
    });
}

int PresetList::size() const noexcept
{
    return (int) getFactoryPresets().size() + userFiles.size();
}

// With six factory presets, position 7 is userFiles[1]. A position outside the list gives an entry
// with index -1 and an empty file.
PresetList::Entry PresetList::entry (int position) const
{
    const int factory = (int) getFactoryPresets().size();
    if (position >= 0 && position < factory)
        return { position, {} };
    if (position >= factory && position < size())
        return { -1, userFiles[position - factory] };
    return {};
}

int PresetList::positionOf (const PresetOrigin& origin, int presetIndex) const
{
    const int factory = (int) getFactoryPresets().size();
    if (origin.kind == PresetOrigin::Kind::factory)
        return presetIndex >= 0 && presetIndex < factory ? presetIndex : -1;
    if (origin.kind == PresetOrigin::Kind::file)
        for (int i = 0; i < userFiles.size(); ++i)
            if (userFiles[i] == origin.file)
                return factory + i;
    return -1;
}

int PresetList::step (int position, int direction) const
{
    const int n = size();
    if (n == 0)
        return -1;
    if (position < 0)
        return direction > 0 ? 0 : n - 1;
    // Adding n before the second remainder keeps a step back from 0 positive: with 8 presets, -1
    // becomes 7.
    return ((position + direction) % n + n) % n;
}
