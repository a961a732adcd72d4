/*
 * Converts parameter values between text and the floats the parameters hold, guided by the rows of
 * the parameter table. resolveParamSetting() finds the row by id, reads the text according to the
 * row's kind, and returns either a row with a value or an error message. formatParamValue() goes
 * the other way, and describeParameter() builds a help entry from it and the row's limits. The
 * number helpers are shared, so errors, values and help show the same decimals and units.
 */
#include "ParameterValues.h"

#include "ParamTable.h"

#include <cmath>
#include <cstdlib>

namespace
{
    juce::String withUnit (const juce::String& number, const ParamRow& param)
    {
        const juce::String unit (param.unit);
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
        // A step of 0.01 takes two rounds to reach 1, hence two decimals; three is the most. The
        // limit is 0.999 because repeated float multiplication may land just short of 1.
        for (float s = step; decimals < 3 && s < 0.999f; s *= 10.0f)
            ++decimals;
        if (decimals == 0)
            return juce::String (juce::roundToInt (value));
        auto text = juce::String (value, decimals);
        // Turns "1.50" into "1.5" and "2.0" into "2". Only text with a point is trimmed, or "10"
        // would lose its zero.
        if (text.containsChar ('.'))
            text = text.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
        // A small negative value such as -0.04 at one decimal rounds to "-0.0", which the trimming
        // leaves as "-0".
        return text == "-0" ? juce::String ("0") : text;
    }

    juce::String rangeError (const ParamRow& param, const juce::String& valueText)
    {
        return "value " + valueText + " for " + param.id + " is out of range ("
             + formatNumber (param.minValue, param.step) + " to "
             + withUnit (formatNumber (param.maxValue, param.step), param) + ")";
    }

    ParamSetting failure (juce::String message)
    {
        ParamSetting s;
        s.error = std::move (message);
        return s;
    }
}

// The whole text has to be one finite number: "12abc", "inf" and blank text are refused. On
// failure result keeps its old value.
bool parseNumber (const juce::String& text, double& result)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double value = std::strtod (utf8.c_str(), &end);
    // strtod() leaves end at the first character it could not use, so anything but the terminator
    // there means trailing text.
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

    const auto& param = paramTable[(size_t) row];
    const auto text = valueText.trim();
    ParamSetting result;
    result.row = row;

    switch (param.kind)
    {
        case ParamKind::Bool:
        {
            const auto word = text.toLowerCase();
            if (word == "on" || word == "1" || word == "true" || word == "yes")
                result.value = 1.0f;
            else if (word == "off" || word == "0" || word == "false" || word == "no")
                result.value = 0.0f;
            else
                return failure ("value '" + valueText + "' for " + param.id + " is not on/off (or 1/0)");
            return result;
        }

        case ParamKind::Choice:
        {
            // Labels are tried before indices, so a label that is itself a number wins over the
            // position of that number.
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
            // Only whole numbers count as an index: "2.0" passes and "2.5" does not.
            if (! parseNumber (text, index) || index != std::floor (index))
                return failure ("value '" + valueText + "' for " + param.id
                                + " is neither one of its labels nor an index (zelvo-render --help lists them)");
            if (index < 0.0 || index >= (double) list.count)
                return failure ("index " + text + " for " + param.id + " is out of range (0 to "
                                + juce::String (list.count - 1) + ")");
            result.value = (float) index;
            return result;
        }

        case ParamKind::Float:
        {
            double value = 0.0;
            // The number must come without its unit; "50%" is refused, although formatParamValue()
            // shows percentages that way.
            if (! parseNumber (text, value))
                return failure ("value '" + valueText + "' for " + param.id + " is not a number");
            // Compared as the 32-bit floats the parameters hold, so "0.1" is inside a
            // range that starts at 0.1f.
            const auto plain = (float) value;
            if (! (plain >= param.minValue && plain <= param.maxValue))
                return failure (rangeError (param, text));
            result.value = plain;
            return result;
        }
    }

    return failure ("parameter " + id + " has an unknown kind");
}

// row is used as an index unchecked, so it must be a valid table row.
juce::String formatParamValue (int row, float value)
{
    const auto& param = paramTable[(size_t) row];
    switch (param.kind)
    {
        case ParamKind::Bool:
            return value > 0.5f ? "on" : "off";

        case ParamKind::Choice:
        {
            const auto list = choiceLabelsFor (row);
            const int index = (int) value;
            // A value outside the labels is shown as its bare number instead of reading past the
            // list.
            if (index >= 0 && index < list.count)
                return juce::String::fromUTF8 (list.labels[index]);
            return juce::String (index);
        }

        case ParamKind::Float:
            return withUnit (formatNumber (value, param.step), param);
    }
    return {};
}

juce::String describeParameter (int row)
{
    const auto& param = paramTable[(size_t) row];
    // Two spaces plus columns of 11 and 18 put the description at column 31, which the indent for
    // wrapped labels below has to match.
    auto line = "  " + juce::String (param.id).paddedRight (' ', 11) + juce::String (param.name).paddedRight (' ', 18);

    switch (param.kind)
    {
        case ParamKind::Bool:
            line << "on/off, default " << formatParamValue (row, param.defaultValue);
            break;

        case ParamKind::Choice:
        {
            line << "choice, default " << (int) param.defaultValue << ":";
            // The labels wrapped under the description, a few to a line.
            const auto list = choiceLabelsFor (row);
            const juce::String indent ("\n" + juce::String::repeatedString (" ", 31));
            // Starts above the limit of 60 so that the first label already goes onto a line of its
            // own under the description.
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
                // The extra 2 stands for the comma and space before the next label. With 55
                // counted so far, a label of 6 characters would make 61 and moves to a new line.
                lineLength += item.length() + 2;
            }
            break;
        }

        case ParamKind::Float:
            // The unit follows only the upper limit, as in "0 to 100%".
            line << formatNumber (param.minValue, param.step) << " to " << withUnit (formatNumber (param.maxValue, param.step), param)
                 << ", default " << formatParamValue (row, param.defaultValue)
                 << ", step " << formatNumber (param.step, param.step);
            break;
    }
    return line;
}
