#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// Reads host state blobs and preset files. Everything read from outside passes
// through here before it can touch a parameter: a value that is not a number, not
// finite or out of range never reaches the engine, whose feedback paths would carry
// a NaN forever. Every reader returns nothing for input it cannot trust.

namespace StateIds
{
    // The value-tree state's type, given to it by the processor's constructor.
    inline const juce::Identifier stateType { "STATE" };
    inline const juce::Identifier presetIndex { "presetIndex" };
    inline const juce::Identifier presetAmount { "presetAmount" };
    // One child per parameter, as the framework's value-tree state writes them.
    inline const juce::Identifier paramType { "PARAM" };
    inline const juce::Identifier paramId { "id" };
    inline const juce::Identifier paramValue { "value" };
}

// The XML inside a host state blob (the framework's binary wrapper), or nothing.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

// The XML of a preset file (UTF-8 text, at most 1 MiB), or nothing.
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file);

// A "STATE" tree made safe to hand to the value-tree state: repeated attributes
// dropped, every parameter value a finite number in its range, "presetIndex" and
// "presetAmount" present and valid. An invalid tree when the root is not "STATE".
juce::ValueTree readStateTree (const juce::XmlElement& xml);
