#pragma once

// What the state and preset-file tests compare: every parameter's plain value and
// the factory-preset selection of a processor.

#include "ZelvoGruskProcessor.h"

#include <vector>

namespace processorvalues
{
    inline std::vector<float> plainValues (const ZelvoGruskProcessor& processor)
    {
        std::vector<float> values;
        for (int row = 0; row < numParams; ++row)
            values.push_back (processor.getParameterPlain (row));
        return values;
    }

    // Every parameter, global ones included, at a random point of its range.
    inline void randomiseEveryParameter (ZelvoGruskProcessor& processor, juce::Random& random)
    {
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (random.nextFloat());
    }

    struct Snapshot
    {
        std::vector<float> values;
        int presetIndex;
        float presetAmount;

        bool operator== (const Snapshot& other) const
        {
            return values == other.values && presetIndex == other.presetIndex && presetAmount == other.presetAmount;
        }
    };

    inline Snapshot snapshotOf (const ZelvoGruskProcessor& processor)
    {
        return { plainValues (processor), processor.getPresetIndex(), processor.getPresetAmount() };
    }
}
