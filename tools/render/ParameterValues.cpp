#include "ParameterValues.h"

#include "ParamTable.h"

#include <cmath>
#include <cstdlib>

namespace
{
    juce::String withUnit (const juce::String& number, const ParamSpec& spec)
    {
        const juce::String unit (spec.unit);
        if (unit.isEmpty())
            return number;
        if (unit == "%" || unit == ":1")
            return number + unit;
        return number + " " + unit;
    }

    // As many decimals as the step implies, so 0.1-step rows show "-0.3" and not
    // "-0.30000001".
    juce::String formatNumber (float value, float step)
    {
        int decimals = 0;
        for (float s = step; decimals < 3 && s < 0.999f; s *= 10.0f)
            ++decimals;
        if (decimals == 0)
            return juce::String (juce::roundToInt (value));
        auto text = juce::String (value, decimals);
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String rangeError (const ParamSpec& spec, const juce::String& valueText)
    {
        return "value " + valueText + " for " + spec.id + " is out of range ("
             + formatNumber (spec.minValue, spec.step) + " to "
             + withUnit (formatNumber (spec.maxValue, spec.step), spec) + ")";
    }

    ParamSetting failure (juce::String message)
    {
        ParamSetting s;
        s.error = std::move (message);
        return s;
    }
}

bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (value))
        return false;

    result = value;
    return true;
}

ParamSetting resolveParamSetting (const juce::String& id, const juce::String& valueText)
{
    const int row = findParamIndex (id.toRawUTF8());
    if (row < 0)
        return failure ("unknown parameter id '" + id + "' (zelvo-render --help lists them)");

    const auto& spec = paramTable[(size_t) row];
    const auto text = valueText.trim();
    ParamSetting result;
    result.row = row;

    switch (spec.kind)
    {
        case ParamKind::Bool:
        {
            const auto word = text.toLowerCase();
            if (word == "on" || word == "1" || word == "true" || word == "yes")
                result.value = 1.0f;
            else if (word == "off" || word == "0" || word == "false" || word == "no")
                result.value = 0.0f;
            else
                return failure ("value '" + valueText + "' for " + spec.id + " is not on/off (or 1/0)");
            return result;
        }

        case ParamKind::Choice:
        {
            const auto list = choiceLabelsFor (row);
            for (int i = 0; i < list.count; ++i)
            {
                if (text.equalsIgnoreCase (juce::String::fromUTF8 (list.labels[i])))
                {
                    result.value = (float) i;
                    return result;
                }
            }

            double index = 0.0;
            if (! parseNumber (text, index) || index != std::floor (index))
                return failure ("value '" + valueText + "' for " + spec.id
                                + " is neither one of its labels nor an index (zelvo-render --help lists them)");
            if (index < 0.0 || index >= (double) list.count)
                return failure ("index " + text + " for " + spec.id + " is out of range (0 to "
                                + juce::String (list.count - 1) + ")");
            result.value = (float) index;
            return result;
        }

        case ParamKind::Float:
        {
            double value = 0.0;
            if (! parseNumber (text, value))
                return failure ("value '" + valueText + "' for " + spec.id + " is not a number");
            // Compared as the 32-bit floats the parameters hold, so "0.1" is inside a
            // range that starts at 0.1f.
            const auto plain = (float) value;
            if (! (plain >= spec.minValue && plain <= spec.maxValue))
                return failure (rangeError (spec, text));
            result.value = plain;
            return result;
        }
    }

    return failure ("parameter " + id + " has an unknown kind");
}

juce::String formatParamValue (int row, float value)
{
    const auto& spec = paramTable[(size_t) row];
    switch (spec.kind)
    {
        case ParamKind::Bool:
            return value > 0.5f ? "on" : "off";

        case ParamKind::Choice:
        {
            const auto list = choiceLabelsFor (row);
            const int index = (int) value;
            if (index >= 0 && index < list.count)
                return juce::String::fromUTF8 (list.labels[index]);
            return juce::String (index);
        }

        case ParamKind::Float:
            return withUnit (formatNumber (value, spec.step), spec);
    }
    return {};
}

juce::String describeParameter (int row)
{
    const auto& spec = paramTable[(size_t) row];
    auto line = "  " + juce::String (spec.id).paddedRight (' ', 11) + juce::String (spec.name).paddedRight (' ', 18);

    switch (spec.kind)
    {
        case ParamKind::Bool:
            line << "on/off, default " << formatParamValue (row, spec.defaultValue);
            break;

        case ParamKind::Choice:
        {
            line << "choice, default " << (int) spec.defaultValue << ":";
            // The labels wrapped under the description, a few to a line.
            const auto list = choiceLabelsFor (row);
            const juce::String indent ("\n" + juce::String::repeatedString (" ", 31));
            int lineLength = 1000;
            for (int i = 0; i < list.count; ++i)
            {
                const auto item = juce::String (i) + " \"" + juce::String::fromUTF8 (list.labels[i]) + "\"";
                if (lineLength + item.length() > 60)
                {
                    line << indent;
                    lineLength = 0;
                }
                else
                {
                    line << ", ";
                }
                line << item;
                lineLength += item.length() + 2;
            }
            break;
        }

        case ParamKind::Float:
            line << formatNumber (spec.minValue, spec.step) << " to " << withUnit (formatNumber (spec.maxValue, spec.step), spec)
                 << ", default " << formatParamValue (row, spec.defaultValue)
                 << ", step " << formatNumber (spec.step, spec.step);
            break;
    }
    return line;
}
