/*
 * Checks the plugin's parameter set against three references: a stored text fixture, hand-written
 * rows of neutral value, section and preset scope, and the entries of paramTable. The checks build
 * a ZelvoGruskProcessor where they need the host's view, and read its parameters in index order,
 * because row number and host index must be the same number. The later tests send values in
 * through the host, the value tree and setParameterPlain, then compare what the processor reads,
 * saves and restores. No state is shared between tests. With ZG_WRITE_PARAMETER_FIXTURE set, the
 * first test writes a new fixture instead of comparing.
 */
#include "Parameters.h"
#include "ZelvoGruskProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{
    // The host parameters as a host sees them, one line each in host order: index, id,
    // name, kind, minimum, maximum, default, step, skew, unit and the choice labels
    // (joined by |), tab-separated, numbers as exact decimals, "-" for no unit or labels. Hosts store automation
    // and states by index and id as normalised values, so every one of these fields
    // decides what a stored value means.
    juce::String exactDecimal (double value)
    {
        // Nine significant digits tell any two floats apart, so a float widened to double keeps
        // its identity in the text: 0.1f prints as 0.100000001. The longest such text, with sign,
        // point and a three-digit exponent, is 16 characters, well inside the buffer.
        char text[40];
        std::snprintf (text, sizeof (text), "%.9g", value);
        return text;
    }

    // An empty field as "-", so that no line of the file ends in a tab.
    juce::String orDash (const juce::String& field) { return field.isEmpty() ? juce::String ("-") : field; }

    juce::StringArray hostParameterLines (juce::AudioProcessor& processor)
    {
        juce::StringArray lines;
        const auto& parameters = processor.getParameters();
        for (int index = 0; index < parameters.size(); ++index)
        {
            // The cast gives null for a parameter without a range. Such a parameter still gets a
            // line, so that line n stays parameter n and the count can be compared with numParams.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters[index]);
            if (ranged == nullptr)
            {
                lines.add (juce::String (index) + "\tnot a ranged parameter");
                continue;
            }
            const auto& range = ranged->getNormalisableRange();
            auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged);
            // The three classes are siblings under RangedAudioParameter, so the order of these
            // casts does not change the answer. A ranged parameter of another class, such as
            // AudioParameterInt, comes out as "other".
            const char* kind = choice != nullptr                                            ? "choice"
                             : dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr  ? "bool"
                             : dynamic_cast<juce::AudioParameterFloat*> (ranged) != nullptr ? "float"
                                                                                            : "other";
            // The order of these eleven fields is the fixture's format. The comparison picks
            // fields by position, with the default at 6 and the skew at 8, so a field put in
            // before them has to move those numbers too. getDefaultValue is normalised, hence the
            // conversion to a plain value.
            juce::StringArray fields { juce::String (index), ranged->getParameterID(), ranged->getName (256), kind,
                                       exactDecimal (range.start), exactDecimal (range.end),
                                       exactDecimal (ranged->convertFrom0to1 (ranged->getDefaultValue())),
                                       exactDecimal (range.interval), exactDecimal (range.skew), orDash (ranged->getLabel()),
                                       orDash (choice != nullptr ? choice->choices.joinIntoString ("|") : juce::String()) };
            lines.add (fields.joinIntoString ("\t"));
        }
        return lines;
    }

    // Leaves out blank lines and the # header, so that row n of the result describes parameter n.
    // A file that cannot be read gives no rows, which the caller's minimum count turns into a
    // failure.
    juce::StringArray fixtureLines (const juce::File& file)
    {
        juce::StringArray lines;
        file.readLines (lines);
        lines.removeEmptyStrings();
        juce::StringArray rows;
        for (const auto& line : lines)
            if (! line.startsWith ("#"))
                rows.add (line);
        return rows;
    }
}

// tests/fixtures/parameters.txt holds the host parameters as earlier builds showed them
// (written by this test with ZG_WRITE_PARAMETER_FIXTURE=FILE). Every one of them must stay
// as it was: a parameter is only ever added after the last one. Skew and default come
// from the framework's arithmetic (a logarithm, the snap onto the step grid), so they may
// differ from the fixture in their last bits on another platform's library; everything
// else is compared exactly.
TEST (HostParameters, AreThoseOfEarlierBuildsWithNewOnesOnlyAtTheEnd)
{
    ZelvoGruskProcessor processor;
    const auto live = hostParameterLines (processor);
    // Comes before the write branch as well, so a processor with a wrong number of parameters
    // cannot become the new fixture.
    ASSERT_EQ (live.size(), numParams);

    // The run ends as skipped, not passed, since nothing has been compared. The variable should
    // hold a full path, which is what juce::File expects.
    if (const char* path = std::getenv ("ZG_WRITE_PARAMETER_FIXTURE"))
    {
        const juce::String header ("# The host parameters, one line each in host order (tab-separated): index, id, name, kind,\n"
                                   "# minimum, maximum, default, step, skew, unit, choice labels (\"-\": none). Written by\n"
                                   "# ZG_WRITE_PARAMETER_FIXTURE=FILE zg_plugin_tests --gtest_filter=HostParameters.*\n");
        // The two false arguments ask for UTF-8 without a byte order mark, and the last one for
        // plain line feeds, so the bytes do not depend on the platform that writes them. A write
        // that fails stops here as a failure and does not reach the skip.
        ASSERT_TRUE (juce::File (juce::String (path)).replaceWithText (header + live.joinIntoString ("\n") + "\n", false, false, "\n"));
        GTEST_SKIP() << "wrote " << path;
    }

    const auto frozen = fixtureLines (juce::File (ZG_PARAMETER_FIXTURE));
    // The loop below runs over the fixture's rows, so an empty or shortened fixture would pass
    // with little or nothing compared. The floor of 99 rows prevents that.
    ASSERT_GE (frozen.size(), 99) << ZG_PARAMETER_FIXTURE;
    // The live list may be longer: rows past the fixture's end are not compared until the fixture
    // is written again. A parameter inserted in the middle is caught in the loop, because each row
    // after it then meets another id.
    ASSERT_LE (frozen.size(), live.size()) << "a parameter was removed";
    for (int index = 0; index < frozen.size(); ++index)
    {
        // The empty last argument means that no character works as a quote, so a quote mark in a
        // name or label stays ordinary text.
        const auto expected = juce::StringArray::fromTokens (frozen[index], "\t", "");
        const auto actual = juce::StringArray::fromTokens (live[index], "\t", "");
        SCOPED_TRACE (frozen[index]);
        ASSERT_EQ (actual.size(), expected.size()) << live[index];
        for (int field = 0; field < expected.size(); ++field)
        {
            if (field == 6 || field == 8)
            {
                const double e = expected[field].getDoubleValue(), a = actual[field].getDoubleValue();
                // The tolerance is relative above 1 and absolute below it: a default of 440 may be
                // off by 0.00044, a default of 0 by 0.000001.
                EXPECT_NEAR (a, e, 1.0e-6 * std::max (1.0, std::abs (e))) << "field " << field;
            }
            else
            {
                // Numbers are compared as text here, so changing the format in exactDecimal breaks
                // the range and step fields even when the values are the same.
                EXPECT_EQ (actual[field], expected[field]) << "field " << field;
            }
        }
    }
}

namespace
{
    // What only the product reads from a row: the value a factory preset at amount 0
    // gives (neutral), the section (which decides smoothing), and whether a factory
    // preset leaves the parameter alone (global). id|neutral|group|global
    const char* const designRows[] {
        "inGain|0|GLOBAL|yes",
        "outGain|0|GLOBAL|yes",
        "mix|100|GLOBAL|yes",
        "limOn|1|GLOBAL|yes",
        "limCeil|-0.3|GLOBAL|yes",
        "tuneOn|1|AUTO-TUNE|no",
        "key|0|AUTO-TUNE|yes",
        "scale|0|AUTO-TUNE|yes",
        "tuneAmt|0|AUTO-TUNE|no",
        "retune|15|AUTO-TUNE|no",
        "humanize|0|AUTO-TUNE|no",
        "hyst|10|AUTO-TUNE|no",
        "transpose|0|AUTO-TUNE|no",
        "fine|0|AUTO-TUNE|no",
        "refA|440|AUTO-TUNE|yes",
        "rangeLow|80|AUTO-TUNE|yes",
        "rangeHigh|1000|AUTO-TUNE|yes",
        "sens|75|AUTO-TUNE|yes",
        "gateDb|-80|AUTO-TUNE|yes",
        "nOn0|1|NOTE MAP|yes",
        "nOn1|1|NOTE MAP|yes",
        "nOn2|1|NOTE MAP|yes",
        "nOn3|1|NOTE MAP|yes",
        "nOn4|1|NOTE MAP|yes",
        "nOn5|1|NOTE MAP|yes",
        "nOn6|1|NOTE MAP|yes",
        "nOn7|1|NOTE MAP|yes",
        "nOn8|1|NOTE MAP|yes",
        "nOn9|1|NOTE MAP|yes",
        "nOn10|1|NOTE MAP|yes",
        "nOn11|1|NOTE MAP|yes",
        "nCt0|0|NOTE MAP|yes",
        "nCt1|0|NOTE MAP|yes",
        "nCt2|0|NOTE MAP|yes",
        "nCt3|0|NOTE MAP|yes",
        "nCt4|0|NOTE MAP|yes",
        "nCt5|0|NOTE MAP|yes",
        "nCt6|0|NOTE MAP|yes",
        "nCt7|0|NOTE MAP|yes",
        "nCt8|0|NOTE MAP|yes",
        "nCt9|0|NOTE MAP|yes",
        "nCt10|0|NOTE MAP|yes",
        "nCt11|0|NOTE MAP|yes",
        "eqOn|1|EQUALIZER|no",
        "hpFreq|20|EQUALIZER|no",
        "lsFreq|150|EQUALIZER|no",
        "lsGain|0|EQUALIZER|no",
        "b1f|300|EQUALIZER|no",
        "b1g|0|EQUALIZER|no",
        "b1q|1.2|EQUALIZER|no",
        "b2f|1500|EQUALIZER|no",
        "b2g|0|EQUALIZER|no",
        "b2q|1|EQUALIZER|no",
        "b3f|4000|EQUALIZER|no",
        "b3g|0|EQUALIZER|no",
        "b3q|1|EQUALIZER|no",
        "hsFreq|10000|EQUALIZER|no",
        "hsGain|0|EQUALIZER|no",
        "lpFreq|20000|EQUALIZER|no",
        "dsOn|1|DE-ESSER|no",
        "dsFreq|7000|DE-ESSER|no",
        "dsThr|0|DE-ESSER|no",
        "dsAmt|0|DE-ESSER|no",
        "cpOn|1|COMPRESSOR|no",
        "cpThr|0|COMPRESSOR|no",
        "cpRatio|1|COMPRESSOR|no",
        "cpAtk|8|COMPRESSOR|no",
        "cpRel|120|COMPRESSOR|no",
        "cpKnee|6|COMPRESSOR|no",
        "cpMake|0|COMPRESSOR|no",
        "cpMix|100|COMPRESSOR|no",
        "satOn|1|SATURATION|no",
        "satDrive|0|SATURATION|no",
        "satMix|100|SATURATION|no",
        "dbl|0|DOUBLER|no",
        "dblVoices|2|DOUBLER|no",
        "dblDelay|22|DOUBLER|no",
        "dblDetune|10|DOUBLER|no",
        "dblWidth|100|DOUBLER|no",
        "dblTone|9000|DOUBLER|no",
        "dblMode|1|DOUBLER|no",
        "dblOct|0|DOUBLER|no",
        "dlOn|1|DELAY|no",
        "dlMix|0|DELAY|no",
        "dlTime|350|DELAY|no",
        "dlSync|0|DELAY|no",
        "dlDiv|3|DELAY|no",
        "dlFb|30|DELAY|no",
        "dlTone|5000|DELAY|no",
        "dlHp|150|DELAY|no",
        "dlPing|1|DELAY|no",
        "rvOn|1|REVERB|no",
        "rvMix|0|REVERB|no",
        "rvSize|55|REVERB|no",
        "rvDamp|50|REVERB|no",
        "rvPre|20|REVERB|no",
        "rvWidth|100|REVERB|no",
        "rvLow|200|REVERB|no",
        "rvHigh|10000|REVERB|no",
    };
}

// Ties each paramTable row to the design row at the same position. Moving a row, changing its
// section or its scope therefore fails here until designRows is changed with it.
TEST (ParameterTable, RowsKeepTheirNeutralValueSectionAndPresetScope)
{
    // Must be fatal, because the loop indexes designRows by table row.
    ASSERT_EQ (std::size (designRows), (size_t) numParams);
    for (int row = 0; row < numParams; ++row)
    {
        const auto f = juce::StringArray::fromTokens (designRows[row], "|", "");
        const auto& p = paramTable[(size_t) row];
        SCOPED_TRACE (f[0]);
        EXPECT_EQ (juce::String (p.id), f[0]);
        // An exact comparison works because the text, such as -0.3, is parsed to the nearest
        // float, which is also what a float literal in the table holds.
        EXPECT_EQ (p.neutralValue, f[1].getFloatValue());
        EXPECT_EQ (juce::String (p.group), f[2]);
        EXPECT_EQ (p.global, f[3] == "yes");
        // This also finds duplicate ids: two rows with one id get the same answer from
        // findParamIndex, so at least one of them does not match its own row.
        EXPECT_EQ (findParamIndex (p.id), row);
    }
}

TEST (ParameterTable, ChoiceRowsCarryTheirLabelsAndOthersNone)
{
    // clang-format off
    const std::pair<int, juce::StringArray> lists[] {
        { Param::key, { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" } },
        { Param::scale, { "Chromatic", "Major", "Minor (Natural)", "Harmonic Minor", "Melodic Minor", "Dorian",
                          "Phrygian", "Lydian", "Mixolydian", "Locrian", "Major Pentatonic", "Minor Pentatonic",
                          "Blues (Minor)", "Blues (Major)", "Whole Tone", "Diminished (W-H)", "Diminished (H-W)",
                          "Hijaz / Phrygian Dom.", "Hungarian Minor", "Double Harmonic", "Maqam Rast (quarter-tone)",
                          "Maqam Bayati (quarter-tone)", "Maqam Saba (quarter-tone)", "Maqam Hijaz Kar",
                          "Japanese (In Sen)", "Custom (Note Map)" } },
        { Param::dblMode, { "Double Tight", "Double Wide", "Stack 3", "Haas Delay", "Octave Up" } },
        { Param::dlDiv, { "1/2", "1/4", "1/4 dotted", "1/8", "1/8 dotted", "1/8 triplet", "1/16", "1/16 triplet" } },
    };
    // clang-format on
    for (const auto& [row, labels] : lists)
    {
        EXPECT_EQ (makeChoiceLabels (row), labels) << paramTable[(size_t) row].id;
        // Choices are numbered from 0, so the last label's index has to be the maximum: 12 keys
        // give 11, 26 scales give 25. A label added without raising maxValue could not be
        // selected.
        EXPECT_EQ ((float) (labels.size() - 1), paramTable[(size_t) row].maxValue);
    }
    // With 99 rows, -1 and 99 lie just outside the table and 98 is its last row. dblVoices counts
    // in whole steps but has no labels, and tuneOn is a switch.
    for (int row : { -1, 0, (int) Param::tuneOn, (int) Param::dblVoices, 98, 99 })
        EXPECT_TRUE (makeChoiceLabels (row).isEmpty()) << row;
}

TEST (ParameterLayout, BuildsTheHostParametersInTableOrder)
{
    ZelvoGruskProcessor processor;
    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), numParams);
    for (int row = 0; row < numParams; ++row)
    {
        const auto& param = paramTable[(size_t) row];
        SCOPED_TRACE (param.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[row]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (param.id));
        // JUCE uses the version hint when it orders Audio Unit parameters, so changing the hint of
        // an existing parameter can move parameters in those hosts.
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (256), juce::String (param.name));
        EXPECT_EQ (ranged->getParameterIndex(), row);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, param.minValue);
        EXPECT_EQ (range.end, param.maxValue);
        // The framework snaps the default onto the step grid (-12 + 117 x 0.1 for the ceiling).
        EXPECT_NEAR (processor.getParameterPlain (row), param.defaultValue, 1.0e-6f * (range.end - range.start));
        // The same default along the host's path, from the normalised default through the range.
        // The tolerance is a millionth of the range's width, so a range 100 wide allows 0.0001.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), param.defaultValue, 1.0e-6f * (range.end - range.start));

        switch (param.kind)
        {
            // Step and unit are compared for floats alone; a switch and a choice are checked by
            // their class, and the choice also by its labels.
            case ParamKind::Float:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (ranged), nullptr);
                EXPECT_EQ (range.interval, param.step);
                EXPECT_EQ (ranged->getLabel(), juce::String (param.unit));
                break;
            case ParamKind::Bool:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (ranged), nullptr);
                break;
            case ParamKind::Choice:
                EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (ranged)->choices, makeChoiceLabels (row));
                break;
        }
    }
}

TEST (ParameterLayout, SkewPutsTheCentreValueAtHalfTravelAndOtherRowsStayLinear)
{
    ZelvoGruskProcessor processor;
    for (int row = 0; row < numParams; ++row)
    {
        const auto& param = paramTable[(size_t) row];
        if (param.kind != ParamKind::Float)
            continue;
        SCOPED_TRACE (param.id);
        const auto& range = dynamic_cast<juce::RangedAudioParameter*> (processor.getParameters()[row])->getNormalisableRange();
        // A centre counts only strictly between minimum and maximum. With any other value,
        // including one equal to an end, the row is expected to be linear and its arithmetic
        // middle has to sit at half travel.
        const bool skewed = param.minValue < param.skewCentre && param.skewCentre < param.maxValue;
        const float centre = skewed ? param.skewCentre : 0.5f * (param.minValue + param.maxValue);
        // JUCE raises the linear proportion to the power of the skew. In a range of 0 to 400 with
        // centre 100 the proportion is 0.25, and a skew of 0.5 lifts it to 0.5.
        EXPECT_NEAR (range.convertTo0to1 (centre), 0.5f, 1.0e-5f);
        EXPECT_TRUE (skewed || range.skew == 1.0f);
    }

    // The loop takes its centres from the table and would follow a changed table. These fixed
    // numbers would not: 60 and 80 must stay at half travel, and the lower end of a skewed range
    // must still map to 0.
    auto& state = processor.getValueTreeState();
    EXPECT_NEAR (state.getParameter ("retune")->convertTo0to1 (60.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (state.getParameter ("hpFreq")->convertTo0to1 (80.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (state.getParameter ("hpFreq")->convertTo0to1 (20.0f), 0.0f, 1.0e-6f);
}

TEST (ParameterLayout, SetParameterPlainReachesTheSnapshotValueExactly)
{
    ZelvoGruskProcessor processor;
    const std::pair<int, float> cases[] {
        { Param::key, 7.0f },
        { Param::scale, 25.0f },
        { Param::dblVoices, 3.0f },
        { Param::cpRatio, 4.5f },
        { Param::tuneOn, 0.0f },
        { Param::dlDiv, 7.0f },
    };
    for (const auto& [row, value] : cases)
    {
        // As a normalised value key 7 is 7 / 11, about 0.636, and it has to come back as index 7.
        // The cases take in the top index of scale and dlDiv, and a switch turned off.
        processor.setParameterPlain (row, value);
        EXPECT_FLOAT_EQ (processor.getParameterPlain (row), value) << paramTable[(size_t) row].id;
    }
    processor.setParameterPlain (-1, 1.0f); // out-of-table rows do nothing
    processor.setParameterPlain (numParams, 1.0f);
}

namespace
{
    juce::MemoryBlock savedState (ZelvoGruskProcessor& processor)
    {
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        return blob;
    }

    // Counts the steps from the minimum and accepts a thousandth of a step for float rounding.
    // With minimum -12 and step 0.1, -0.3 is 117 steps and passes, while -0.25 is 117.5 and does
    // not. The step has to be above zero.
    bool onStepGrid (const ParamRow& row, float value)
    {
        const double steps = ((double) value - row.minValue) / row.step;
        return std::abs (steps - std::round (steps)) < 1.0e-3 && value >= row.minValue && value <= row.maxValue;
    }
}

// Every parameter has a step (a switch or a choice is a whole index, dblVoices a whole
// voice count, a float its grid). A value between two steps is snapped on the way in,
// however it comes: what the engine reads, what the state saves and what a restore
// gives are the same step.
TEST (SteppedParameters, SnapOnEveryWayInSoEngineStateAndRestoreAgree)
{
    const struct
    {
        const char* name;
        // Takes a normalised value whichever way it goes in; each entry converts it to what its
        // own entrance expects.
        std::function<void (ZelvoGruskProcessor&, int row, float normalised)> set;
    } ways[] {
        { "host automation", [] (ZelvoGruskProcessor& p, int row, float v) { p.getParameters()[row]->setValueNotifyingHost (v); } },
        { "host set without notification", [] (ZelvoGruskProcessor& p, int row, float v) { p.getParameters()[row]->setValue (v); } },
        { "value tree", [] (ZelvoGruskProcessor& p, int row, float v) {
             // The value tree holds plain values, so the proportion is spread linearly over the
             // range and any skew is ignored. Skewed rows get another plain value here than from
             // the host, which does no harm, as only the grid and the agreement are checked.
             const auto& r = paramTable[(size_t) row];
             auto child = p.getValueTreeState().state.getChildWithProperty ("id", juce::String (r.id));
             // The child is a handle onto the node inside the state, so setting its property
             // changes the processor's own tree. The null argument means no undo manager.
             child.setProperty ("value", r.minValue + v * (r.maxValue - r.minValue), nullptr);
         } },
    };

    // On key, with its range of 0 to 11, these are 2.2495 and 7.4679, which lie between steps and
    // snap to 2 and 7. A switch becomes off with the first and on with the second.
    for (const auto& way : ways)
        for (float normalised : { 0.2045f, 0.6789f })
        {
            SCOPED_TRACE (testing::Message() << way.name << " at " << normalised);
            ZelvoGruskProcessor processor;
            // The result is dropped on purpose. Having saved once already, the processor must pick
            // up the new values in the second save and cannot repeat what it wrote before.
            savedState (processor);
            for (int row = 0; row < numParams; ++row)
                way.set (processor, row, normalised);

            const auto blob = savedState (processor);
            // Reading the XML directly shows the saved numbers themselves. A value that was saved
            // off the grid and snapped only on restore would otherwise go unnoticed.
            const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
            ASSERT_NE (xml, nullptr);
            ZelvoGruskProcessor restored;
            restored.setStateInformation (blob.getData(), (int) blob.getSize());

            for (int row = 0; row < numParams; ++row)
            {
                const auto& r = paramTable[(size_t) row];
                SCOPED_TRACE (r.id);
                const float live = processor.getParameterPlain (row);
                EXPECT_TRUE (onStepGrid (r, live)) << live;
                const auto* child = xml->getChildByAttribute ("id", r.id);
                ASSERT_NE (child, nullptr);
                // The fallback of -1.0e9 makes a missing value attribute fail the comparison. The
                // cast brings the parsed double back to the precision of the live float.
                EXPECT_EQ ((float) child->getDoubleAttribute ("value", -1.0e9), live);
                EXPECT_EQ (restored.getParameterPlain (row), live);
            }
        }
}
