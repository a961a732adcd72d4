/*
 * Builds the parameter table from the ZG_PARAMETERS list and answers questions about its rows.
 * Since the Param indices expand from the same list, a row's position in the array and its index
 * agree.
 */
#include "ParamTable.h"

#include "Scales.h"

#include <cmath>
#include <cstring>

#define ZG_PARAM_ROW(id, name, kind, mn, mx, def, step, skew, neutral, unit, group, global) \
    ParamRow { #id, name, ParamKind::kind, mn, mx, def, step, skew, neutral, unit, group, global },

const std::array<ParamRow, numParams> paramTable { { ZG_PARAMETERS (ZG_PARAM_ROW) } };

#undef ZG_PARAM_ROW

ParamSnapshot defaultSnapshot()
{
    ParamSnapshot s {};
    for (int i = 0; i < numParams; ++i)
        s[(size_t) i] = paramTable[(size_t) i].defaultValue;
    return s;
}

// Solves proportion^skew = 0.5. For retune, 0 to 500 with centre 60, the proportion is 0.12 and
// the exponent about 0.327.
float skewFactorFor (const ParamRow& param)
{
    // A centre of 0 lies inside ranges such as -24 to 24, but the proportion is then 0.5 and the
    // exponent still 1.
    if (param.kind != ParamKind::Float || ! (param.minValue < param.skewCentre && param.skewCentre < param.maxValue))
        return 1.0f;

    const float proportion = (param.skewCentre - param.minValue) / (param.maxValue - param.minValue);
    return std::log (0.5f) / std::log (proportion);
}

int findParamIndex (const char* id)
{
    for (int i = 0; i < numParams; ++i)
        if (std::strcmp (paramTable[(size_t) i].id, id) == 0)
            return i;
    return -1;
}

bool isSmoothedParam (const ParamRow& param)
{
    return param.kind == ParamKind::Float
        && std::strcmp (param.group, "AUTO-TUNE") != 0
        && std::strcmp (param.group, "NOTE MAP") != 0;
}

ChoiceList choiceLabelsFor (int rowIndex)
{
    switch (rowIndex)
    {
        case Param::key: return { keyLabels.data(), (int) keyLabels.size() };
        case Param::scale: return { scaleLabels().data(), (int) scaleLabels().size() };
        case Param::dblMode: return { doublerModeLabels.data(), (int) doublerModeLabels.size() };
        case Param::dlDiv: return { delayDivisionLabels.data(), (int) delayDivisionLabels.size() };
        default: return {};
    }
}
