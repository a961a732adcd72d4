/*
 * Expands the row list ZG_PARAMETERS into paramTable and answers questions about its rows.
 * Defaults, skew, id lookup and smoothing are read from the table and follow when a row changes;
 * choice labels are matched by row in choiceLabelsFor and need their own case.
 */
#include "ParamTable.h"

#include "dsp/Scales.h"

#include <cmath>
#include <cstring>

#define ZG_SPEC_ROW(id, name, kind, mn, mx, def, step, skew, neutral, unit, group, global) \
    ParamSpec { #id, name, ParamKind::kind, mn, mx, def, step, skew, neutral, unit, group, global },

const std::array<ParamSpec, numParams> paramTable { { ZG_PARAMETERS (ZG_SPEC_ROW) } };

#undef ZG_SPEC_ROW

ParamSnapshot defaultSnapshot()
{
    ParamSnapshot s {};
    for (int i = 0; i < numParams; ++i)
        s[(size_t) i] = paramTable[(size_t) i].defaultValue;
    return s;
}

float skewFactorFor (const ParamSpec& spec)
{
    // Keeps the proportion below strictly between 0 and 1, where its logarithm is finite and
    // non-zero; other rows stay linear.
    if (spec.kind != ParamKind::Float || ! (spec.minValue < spec.skewCentre && spec.skewCentre < spec.maxValue))
        return 1.0f;

    // Solves proportion ^ skew = 0.5: for a range of 0 to 100 centred on 25, log 0.5 / log 0.25
    // gives 0.5.
    const float proportion = (spec.skewCentre - spec.minValue) / (spec.maxValue - spec.minValue);
    return std::log (0.5f) / std::log (proportion);
}

int findParamIndex (const char* id)
{
    for (int i = 0; i < numParams; ++i)
        if (std::strcmp (paramTable[(size_t) i].id, id) == 0)
            return i;
    return -1;
}

bool isSmoothedParam (const ParamSpec& spec)
{
    return spec.kind == ParamKind::Float
        && std::strcmp (spec.group, "AUTO-TUNE") != 0
        && std::strcmp (spec.group, "NOTE MAP") != 0;
}

ChoiceList choiceLabelsFor (int rowIndex)
{
    switch (rowIndex)
    {
        case Param::key:     return { keyLabels.data(), (int) keyLabels.size() };
        case Param::scale:   return { scaleLabels().data(), (int) scaleLabels().size() };
        case Param::dblMode: return { doublerModeLabels.data(), (int) doublerModeLabels.size() };
        case Param::dlDiv:   return { delayDivisionLabels.data(), (int) delayDivisionLabels.size() };
        default:             return {};
    }
}
