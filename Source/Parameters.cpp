/*
 * Turns the rows of paramTable into JUCE parameters, with the row's kind choosing the parameter
 * class, and choice labels and float ranges coming from the two helpers.
 */
#include "Parameters.h"

juce::StringArray makeChoiceLabels (int rowIndex)
{
    juce::StringArray labels;
    const auto list = choiceLabelsFor (rowIndex);
    for (int i = 0; i < list.count; ++i)
        labels.add (juce::String::fromUTF8 (list.labels[i]));
    return labels;
}

juce::NormalisableRange<float> makeFloatRange (const ParamRow& param)
{
    // The final false turns off symmetric skew, so the curve runs from the minimum, as
    // skewFactorFor assumes.
    return { param.minValue, param.maxValue, param.step, skewFactorFor (param), false };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int row = 0; row < numParams; ++row)
    {
        const auto& param = paramTable[(size_t) row];
        // The 1 is JUCE's version hint, kept the same for each row.
        const juce::ParameterID id { param.id, 1 };
        const juce::String name (param.name);

        switch (param.kind)
        {
            case ParamKind::Bool:
                // The table stores defaults as floats, so a switch counts as on above 0.5.
                layout.add (std::make_unique<juce::AudioParameterBool> (id, name, param.defaultValue > 0.5f));
                break;

            case ParamKind::Choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, name, makeChoiceLabels (row),
                                                                          (int) param.defaultValue));
                break;

            case ParamKind::Float:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, name, makeFloatRange (param), param.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (param.unit)));
                break;
        }
    }

    return layout;
}
