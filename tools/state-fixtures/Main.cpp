// zg-state-fixtures FOLDER: writes the states this build saves, for later builds to
// load. Each case is the same processor state three ways: NAME.state (the host's
// binary blob), NAME.zgpreset (a preset file) and NAME.values (what the processor
// held when it saved: the preset selection and every parameter's plain value, one
// "id value" line each, as exact decimals). A later build must load both files of a
// case to exactly those values; tests/fixtures/states keeps one folder per state
// version, written once by the build that introduced it.

#include "FactoryPresets.h"
#include "ZelvoGruskProcessor.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{
    juce::String exactDecimal (double value)
    {
        char text[40];
        std::snprintf (text, sizeof (text), "%.9g", value);
        return text;
    }

    juce::String valuesText (const ZelvoGruskProcessor& processor)
    {
        juce::String text;
        text << "presetIndex " << processor.getPresetIndex() << "\n";
        text << "presetAmount " << exactDecimal (processor.getPresetAmount()) << "\n";
        for (int row = 0; row < numParams; ++row)
            text << paramTable[(size_t) row].id << " " << exactDecimal (processor.getParameterPlain (row)) << "\n";
        return text;
    }

    void setEveryParameter (ZelvoGruskProcessor& processor, const std::function<float (int row)>& normalised)
    {
        const auto& parameters = processor.getParameters();
        for (int row = 0; row < numParams; ++row)
            parameters[row]->setValueNotifyingHost (normalised (row));
    }

    struct Case
    {
        std::string name;
        std::function<void (ZelvoGruskProcessor&)> setUp;
    };

    std::vector<Case> cases()
    {
        std::vector<Case> list;
        list.push_back ({ "fresh", [] (ZelvoGruskProcessor&) {} });
        for (int preset = 0; preset < (int) getFactoryPresets().size(); ++preset)
            list.push_back ({ "preset-" + std::to_string (preset) + "-at-65-percent",
                              [preset] (ZelvoGruskProcessor& p) { p.applyFactoryPreset (preset, 0.65f); } });
        list.push_back ({ "no-preset-chosen", [] (ZelvoGruskProcessor& p) { p.applyFactoryPreset (-1, 0.3f); } });
        list.push_back ({ "every-minimum", [] (ZelvoGruskProcessor& p) { setEveryParameter (p, [] (int) { return 0.0f; }); } });
        list.push_back ({ "every-maximum", [] (ZelvoGruskProcessor& p) { setEveryParameter (p, [] (int) { return 1.0f; }); } });
        for (int seed : { 1, 2, 3 })
            list.push_back ({ "random-" + std::to_string (seed), [seed] (ZelvoGruskProcessor& p) {
                                 juce::Random random (seed);
                                 p.applyFactoryPreset (random.nextInt ((int) getFactoryPresets().size()), random.nextFloat());
                                 setEveryParameter (p, [&random] (int) { return random.nextFloat(); });
                             } });
        return list;
    }
}

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "Usage: zg-state-fixtures FOLDER\n");
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "zg-state-fixtures: error: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    for (const auto& c : cases())
    {
        ZelvoGruskProcessor processor;
        c.setUp (processor);

        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        const auto name = juce::String (c.name);
        if (! folder.getChildFile (name + ".state").replaceWithData (blob.getData(), blob.getSize())
            || ! processor.savePresetFile (folder.getChildFile (name + ".zgpreset"))
            || ! folder.getChildFile (name + ".values").replaceWithText (valuesText (processor), false, false, "\n"))
        {
            std::fprintf (stderr, "zg-state-fixtures: error: cannot write %s in %s\n", c.name.c_str(),
                          folder.getFullPathName().toRawUTF8());
            return 1;
        }
    }
    return 0;
}
