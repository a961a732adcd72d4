#include "Parameters.h"

juce::StringArray makeChoiceLabels (int rowIndex)
{
    juce::StringArray labels;
    const auto list = choiceLabelsFor (rowIndex);
    for (int i = 0; i < list.count; ++i)
        labels.add (juce::String::fromUTF8 (list.labels[i]));
    return labels;
}

juce::NormalisableRange<float> makeFloatRange (const ParamSpec& spec)
{
    return { spec.minValue, spec.maxValue, spec.step, skewFactorFor (spec), false };
}

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (int row = 0; row < numParams; ++row)
    {
        const auto& spec = paramTable[(size_t) row];
        const juce::ParameterID id { spec.id, 1 };
        const juce::String name (spec.name);

        switch (spec.kind)
        {
            case ParamKind::Bool:
                layout.add (std::make_unique<juce::AudioParameterBool> (id, name, spec.defaultValue > 0.5f));
                break;

            case ParamKind::Choice:
                layout.add (std::make_unique<juce::AudioParameterChoice> (id, name, makeChoiceLabels (row),
                                                                          (int) spec.defaultValue));
                break;

            case ParamKind::Float:
                layout.add (std::make_unique<juce::AudioParameterFloat> (
                    id, name, makeFloatRange (spec), spec.defaultValue,
                    juce::AudioParameterFloatAttributes().withLabel (spec.unit)));
                break;
        }
    }

    return layout;
}
