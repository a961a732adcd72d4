#pragma once

#include "LatencyMode.h"
#include "ParamTable.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

// The saved state's format, its one writer and its one reader. Host state blobs and
// preset files (the plug-in's and the renderer's) are read here before anything can
// touch a parameter: the text is checked to be plain, well-formed XML of bounded size
// and depth before the framework's parser sees it, and a value that is not a number,
// not finite or out of range never reaches the engine, whose feedback paths would
// carry a NaN forever. Every reader returns nothing for input it cannot trust.

namespace StateIds
{
    // The value-tree state's type, given to it by the processor's constructor.
    inline const juce::Identifier stateType { "STATE" };
    inline const juce::Identifier version { "version" };
    inline const juce::Identifier presetIndex { "presetIndex" };
    inline const juce::Identifier presetAmount { "presetAmount" };
    // The instance's latency mode by name ("live", "live-high"); absent for studio.
    inline const juce::Identifier latencyMode { "latencyMode" };
    // One child per parameter, as the framework's value-tree state writes them.
    inline const juce::Identifier paramType { "PARAM" };
    inline const juce::Identifier paramId { "id" };
    inline const juce::Identifier paramValue { "value" };
}

// The version of the state this build writes. States from before the attribute
// existed read as version 0 and load as they always did; a state from a newer build
// loads what this build knows, and the rest stays at its defaults. A change to what a
// stored value means raises the version, and readStateTree carries older states over.
constexpr int currentStateVersion = 1;

// Everything a saved state holds: the root "STATE" with these attributes, written in
// this order, and one "PARAM" child (id, value) per parameter. The writer writes this
// and nothing else, and the reader keeps this and nothing else, so whatever a state
// carried in, the next save is one the reader accepts and reads back to the same values.
struct StateContents
{
    int version = currentStateVersion;
    int presetIndex = 0;
    float presetAmount = 1.0f;
    // Written only when it is not studio, so a studio state is what it always was; a
    // setting of the instance, which a preset file's load leaves alone.
    LatencyMode latencyMode = LatencyMode::studio;
    ParamSnapshot values {}; // plain values, in table order
};

// The latency mode a tree from readStateTree holds (studio where it names none).
LatencyMode readLatencyMode (const juce::ValueTree& tree);

// The XML a state is saved as. The PARAM children come in the order of `order` (the
// processor's live tree, so a host sees the same text for the same state), then the
// rows it does not name, in table order.
std::unique_ptr<juce::XmlElement> writeStateXml (const StateContents& contents, const juce::ValueTree& order);

// The XML inside a host state blob (the framework's binary wrapper), or nothing.
std::unique_ptr<juce::XmlElement> readStateBlob (const void* data, int sizeInBytes);

// The XML of a preset file (UTF-8 text, at most 1 MiB), or nothing; then `problem`,
// when given, says what is wrong with the file ("is not readable XML: ...").
std::unique_ptr<juce::XmlElement> readPresetFile (const juce::File& file, juce::String* problem = nullptr);

// A "STATE" tree holding only what a state holds: the two preset attributes valid, the
// latency mode where it names one other than studio,
// and one PARAM child per parameter the XML names, with a finite value in its range
// (the child the framework would bind: the last one with the parameter's id). An
// invalid tree when the root is not exactly "STATE".
juce::ValueTree readStateTree (const juce::XmlElement& xml);

// Text from bytes meant as UTF-8 that may not be: every byte that does not start a
// complete, shortest-form sequence of a valid code point becomes U+FFFD. The
// framework's strings trust their UTF-8 and overrun the buffer on a cut sequence.
juce::String stringFromUntrustedUtf8 (const char* bytes, size_t numBytes);

// The version a state's XML declares; 0 when it has none (or none that is a whole number).
int readStateVersion (const juce::XmlElement& xml);
