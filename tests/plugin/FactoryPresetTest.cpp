/*
 * Checks the factory presets at three levels: the entry lists, the blend between neutral and
 * preset values, and the parameters of a real processor after a preset is applied. The
 * hand-written table is the reference for the lists; once they are known to match, later tests
 * take expected values from the lists and from paramTable. The pure blend works on a snapshot, and
 * the apply tests compare the processor with that snapshot, allowing for each parameter's step.
 * Doubler mode templates and a run of loud noise through every preset complete the set.
 */
#include "FactoryPresets.h"
#include "ZelvoGruskProcessor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    // NaN marks an empty cell because 0 is a real preset value, as in retune for preset 2. It is
    // unequal even to itself, so it has to be detected with std::isnan and not with ==.
    constexpr float unlisted = std::numeric_limits<float>::quiet_NaN();

    // The preset table as the sound designers wrote it: row, default, then the value of
    // presets 1 to 5 ("unlisted" where a preset leaves the row at its default).
    struct PresetTableRow
    {
        int row;
        float defaultValue;
        std::array<float, 5> values;
    };

    // A cell that repeats the default is still a listed entry, such as b1f at 300 for preset 1 or
    // dlPing at 1 for preset 5. Such cells count towards the entry totals, so replacing them with
    // "unlisted" breaks the match.
    const std::vector<PresetTableRow> presetTable {
        { Param::tuneAmt, 100, { 100, 100, 100, 100, 100 } },
        { Param::retune, 15, { 28, 0, 6, 12, 4 } },
        { Param::humanize, 0, { 25, 0, 5, 15, 10 } },
        { Param::hyst, 10, { 15, 8, 12, 12, 12 } },
        { Param::hpFreq, 80, { 90, 100, 70, 85, 95 } },
        { Param::lsFreq, 150, { unlisted, unlisted, 120, unlisted, 120 } },
        { Param::lsGain, 0, { unlisted, unlisted, 3, unlisted, 2.5f } },
        { Param::b1f, 300, { 300, unlisted, unlisted, unlisted, 280 } },
        { Param::b1g, 0, { -2.5f, unlisted, -3, -2, -3 } },
        { Param::b1q, 1.2f, { unlisted, unlisted, unlisted, unlisted, 1.4f } },
        { Param::b2f, 1500, { unlisted, unlisted, unlisted, unlisted, 2000 } },
        { Param::b2g, 0, { unlisted, 1.5f, unlisted, 1, 1.5f } },
        { Param::b2q, 1, { unlisted, unlisted, unlisted, unlisted, 0.9f } },
        { Param::b3f, 4000, { 4000, unlisted, 3500, unlisted, 4500 } },
        { Param::b3g, 0, { 2, unlisted, -1.5f, 2.5f, 2.5f } },
        { Param::b3q, 1, { unlisted, unlisted, unlisted, unlisted, 0.8f } },
        { Param::hsFreq, 10000, { unlisted, unlisted, 9000, 11000, 12000 } },
        { Param::hsGain, 0, { 3, 2, -2.5f, 4, 4.5f } },
        { Param::lpFreq, 20000, { unlisted, unlisted, 14000, unlisted, unlisted } },
        { Param::dsFreq, 7000, { unlisted, unlisted, 6500, unlisted, 7200 } },
        { Param::dsThr, -30, { -28, -30, -26, -30, -32 } },
        { Param::dsAmt, 50, { 55, 50, 60, 55, 65 } },
        { Param::cpThr, -18, { -20, -24, -22, -22, -24 } },
        { Param::cpRatio, 3, { 3, 4, 4.5f, 3.5f, 4 } },
        { Param::cpAtk, 8, { 12, 6, 5, 9, 8 } },
        { Param::cpRel, 120, { 140, 100, 90, 120, 110 } },
        { Param::cpKnee, 6, { 8, unlisted, unlisted, unlisted, 10 } },
        { Param::cpMake, 0, { 2, 3, 4, 3, 4 } },
        { Param::cpMix, 100, { unlisted, unlisted, unlisted, unlisted, 85 } },
        { Param::satDrive, 0, { 10, 18, 30, 14, 22 } },
        { Param::satMix, 100, { unlisted, unlisted, unlisted, unlisted, 70 } },
        { Param::dbl, 0, { 12, 20, 25, 30, 38 } },
        { Param::dblVoices, 2, { unlisted, unlisted, 3, unlisted, 4 } },
        { Param::dblDelay, 22, { unlisted, unlisted, 28, unlisted, 24 } },
        { Param::dblDetune, 10, { unlisted, unlisted, unlisted, unlisted, 12 } },
        { Param::dblWidth, 100, { unlisted, unlisted, unlisted, unlisted, 100 } },
        { Param::dblTone, 9000, { unlisted, unlisted, unlisted, unlisted, 10000 } },
        { Param::dlMix, 0, { 8, 14, 20, 12, 18 } },
        { Param::dlTime, 350, { unlisted, 320, unlisted, unlisted, unlisted } },
        { Param::dlSync, 0, { 1, unlisted, 1, 1, 1 } },
        { Param::dlDiv, 3, { 3, unlisted, 2, 3, 4 } },
        { Param::dlFb, 30, { 25, 35, 40, unlisted, 32 } },
        { Param::dlTone, 5000, { unlisted, unlisted, 3500, unlisted, 4800 } },
        { Param::dlHp, 150, { unlisted, unlisted, unlisted, unlisted, 180 } },
        { Param::dlPing, 1, { unlisted, unlisted, unlisted, unlisted, 1 } },
        { Param::rvMix, 0, { 10, 14, 22, 16, 20 } },
        { Param::rvSize, 55, { 45, 50, 70, 55, 62 } },
        { Param::rvDamp, 50, { unlisted, unlisted, 70, unlisted, 55 } },
        { Param::rvPre, 20, { unlisted, unlisted, 35, 25, 28 } },
        { Param::rvWidth, 100, { unlisted, unlisted, unlisted, unlisted, 100 } },
        { Param::rvLow, 200, { unlisted, unlisted, unlisted, unlisted, 220 } },
        { Param::rvHigh, 10000, { unlisted, unlisted, unlisted, unlisted, 11000 } },
    };

    // Collects every match instead of stopping at the first, so that a row listed twice shows up
    // as a size of 2. The pointers lead into the preset passed in and are valid only while its
    // entries stay in place.
    std::vector<const FactoryPresetEntry*> entriesFor (const FactoryPreset& preset, int row)
    {
        std::vector<const FactoryPresetEntry*> found;
        for (const auto& entry : preset.entries)
            if (entry.rowIndex == row)
                found.push_back (&entry);
        return found;
    }

    // Starts from the defaults because the blend leaves global rows untouched; without them those
    // rows would have no defined value to compare.
    ParamSnapshot blended (int index, float amount)
    {
        ParamSnapshot values = defaultSnapshot();
        blendFactoryPreset (index, amount, values);
        return values;
    }

    // Parameters that are not floats move in whole numbers, so their step counts as 1.
    float stepOf (int row)
    {
        return paramTable[(size_t) row].kind == ParamKind::Float ? paramTable[(size_t) row].step : 1.0f;
    }

    // Records the preset fields the moment the first parameter moves.
    struct FirstChangeRecorder : juce::AudioProcessorParameter::Listener
    {
        explicit FirstChangeRecorder (ZelvoGruskProcessor& p) : processor (p) {}

        void parameterValueChanged (int, float) override
        {
            // Later changes are ignored; what matters is what the processor reported when the
            // first listener call arrived.
            if (seen)
                return;
            seen = true;
            indexAtFirstChange = processor.getPresetIndex();
            amountAtFirstChange = processor.getPresetAmount();
        }

        // Pure virtual in the listener interface, so it needs a body even though gestures play no
        // part here.
        void parameterGestureChanged (int, bool) override {}

        ZelvoGruskProcessor& processor;
        bool seen = false;
        int indexAtFirstChange = 0;
        float amountAtFirstChange = 0.0f;
    };
}

TEST (FactoryPresets, AreSixNamedPresetsWithTheirEntryCounts)
{
    // The totals equal the filled cells in each preset's column of presetTable. Preset 5, for
    // example, fills all 52 rows except lpFreq and dlTime, which gives 50.
    const std::vector<std::pair<std::string, size_t>> expected {
        { "Init (Clean)", 0 },
        { "1 - Crisp Studio", 26 },
        { "2 - K-Vexa", 21 },
        { "3 - Dark Trap", 34 },
        { "4 - Zelvo Pro", 25 },
        { "5 - ZELVO PRO MAX", 50 },
    };

    const auto& presets = getFactoryPresets();
    ASSERT_EQ (presets.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        SCOPED_TRACE (expected[i].first);
        EXPECT_EQ (presets[i].name, expected[i].first);
        EXPECT_EQ (presets[i].entries.size(), expected[i].second);
    }
}

TEST (FactoryPresets, ListExactlyTheValuesOfThePresetTable)
{
    const auto& presets = getFactoryPresets();
    ASSERT_EQ (presets.size(), 6u);

    for (const auto& tableRow : presetTable)
    {
        SCOPED_TRACE (paramTable[(size_t) tableRow.row].id);
        EXPECT_EQ (paramTable[(size_t) tableRow.row].defaultValue, tableRow.defaultValue);
        // The blend skips global rows, so a preset value on one would have no effect.
        EXPECT_FALSE (paramTable[(size_t) tableRow.row].global);
        EXPECT_TRUE (entriesFor (presets[0], tableRow.row).empty());

        for (size_t p = 1; p < presets.size(); ++p)
        {
            SCOPED_TRACE (presets[p].name);
            const auto found = entriesFor (presets[p], tableRow.row);
            // The table has no column for preset 0, which lists nothing, so preset p is found in
            // column p - 1.
            const float listed = tableRow.values[p - 1];
            if (std::isnan (listed))
            {
                EXPECT_TRUE (found.empty());
            }
            else
            {
                // Exactly one entry is required: none would make found[0] invalid, and two would
                // leave the value depending on their order.
                ASSERT_EQ (found.size(), 1u);
                EXPECT_EQ (found[0]->value, listed);
            }
        }
    }

    // Every entry of every preset is one of the table's cells.
    for (const auto& preset : presets)
        for (const auto& entry : preset.entries)
        {
            SCOPED_TRACE (preset.name);
            // The loop above looks up only rows that the table knows. An entry for some other row
            // would pass it unnoticed, so this one searches from the presets' side.
            const bool inTable = std::any_of (presetTable.begin(), presetTable.end(),
                                              [&] (const PresetTableRow& r) { return r.row == entry.rowIndex; });
            EXPECT_TRUE (inTable) << "row " << entry.rowIndex;
        }
}

TEST (FactoryPresets, SetTheSameParametersWhateverTheOrderOfTheirEntries)
{
    // Choosing a preset against starting from "Init (Clean)" and setting the preset's
    // entries by hand, last entry first: a row listed twice, or a value that depends
    // on what was set before it, would tell the two apart.
    for (int p = 1; p < (int) getFactoryPresets().size(); ++p)
    {
        const auto& preset = getFactoryPresets()[(size_t) p];
        SCOPED_TRACE (preset.name);
        ZelvoGruskProcessor chosen, byHand;
        chosen.applyFactoryPreset (p, 1.0f);
        // Preset 0 has no entries, so at amount 1 it brings the non-global parameters to their
        // defaults, the same base the chosen preset builds on.
        byHand.applyFactoryPreset (0, 1.0f);
        for (auto entry = preset.entries.rbegin(); entry != preset.entries.rend(); ++entry)
            byHand.setParameterPlain (entry->rowIndex, entry->value);

        // Compares all rows and not only the listed ones, so a side effect of setting one
        // parameter on another is found as well.
        for (int row = 0; row < numParams; ++row)
            EXPECT_EQ (chosen.getParameterPlain (row), byHand.getParameterPlain (row)) << paramTable[(size_t) row].id;
    }
}

TEST (FactoryPresetBlend, AtAmountOneGivesEveryListedValueAndDefaultsElsewhere)
{
    const auto& presets = getFactoryPresets();
    for (size_t p = 0; p < presets.size(); ++p)
    {
        SCOPED_TRACE (presets[p].name);
        const auto values = blended ((int) p, 1.0f);
        for (int row = 0; row < numParams; ++row)
        {
            SCOPED_TRACE (paramTable[(size_t) row].id);
            const auto found = entriesFor (presets[p], row);
            // A row without an entry falls back to its default. If a row had several, the last
            // would be expected to win.
            const float expected = found.empty() ? paramTable[(size_t) row].defaultValue : found.back()->value;
            // The comparison is exact, so at amount 1 the blend must give the listed number
            // itself, without a rounding error from going through the neutral value.
            EXPECT_EQ (values[(size_t) row], expected);
        }
    }
}

TEST (FactoryPresetBlend, AtAmountZeroGivesTheNeutralSettingWhateverThePreset)
{
    // Runs from -1 to 6 so that one index on either side of the six presets is included.
    for (int p = -1; p <= 6; ++p)
    {
        SCOPED_TRACE (p);
        const auto values = blended (p, 0.0f);
        for (int row = 0; row < numParams; ++row)
        {
            SCOPED_TRACE (paramTable[(size_t) row].id);
            const auto& param = paramTable[(size_t) row];
            // Global rows still hold the default that blended put there. All others must reach
            // their neutral value, even where the preset lists something else.
            EXPECT_EQ (values[(size_t) row], param.global ? param.defaultValue : param.neutralValue);
        }
    }

    // The clean state: no correction, open low cut, de-esser and compressor idle.
    const auto values = blended (3, 0.0f);
    // Neutral is not the same as default: the defaults for these six rows are 100, 80, -30, 50,
    // -18 and 3.
    EXPECT_EQ (values[Param::tuneAmt], 0.0f);
    EXPECT_EQ (values[Param::hpFreq], 20.0f);
    EXPECT_EQ (values[Param::dsThr], 0.0f);
    EXPECT_EQ (values[Param::dsAmt], 0.0f);
    EXPECT_EQ (values[Param::cpThr], 0.0f);
    EXPECT_EQ (values[Param::cpRatio], 1.0f);
}

TEST (FactoryPresetBlend, GlidesFloatsLinearlyAndFlipsSwitchesAtOneHalf)
{
    // Expected values worked by hand from neutral + amount * (preset - neutral).
    struct Case
    {
        int preset;
        float amount;
        int row;
        float expected;
    };
    // Floats move in proportion even when they stand for a count: dblVoices goes from 2 towards 3
    // and gives 2.25, since the snapshot is not yet rounded to steps. Switches and choices jump
    // instead, so dlDiv of preset 3 is 3 at 0.25 and 2 at 0.5. Amounts such as 0.25 and 0.75 are
    // exact in binary, which lets the results be compared without a tolerance.
    const std::vector<Case> cases {
        { 3, 0.25f, Param::cpRatio, 1.875f }, // 1 + 0.25 * (4.5 - 1)
        { 3, 0.25f, Param::tuneAmt, 25.0f },
        { 3, 0.25f, Param::hpFreq, 32.5f }, // 20 + 0.25 * (70 - 20)
        { 3, 0.25f, Param::dsThr, -6.5f },
        { 3, 0.25f, Param::dblVoices, 2.25f },
        { 3, 0.25f, Param::dlSync, 0.0f }, // neutral below one half
        { 3, 0.25f, Param::dlDiv, 3.0f },
        { 3, 0.5f, Param::dlSync, 1.0f }, // one half is not below one half
        { 3, 0.5f, Param::dlDiv, 2.0f },
        { 3, 0.5f, Param::cpRatio, 2.75f },
        { 5, 0.5f, Param::dlDiv, 4.0f },
        { 5, 0.75f, Param::cpMix, 88.75f }, // 100 + 0.75 * (85 - 100)
        { 2, 0.4999f, Param::dlSync, 0.0f },
        { 1, 0.5f, Param::dlSync, 1.0f },
        { 2, 1.0f, Param::dlSync, 0.0f }, // K-Vexa leaves sync at its default
        { 2, 1.0f, Param::dlTime, 320.0f },
        { 2, 1.0f, Param::retune, 0.0f },
        { 2, 1.0f, Param::humanize, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << getFactoryPresets()[(size_t) c.preset].name << " at " << c.amount
                                           << ", " << paramTable[(size_t) c.row].id);
        EXPECT_EQ (blended (c.preset, c.amount)[(size_t) c.row], c.expected);
    }
}

TEST (FactoryPresetBlend, TreatsOutOfRangeAmountsAndIndicesAsTheirNearestMeaning)
{
    struct Case
    {
        int index;
        float amount;
        int sameAsIndex;
        float sameAsAmount;
    };
    // Amounts below 0 and NaN act as 0, those above 1 as 1. Any index outside 0 to 5 acts as
    // preset 0, so -1 at 0.6 gives a partial blend between neutral and the defaults.
    const std::vector<Case> cases {
        { 4, -0.5f, 4, 0.0f },
        { 4, std::numeric_limits<float>::quiet_NaN(), 4, 0.0f },
        { 4, -std::numeric_limits<float>::infinity(), 4, 0.0f },
        { 4, 1.7f, 4, 1.0f },
        { 4, std::numeric_limits<float>::infinity(), 4, 1.0f },
        { -1, 0.6f, 0, 0.6f },
        { 6, 0.6f, 0, 0.6f },
        { 1000, 1.0f, 0, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "index " << c.index << ", amount " << c.amount);
        // Compares whole snapshots. Since NaN is unequal to itself, a NaN that got through into
        // any row would fail here too, even if both sides had it.
        EXPECT_EQ (blended (c.index, c.amount), blended (c.sameAsIndex, c.sameAsAmount));
    }
}

TEST (FactoryPresetBlend, LeavesGlobalRowsAsTheyWere)
{
    for (int p = 0; p < 6; ++p)
    {
        ParamSnapshot values;
        // A marker far from the values in the tests above, so a global row that was written, even
        // with its own default, is noticed.
        values.fill (-12345.0f);
        blendFactoryPreset (p, 0.8f, values);
        for (int row = 0; row < numParams; ++row)
        {
            if (paramTable[(size_t) row].global)
            {
                EXPECT_EQ (values[(size_t) row], -12345.0f) << paramTable[(size_t) row].id;
            }
        }
    }
}

TEST (FactoryPresetApply, SetsEveryNonGlobalParameterToTheBlendOnItsStepGrid)
{
    // The same processor is used throughout, so each blend also has to replace what the one before
    // it left behind.
    ZelvoGruskProcessor processor;
    for (int p = 0; p < 6; ++p)
        for (float amount : { 1.0f, 0.25f, 0.5f, 0.0f })
        {
            SCOPED_TRACE (::testing::Message() << getFactoryPresets()[(size_t) p].name << " at " << amount);
            processor.applyFactoryPreset (p, amount);
            const auto values = blended (p, amount);
            for (int row = 0; row < numParams; ++row)
            {
                if (! paramTable[(size_t) row].global)
                {
                    // Rounding to the nearest step moves a value by at most half a step; the extra
                    // 1e-4 takes up float error. For the ratio with its step of 0.1, 1.875 may
                    // become 1.9, which is 0.025 away and within 0.05. For a switch the limit is
                    // about 0.5, so a wrong state still fails.
                    EXPECT_NEAR (processor.getParameterPlain (row), values[(size_t) row], 0.5f * stepOf (row) + 1e-4f)
                        << paramTable[(size_t) row].id;
                }
            }
        }

    // The blended 1.875 lands on the ratio's 0.1 grid.
    processor.applyFactoryPreset (3, 0.25f);
    EXPECT_NEAR (processor.getParameterPlain (Param::cpRatio), 1.9f, 1e-5f);
    EXPECT_EQ (processor.getParameterPlain (Param::tuneAmt), 25.0f);
    EXPECT_EQ (processor.getParameterPlain (Param::dlSync), 0.0f);
}

TEST (FactoryPresetApply, KeepsEveryGlobalParameter)
{
    ZelvoGruskProcessor processor;
    // Random values make it unlikely that a global parameter sits at its default, where a reset by
    // the preset could not be seen.
    juce::Random random (testsignals::testSeed());
    std::vector<float> before ((size_t) numParams);
    for (int row = 0; row < numParams; ++row)
        if (paramTable[(size_t) row].global)
        {
            const auto& param = paramTable[(size_t) row];
            processor.setParameterPlain (row, param.minValue + random.nextFloat() * (param.maxValue - param.minValue));
            // Reads the value back instead of keeping the random one, because the parameter may
            // have rounded it to its step. Entries for rows that are not global stay 0 and are not
            // used.
            before[(size_t) row] = processor.getParameterPlain (row);
        }

    // Indices outside the list and all three amounts are included, since none of them may touch a
    // global parameter.
    for (int p = -1; p <= 6; ++p)
        for (float amount : { 0.0f, 0.5f, 1.0f })
        {
            processor.applyFactoryPreset (p, amount);
            for (int row = 0; row < numParams; ++row)
            {
                if (paramTable[(size_t) row].global)
                {
                    EXPECT_EQ (processor.getParameterPlain (row), before[(size_t) row])
                        << paramTable[(size_t) row].id << ", preset " << p << " at " << amount;
                }
            }
        }
}

TEST (FactoryPresetApply, AlwaysSwitchesTuningOn)
{
    ZelvoGruskProcessor processor;
    for (int p = -1; p <= 6; ++p)
        for (float amount : { 0.0f, 0.3f, 1.0f })
        {
            // Switched off again in every round; otherwise only the first call would prove
            // anything, as tuning would already be on for the rest.
            processor.setParameterPlain (Param::tuneOn, 0.0f);
            // Makes sure the parameter really is off, so that the check after the preset cannot
            // pass by itself.
            ASSERT_EQ (processor.getParameterPlain (Param::tuneOn), 0.0f);
            processor.applyFactoryPreset (p, amount);
            EXPECT_EQ (processor.getParameterPlain (Param::tuneOn), 1.0f) << "preset " << p << " at " << amount;
        }
}

TEST (FactoryPresetApply, StoresTheSelectionBeforeAnyParameterMoves)
{
    ZelvoGruskProcessor processor;
    // Gives the processor another selection first. If the index or amount were stored too late,
    // the recorder would see 1 and 1.0 instead of 5 and 0.7.
    processor.applyFactoryPreset (1, 1.0f);

    FirstChangeRecorder recorder (processor);
    // Attached only after the first preset, so that the changes it caused are not recorded.
    for (auto* parameter : processor.getParameters())
        parameter->addListener (&recorder);

    processor.applyFactoryPreset (5, 0.7f);

    // The parameters keep plain pointers to their listeners, and the recorder is destroyed before
    // the processor. It has to be taken off here so that no parameter is left with a pointer to a
    // dead object.
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&recorder);

    // If no parameter had moved, the recorded fields would just be their starting zeros, so the
    // checks below need this first.
    ASSERT_TRUE (recorder.seen);
    EXPECT_EQ (recorder.indexAtFirstChange, 5);
    EXPECT_EQ (recorder.amountAtFirstChange, 0.7f);
}

TEST (FactoryPresetApply, StoresTheIndexAndTheAmountAsGivenButNeverANaN)
{
    struct Case
    {
        int index;
        float amount;
        float storedAmount;
    };
    // The stored pair is not limited the way the blend's input is: index 9 and amount 1.5 are
    // kept, although they sound like preset 0 at 1. Only amounts that are not finite are replaced,
    // NaN by 0 and positive infinity by 1.
    const std::vector<Case> cases {
        { 3, 0.25f, 0.25f },
        { -1, 0.8f, 0.8f },
        { 9, 1.5f, 1.5f },
        { 2, -0.2f, -0.2f },
        { 2, std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { 2, std::numeric_limits<float>::infinity(), 1.0f },
    };

    ZelvoGruskProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "index " << c.index << ", amount " << c.amount);
        processor.applyFactoryPreset (c.index, c.amount);
        EXPECT_EQ (processor.getPresetIndex(), c.index);
        // Also depends on the NaN being replaced: a stored NaN would compare unequal to
        // everything, itself included.
        EXPECT_EQ (processor.getPresetAmount(), c.storedAmount);
    }
}

TEST (DoublerMode, AppliesItsTemplateAndMakesAnInaudibleDoublerAudible)
{
    struct Case
    {
        int mode;
        float voices, delayMs, detune, width, octave;
    };
    // The figures are written out here instead of read from doublerModeTemplates, so a change to a
    // template has to be made in both places.
    const std::vector<Case> cases {
        { 0, 2, 12, 6, 60, 0 },   // Double Tight
        { 1, 2, 22, 10, 100, 0 }, // Double Wide
        { 2, 3, 26, 12, 100, 0 }, // Stack 3
        { 3, 1, 18, 0, 100, 0 },  // Haas Delay
        { 4, 2, 14, 6, 80, 60 },  // Octave Up
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (doublerModeLabels[(size_t) c.mode]);
        // A new processor for each mode, so no value can be left over from the template before it.
        ZelvoGruskProcessor processor;
        // At 0 the doubler cannot be heard, which is the case in which choosing a mode also raises
        // the amount to 35.
        processor.setParameterPlain (Param::dbl, 0.0f);
        processor.applyDoublerMode (c.mode);

        EXPECT_EQ (processor.getParameterPlain (Param::dblMode), (float) c.mode);
        EXPECT_EQ (processor.getParameterPlain (Param::dblVoices), c.voices);
        // Delay and detune are allowed a tiny difference for float rounding; the other values have
        // to come back exactly.
        EXPECT_NEAR (processor.getParameterPlain (Param::dblDelay), c.delayMs, 1e-4f);
        EXPECT_NEAR (processor.getParameterPlain (Param::dblDetune), c.detune, 1e-4f);
        EXPECT_EQ (processor.getParameterPlain (Param::dblWidth), c.width);
        EXPECT_EQ (processor.getParameterPlain (Param::dblOct), c.octave);
        EXPECT_EQ (processor.getParameterPlain (Param::dbl), 35.0f);
    }
}

TEST (DoublerMode, LeavesAnAudibleDoublerAmountAlone)
{
    ZelvoGruskProcessor processor;
    // Any amount already above 0 is the user's own. 20 is neither 0 nor 35, so both a reset and
    // the automatic raise would show.
    processor.setParameterPlain (Param::dbl, 20.0f);
    processor.applyDoublerMode (3);

    EXPECT_EQ (processor.getParameterPlain (Param::dbl), 20.0f);
    // The rest of the template still applies: one voice, 18 ms and no detune, as for mode 3 in the
    // test above.
    EXPECT_EQ (processor.getParameterPlain (Param::dblVoices), 1.0f);
    EXPECT_NEAR (processor.getParameterPlain (Param::dblDelay), 18.0f, 1e-4f);
    EXPECT_EQ (processor.getParameterPlain (Param::dblDetune), 0.0f);
}

TEST (DoublerMode, OutOfRangeModesUseTheNearestTemplate)
{
    // One mode below the range and two above it: -3 goes to 0, while 5 and 1000 go to 4, the last
    // template.
    for (const auto& [mode, nearest] : std::vector<std::pair<int, int>> { { -3, 0 }, { 5, 4 }, { 1000, 4 } })
    {
        SCOPED_TRACE (mode);
        ZelvoGruskProcessor processor;
        processor.applyDoublerMode (mode);
        const auto& expected = doublerModeTemplates[(size_t) nearest];
        // The mode is stored after limiting, unlike the preset index, which the processor keeps as
        // given.
        EXPECT_EQ (processor.getParameterPlain (Param::dblMode), (float) nearest);
        EXPECT_EQ (processor.getParameterPlain (Param::dblVoices), expected.voices);
        EXPECT_NEAR (processor.getParameterPlain (Param::dblDelay), expected.delayMs, 1e-4f);
        EXPECT_EQ (processor.getParameterPlain (Param::dblOct), expected.octavePercent);
    }
}

TEST (FactoryPresetAudio, EveryPresetTurnsLoudNoiseIntoFiniteOutputUnderTheCeiling)
{
    constexpr double sampleRate = 44100.0;
    constexpr int blockSize = 512;
    // 130 blocks of 512 are 66560 samples, which at 44100 Hz last 1.51 seconds.
    constexpr int numBlocks = 130; // about 1.5 s: long enough for delay and reverb to build up
    // Turns decibels into a linear sample value with 10^(dB / 20); -6 dB, for example, would be
    // about 0.5. The default applies because the test does not set the ceiling itself.
    const float ceiling = std::pow (10.0f, paramTable[Param::limCeil].defaultValue / 20.0f);

    for (int p = 0; p < 6; ++p)
    {
        SCOPED_TRACE (getFactoryPresets()[(size_t) p].name);
        ZelvoGruskProcessor processor;
        // The preset is in place before prepareToPlay, so playback starts with its values and not
        // with a change from the defaults.
        processor.applyFactoryPreset (p, 1.0f);
        processor.prepareToPlay (sampleRate, blockSize);

        // Each preset and channel gets its own seed. The offset of 100 keeps the right channel's
        // seeds apart from the left's for all six presets, so the two channels carry different
        // noise.
        const auto left = testsignals::noise (blockSize * numBlocks, 1.0f, testsignals::testSeed() + (uint32_t) p);
        const auto right = testsignals::noise (blockSize * numBlocks, 1.0f, testsignals::testSeed() + 100u + (uint32_t) p);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        bool finite = true;
        float peak = 0.0f;
        for (int b = 0; b < numBlocks; ++b)
        {
            // processBlock writes its output over its input, so the buffer has to be filled again
            // before every block or the output would be fed back in.
            buffer.copyFrom (0, 0, left.data() + b * blockSize, blockSize);
            buffer.copyFrom (1, 0, right.data() + b * blockSize, blockSize);
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    const float y = buffer.getSample (ch, i);
                    // Once false it stays false, so a single bad sample anywhere in the run is
                    // enough to fail.
                    finite = finite && std::isfinite (y);
                    // std::max keeps the old peak when the new sample is NaN, because the
                    // comparison is false. The peak alone would therefore miss a NaN, which is why
                    // finite is tracked separately.
                    peak = std::max (peak, std::abs (y));
                }
        }

        EXPECT_TRUE (finite);
        // The small margin covers float rounding in the ceiling and in the limited samples.
        EXPECT_LE (peak, ceiling + 1e-6f);
        // Silence would also be finite and under the ceiling, so the output has to contain some
        // signal.
        EXPECT_GT (peak, 0.0f);
    }
}
