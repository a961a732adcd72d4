/*
 * Holds the built-in presets as sparse lists of parameter rows and turns one of them, at a chosen
 * strength, into a set of plain values. The list is built on first request and shared by constant
 * reference. Blending starts from the default snapshot, lays the preset's entries over it, then
 * walks the parameter table and mixes each non-global row between its neutral value and that
 * target. Global rows are passed over, so whatever the caller had there survives.
 */
#include "FactoryPresets.h"

namespace
{
    using namespace Param;

    // Order matters: a preset's position here is the index blendFactoryPreset takes, so an
    // insertion in the middle shifts all those after it. Rows a preset leaves out aim at their
    // default, not at their neutral value, which is why the empty first entry still describes a
    // complete setting.
    std::vector<FactoryPreset> buildFactoryPresets()
    {
        // One preset a paragraph, its entries wrapped by hand: the formatter leaves them alone.
        // clang-format off
        return {
            { "Init (Clean)", {} },

            { "1 - Crisp Studio",
              { { tuneAmt, 100.0f }, { retune, 28.0f }, { humanize, 25.0f }, { hyst, 15.0f },
                { hpFreq, 90.0f }, { b1f, 300.0f }, { b1g, -2.5f }, { b3f, 4000.0f }, { b3g, 2.0f },
                { hsGain, 3.0f }, { dsThr, -28.0f }, { dsAmt, 55.0f }, { cpThr, -20.0f },
                { cpRatio, 3.0f }, { cpAtk, 12.0f }, { cpRel, 140.0f }, { cpKnee, 8.0f },
                { cpMake, 2.0f }, { satDrive, 10.0f }, { dbl, 12.0f }, { dlMix, 8.0f },
                { dlSync, 1.0f }, { dlDiv, 3.0f }, { dlFb, 25.0f }, { rvMix, 10.0f },
                { rvSize, 45.0f } } },

            // No tempo sync here: the delay runs free at 320 ms.
            { "2 - K-Vexa",
              { { tuneAmt, 100.0f }, { retune, 0.0f }, { humanize, 0.0f }, { hyst, 8.0f },
                { hpFreq, 100.0f }, { b2g, 1.5f }, { hsGain, 2.0f }, { dsThr, -30.0f },
                { dsAmt, 50.0f }, { cpThr, -24.0f }, { cpRatio, 4.0f }, { cpAtk, 6.0f },
                { cpRel, 100.0f }, { cpMake, 3.0f }, { satDrive, 18.0f }, { dbl, 20.0f },
                { dlMix, 14.0f }, { dlFb, 35.0f }, { dlTime, 320.0f }, { rvMix, 14.0f },
                { rvSize, 50.0f } } },

            { "3 - Dark Trap",
              { { tuneAmt, 100.0f }, { retune, 6.0f }, { humanize, 5.0f }, { hyst, 12.0f },
                { hpFreq, 70.0f }, { lsFreq, 120.0f }, { lsGain, 3.0f }, { b1g, -3.0f },
                { b3f, 3500.0f }, { b3g, -1.5f }, { hsFreq, 9000.0f }, { hsGain, -2.5f },
                { lpFreq, 14000.0f }, { dsFreq, 6500.0f }, { dsThr, -26.0f }, { dsAmt, 60.0f },
                { cpThr, -22.0f }, { cpRatio, 4.5f }, { cpAtk, 5.0f }, { cpRel, 90.0f },
                { cpMake, 4.0f }, { satDrive, 30.0f }, { dbl, 25.0f }, { dblVoices, 3.0f },
                { dblDelay, 28.0f }, { dlMix, 20.0f }, { dlSync, 1.0f }, { dlDiv, 2.0f },
                { dlFb, 40.0f }, { dlTone, 3500.0f }, { rvMix, 22.0f }, { rvSize, 70.0f },
                { rvDamp, 70.0f }, { rvPre, 35.0f } } },

            { "4 - Zelvo Pro",
              { { tuneAmt, 100.0f }, { retune, 12.0f }, { humanize, 15.0f }, { hyst, 12.0f },
                { hpFreq, 85.0f }, { b1g, -2.0f }, { b2g, 1.0f }, { b3g, 2.5f },
                { hsFreq, 11000.0f }, { hsGain, 4.0f }, { dsThr, -30.0f }, { dsAmt, 55.0f },
                { cpThr, -22.0f }, { cpRatio, 3.5f }, { cpAtk, 9.0f }, { cpRel, 120.0f },
                { cpMake, 3.0f }, { satDrive, 14.0f }, { dbl, 30.0f }, { dlMix, 12.0f },
                { dlSync, 1.0f }, { dlDiv, 3.0f }, { rvMix, 16.0f }, { rvSize, 55.0f },
                { rvPre, 25.0f } } },

            { "5 - ZELVO PRO MAX",
              { { tuneAmt, 100.0f }, { retune, 4.0f }, { humanize, 10.0f }, { hyst, 12.0f },
                { hpFreq, 95.0f }, { lsFreq, 120.0f }, { lsGain, 2.5f }, { b1f, 280.0f },
                { b1g, -3.0f }, { b1q, 1.4f }, { b2f, 2000.0f }, { b2g, 1.5f }, { b2q, 0.9f },
                { b3f, 4500.0f }, { b3g, 2.5f }, { b3q, 0.8f }, { hsFreq, 12000.0f },
                { hsGain, 4.5f }, { dsFreq, 7200.0f }, { dsThr, -32.0f }, { dsAmt, 65.0f },
                { cpThr, -24.0f }, { cpRatio, 4.0f }, { cpAtk, 8.0f }, { cpRel, 110.0f },
                { cpKnee, 10.0f }, { cpMake, 4.0f }, { cpMix, 85.0f }, { satDrive, 22.0f },
                { satMix, 70.0f }, { dbl, 38.0f }, { dblVoices, 4.0f }, { dblDelay, 24.0f },
                { dblDetune, 12.0f }, { dblWidth, 100.0f }, { dblTone, 10000.0f },
                { dlMix, 18.0f }, { dlSync, 1.0f }, { dlDiv, 4.0f }, { dlFb, 32.0f },
                { dlTone, 4800.0f }, { dlHp, 180.0f }, { dlPing, 1.0f }, { rvMix, 20.0f },
                { rvSize, 62.0f }, { rvDamp, 55.0f }, { rvPre, 28.0f }, { rvWidth, 100.0f },
                { rvLow, 220.0f }, { rvHigh, 11000.0f } } },
        };
        // clang-format on
    }
}

// The first call allocates and fills the whole list; later calls return the same object, so
// references into it stay valid while the program runs.
const std::vector<FactoryPreset>& getFactoryPresets()
{
    // A function-local static is built exactly once, even with several threads asking.
    static const std::vector<FactoryPreset> presets = buildFactoryPresets();
    return presets;
}

void blendFactoryPreset (int presetIndex, float amount, ParamSnapshot& values)
{
    const auto& presets = getFactoryPresets();

    // Starting from the defaults gives rows the preset does not name a value to blend towards.
    // Such a row still moves with the amount if its default differs from its neutral value.
    ParamSnapshot target = defaultSnapshot();
    // An index outside the list leaves the defaults as the target, the same result as the empty
    // first preset. Entries apply in order, so a row named twice would take the later value.
    if (presetIndex >= 0 && presetIndex < (int) presets.size())
        for (const auto& entry : presets[(size_t) presetIndex].entries)
            if (entry.rowIndex >= 0 && entry.rowIndex < numParams)
                target[(size_t) entry.rowIndex] = entry.value;

    // Written so that NaN fails both comparisons and lands on the neutral setting.
    const float floatShare = amount > 0.0f ? (amount < 1.0f ? amount : 1.0f) : 0.0f;
    // NaN compares false here too, so switches and choices stay neutral along with the floats.
    const bool switchesToTarget = amount >= 0.5f;

    for (size_t row = 0; row < (size_t) numParams; ++row)
    {
        const auto& param = paramTable[row];
        if (param.global)
            continue;

        // With a neutral value of 0 and a target of 3, an amount of 0.5 gives a float row 0.5 * (3
        // - 0) + 0 = 1.5. Other kinds have no usable halfway value and jump instead: at 0.49 they
        // are still neutral, at 0.5 they hold the target.
        float value = param.kind == ParamKind::Float
                        ? floatShare * (target[row] - param.neutralValue) + param.neutralValue
                        : (switchesToTarget ? target[row] : param.neutralValue);

        // Keeps a preset value outside the row's range, or a rounding overshoot of the blend, out
        // of the snapshot.
        value = value < param.minValue ? param.minValue : (value > param.maxValue ? param.maxValue : value);
        values[row] = value;
    }
}
