#include "ZelvoGruskProcessor.h"

#include "FactoryPresets.h"

#include <cmath>

void ZelvoGruskProcessor::applyFactoryPreset (int index, float amount)
{
    // Stored before any parameter moves, so that a state saved while the preset is
    // being applied already names it. The amount is kept as given; only a non-finite
    // one is replaced by the end it acts as, so the state never carries NaN.
    presetIndex.store (index);
    presetAmount.store (std::isfinite (amount) ? amount : (amount > 0.0f ? 1.0f : 0.0f));

    ParamSnapshot values = defaultSnapshot();
    blendFactoryPreset (index, amount, values);

    for (int row = 0; row < numParams; ++row)
        if (! paramTable[(size_t) row].global)
            setParameterPlain (row, values[(size_t) row]);
}

void ZelvoGruskProcessor::applyDoublerMode (int mode)
{
    setParameterPlain (Param::dblMode, (float) mode);

    const auto& modeTemplate = doublerModeTemplates[(size_t) juce::jlimit (0, (int) doublerModeTemplates.size() - 1, mode)];
    setParameterPlain (Param::dblVoices, modeTemplate.voices);
    setParameterPlain (Param::dblDelay, modeTemplate.delayMs);
    setParameterPlain (Param::dblDetune, modeTemplate.detuneCents);
    setParameterPlain (Param::dblWidth, modeTemplate.widthPercent);
    setParameterPlain (Param::dblOct, modeTemplate.octavePercent);

    if (getParameterPlain (Param::dbl) < doublerAudibleThreshold)
        setParameterPlain (Param::dbl, doublerAmountOnModeChoice);
}
