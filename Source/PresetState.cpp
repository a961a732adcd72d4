/*
 * Converts the parameter state, with the preset index and amount, to XML and back. Host state and
 * preset files share createPresetXml for writing and loadPresetXml for reading, so both carry the
 * same content.
 */
#include "ZelvoGruskProcessor.h"

std::unique_ptr<juce::XmlElement> ZelvoGruskProcessor::createPresetXml()
{
    auto state = valueTreeState.copyState();
    // Set on the copy, so saving leaves the live tree unchanged.
    state.setProperty ("presetIndex", presetIndex.load(), nullptr);
    state.setProperty ("presetAmount", (double) presetAmount.load(), nullptr);
    return state.createXml();
}

void ZelvoGruskProcessor::loadPresetXml (const juce::XmlElement& xml)
{
    if (! xml.hasTagName (valueTreeState.state.getType()))
        return;
    auto tree = juce::ValueTree::fromXml (xml);
    // Where these properties are absent, the state reads as index 0, "Init (Clean)", at full
    // amount.
    presetIndex.store ((int) tree.getProperty ("presetIndex", 0));
    presetAmount.store ((float) (double) tree.getProperty ("presetAmount", 1.0));
    valueTreeState.replaceState (tree);
}

void ZelvoGruskProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    if (auto xml = createPresetXml())
        copyXmlToBinary (*xml, destData);
}

void ZelvoGruskProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary (data, sizeInBytes))
        loadPresetXml (*xml);
}

bool ZelvoGruskProcessor::savePresetFile (const juce::File& file)
{
    auto xml = createPresetXml();
    return xml != nullptr && xml->writeTo (file);
}

bool ZelvoGruskProcessor::loadPresetFile (const juce::File& file)
{
    auto xml = juce::XmlDocument::parse (file);
    if (xml == nullptr)
        return false;
    loadPresetXml (*xml);
    return true;
}
