/*
 * Holds the parameter table, the host parameters built from it and the snapping of their values
 * against a second copy of the table, written as text. The row index ties the pieces together: it
 * picks the same parameter in expectedRows, in paramTable, in the processor's list and in the
 * Param constants, so order counts as much as content. The tests go from the bare table to the
 * ranges, labels and defaults of a live processor. The last one sends values between two steps
 * through three entry points and follows them into a saved blob and a second processor.
 */
#include "Parameters.h"
#include "ZelvoGruskProcessor.h"

#include <gtest/gtest.h>

namespace
{
    // The parameter set as the product defines it, one row per parameter:
    // id|name|kind|min|max|default|step|skewCentre|neutral|unit|group|global
    const char* const expectedRows[] {
        "inGain|Input Gain|float|-24|24|0|0.1|0|0|dB|GLOBAL|yes",
        "outGain|Output Gain|float|-24|24|0|0.1|0|0|dB|GLOBAL|yes",
        "mix|Dry/Wet|float|0|100|100|1|0|100|%|GLOBAL|yes",
        "limOn|Limiter|bool|0|1|1|1|0|1||GLOBAL|yes",
        "limCeil|Ceiling|float|-12|0|-0.3|0.1|0|-0.3|dB|GLOBAL|yes",
        "tuneOn|Tune On|bool|0|1|1|1|0|1||AUTO-TUNE|no",
        "key|Key|choice|0|11|0|1|0|0||AUTO-TUNE|yes",
        "scale|Scale|choice|0|25|0|1|0|0||AUTO-TUNE|yes",
        "tuneAmt|Correction|float|0|100|100|1|0|0|%|AUTO-TUNE|no",
        "retune|Retune Speed|float|0|500|15|0.1|60|15|ms|AUTO-TUNE|no",
        "humanize|Humanize|float|0|100|0|1|0|0|%|AUTO-TUNE|no",
        "hyst|Note Stickiness|float|0|100|10|1|0|10|c|AUTO-TUNE|no",
        "transpose|Transpose|float|-12|12|0|1|0|0|st|AUTO-TUNE|no",
        "fine|Fine Tune|float|-100|100|0|1|0|0|c|AUTO-TUNE|no",
        "refA|A4 Reference|float|400|480|440|0.1|0|440|Hz|AUTO-TUNE|yes",
        "rangeLow|Range Low|float|80|400|80|1|150|80|Hz|AUTO-TUNE|yes",
        "rangeHigh|Range High|float|300|1200|1000|1|700|1000|Hz|AUTO-TUNE|yes",
        "sens|Sensitivity|float|0|100|75|1|0|75|%|AUTO-TUNE|yes",
        "gateDb|Pitch Gate|float|-90|-30|-80|1|0|-80|dB|AUTO-TUNE|yes",
        "nOn0|Note C|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn1|Note C#|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn2|Note D|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn3|Note D#|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn4|Note E|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn5|Note F|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn6|Note F#|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn7|Note G|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn8|Note G#|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn9|Note A|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn10|Note A#|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nOn11|Note B|bool|0|1|1|1|0|1||NOTE MAP|yes",
        "nCt0|Tune C|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt1|Tune C#|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt2|Tune D|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt3|Tune D#|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt4|Tune E|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt5|Tune F|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt6|Tune F#|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt7|Tune G|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt8|Tune G#|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt9|Tune A|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt10|Tune A#|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "nCt11|Tune B|float|-50|50|0|1|0|0|c|NOTE MAP|yes",
        "eqOn|EQ On|bool|0|1|1|1|0|1||EQUALIZER|no",
        "hpFreq|Low Cut|float|20|400|80|1|80|20|Hz|EQUALIZER|no",
        "lsFreq|Low Shelf Freq|float|40|600|150|1|150|150|Hz|EQUALIZER|no",
        "lsGain|Low Shelf Gain|float|-15|15|0|0.1|0|0|dB|EQUALIZER|no",
        "b1f|Bell 1 Freq|float|100|1000|300|1|300|300|Hz|EQUALIZER|no",
        "b1g|Bell 1 Gain|float|-15|15|0|0.1|0|0|dB|EQUALIZER|no",
        "b1q|Bell 1 Q|float|0.3|8|1.2|0.01|1.5|1.2||EQUALIZER|no",
        "b2f|Bell 2 Freq|float|400|5000|1500|1|1500|1500|Hz|EQUALIZER|no",
        "b2g|Bell 2 Gain|float|-15|15|0|0.1|0|0|dB|EQUALIZER|no",
        "b2q|Bell 2 Q|float|0.3|8|1|0.01|1.5|1||EQUALIZER|no",
        "b3f|Bell 3 Freq|float|1500|12000|4000|1|4000|4000|Hz|EQUALIZER|no",
        "b3g|Bell 3 Gain|float|-15|15|0|0.1|0|0|dB|EQUALIZER|no",
        "b3q|Bell 3 Q|float|0.3|8|1|0.01|1.5|1||EQUALIZER|no",
        "hsFreq|High Shelf Freq|float|2000|16000|10000|1|8000|10000|Hz|EQUALIZER|no",
        "hsGain|High Shelf Gain|float|-15|15|0|0.1|0|0|dB|EQUALIZER|no",
        "lpFreq|High Cut|float|3000|20000|20000|1|12000|20000|Hz|EQUALIZER|no",
        "dsOn|De-Ess On|bool|0|1|1|1|0|1||DE-ESSER|no",
        "dsFreq|De-Ess Freq|float|3000|12000|7000|1|6500|7000|Hz|DE-ESSER|no",
        "dsThr|De-Ess Threshold|float|-50|0|-30|0.1|0|0|dB|DE-ESSER|no",
        "dsAmt|De-Ess Amount|float|0|100|50|1|0|0|%|DE-ESSER|no",
        "cpOn|Comp On|bool|0|1|1|1|0|1||COMPRESSOR|no",
        "cpThr|Threshold|float|-60|0|-18|0.1|0|0|dB|COMPRESSOR|no",
        "cpRatio|Ratio|float|1|20|3|0.1|4|1|:1|COMPRESSOR|no",
        "cpAtk|Attack|float|0.1|100|8|0.1|10|8|ms|COMPRESSOR|no",
        "cpRel|Release|float|10|1000|120|1|150|120|ms|COMPRESSOR|no",
        "cpKnee|Knee|float|0|24|6|0.1|0|6|dB|COMPRESSOR|no",
        "cpMake|Makeup|float|0|24|0|0.1|0|0|dB|COMPRESSOR|no",
        "cpMix|Comp Mix|float|0|100|100|1|0|100|%|COMPRESSOR|no",
        "satOn|Sat On|bool|0|1|1|1|0|1||SATURATION|no",
        "satDrive|Drive|float|0|100|0|1|0|0|%|SATURATION|no",
        "satMix|Sat Mix|float|0|100|100|1|0|100|%|SATURATION|no",
        "dbl|Doubler|float|0|100|0|1|0|0|%|DOUBLER|no",
        "dblVoices|Doubler Voices|float|1|4|2|1|0|2||DOUBLER|no",
        "dblDelay|Doubler Delay|float|5|60|22|0.1|0|22|ms|DOUBLER|no",
        "dblDetune|Doubler Detune|float|0|30|10|0.1|0|10|c|DOUBLER|no",
        "dblWidth|Doubler Width|float|0|100|100|1|0|100|%|DOUBLER|no",
        "dblTone|Doubler Tone|float|2000|20000|9000|1|7000|9000|Hz|DOUBLER|no",
        "dblMode|Doubler Mode|choice|0|4|1|1|0|1||DOUBLER|no",
        "dblOct|Octave Up Mix|float|0|100|0|1|0|0|%|DOUBLER|no",
        "dlOn|Delay On|bool|0|1|1|1|0|1||DELAY|no",
        "dlMix|Delay Mix|float|0|100|0|1|0|0|%|DELAY|no",
        "dlTime|Delay Time|float|20|1500|350|1|350|350|ms|DELAY|no",
        "dlSync|Tempo Sync|bool|0|1|0|1|0|0||DELAY|no",
        "dlDiv|Sync Division|choice|0|7|3|1|0|3||DELAY|no",
        "dlFb|Feedback|float|0|95|30|1|0|30|%|DELAY|no",
        "dlTone|Delay Tone|float|500|16000|5000|1|4000|5000|Hz|DELAY|no",
        "dlHp|Delay Low Cut|float|20|1000|150|1|200|150|Hz|DELAY|no",
        "dlPing|Ping-Pong|bool|0|1|1|1|0|1||DELAY|no",
        "rvOn|Reverb On|bool|0|1|1|1|0|1||REVERB|no",
        "rvMix|Reverb Mix|float|0|100|0|1|0|0|%|REVERB|no",
        "rvSize|Size|float|0|100|55|1|0|55|%|REVERB|no",
        "rvDamp|Damping|float|0|100|50|1|0|50|%|REVERB|no",
        "rvPre|Pre-Delay|float|0|200|20|1|0|20|ms|REVERB|no",
        "rvWidth|Reverb Width|float|0|100|100|1|0|100|%|REVERB|no",
        "rvLow|Reverb Low Cut|float|20|1000|200|1|200|200|Hz|REVERB|no",
        "rvHigh|Reverb High Cut|float|1000|20000|10000|1|8000|10000|Hz|REVERB|no",
    };

    struct ExpectedRow
    {
        juce::String id, name, kind, unit, group;
        float minValue, maxValue, defaultValue, step, skewCentre, neutralValue;
        bool global;
    };

    // Fills the struct by position, in member order and not in column order: unit and group are
    // tokens 9 and 10 but come right after kind. Moving a member or adding a column has to be
    // matched here, or a value lands in the wrong field.
    ExpectedRow parse (const char* text)
    {
        // Empty tokens are kept, and the rows without a unit rely on it: in limOn the two bars
        // after the neutral value give an empty f[9], so GLOBAL still arrives in f[10].
        const auto f = juce::StringArray::fromTokens (text, "|", "");
        return { f[0], f[1], f[2], f[9], f[10],
                 f[3].getFloatValue(), f[4].getFloatValue(), f[5].getFloatValue(), f[6].getFloatValue(),
                 f[7].getFloatValue(), f[8].getFloatValue(), f[11] == "yes" };
    }

    const char* kindName (ParamKind k)
    {
        return k == ParamKind::Float ? "float" : (k == ParamKind::Bool ? "bool" : "choice");
    }
}

// Walks both tables in step, so a row that has moved fails just like one that was edited. The
// numbers are compared exactly: the text -0.3 has to parse to the very float that the table holds.
TEST (ParameterTable, HasEveryRowWithItsExactFields)
{
    // Has to stop the test on a mismatch, because the loop below indexes expectedRows up to
    // numParams. There are 99 text rows, so the valid indices are 0 to 98.
    ASSERT_EQ (std::size (expectedRows), (size_t) numParams);
    for (int row = 0; row < numParams; ++row)
    {
        const auto e = parse (expectedRows[row]);
        const auto& p = paramTable[(size_t) row];
        SCOPED_TRACE (e.id);
        EXPECT_EQ (juce::String (p.id), e.id);
        EXPECT_EQ (juce::String (p.name), e.name);
        EXPECT_EQ (juce::String (kindName (p.kind)), e.kind);
        EXPECT_EQ (p.minValue, e.minValue);
        EXPECT_EQ (p.maxValue, e.maxValue);
        EXPECT_EQ (p.defaultValue, e.defaultValue);
        EXPECT_EQ (p.step, e.step);
        EXPECT_EQ (p.skewCentre, e.skewCentre);
        EXPECT_EQ (p.neutralValue, e.neutralValue);
        EXPECT_EQ (juce::String (p.unit), e.unit);
        EXPECT_EQ (juce::String (p.group), e.group);
        EXPECT_EQ (p.global, e.global);
        // The lookup by id has to lead back to the same row. Two rows sharing an id could not both
        // pass, so this keeps the ids unique as well.
        EXPECT_EQ (findParamIndex (p.id), row);
    }
}

// The order of the labels matters, since a choice is held as an index: scale 25 means the custom
// note map only while that label is the last one. A label inserted in the middle would shift the
// meaning of the indices after it.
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
        // Indices count from 0, so the maximum is one less than the number of labels: 12 keys give
        // 11, 26 scales 25, 5 doubler modes 4 and 8 divisions 7.
        EXPECT_EQ ((float) (labels.size() - 1), paramTable[(size_t) row].maxValue);
    }
    // Two indices outside the table, -1 and 99, and four rows inside it that are not choices.
    // dblVoices is the subtle one: it moves in whole steps from 1 to 4 but is a Float row, so it
    // has no labels.
    for (int row : { -1, 0, (int) Param::tuneOn, (int) Param::dblVoices, 98, 99 })
        EXPECT_TRUE (makeChoiceLabels (row).isEmpty()) << row;
}

TEST (ParameterLayout, BuildsTheHostParametersInTableOrder)
{
    ZelvoGruskProcessor processor;
    const auto& params = processor.getParameters();
    // Equal counts also mean that nothing besides the table rows is registered as a parameter.
    ASSERT_EQ (params.size(), numParams);
    for (int row = 0; row < numParams; ++row)
    {
        const auto& param = paramTable[(size_t) row];
        SCOPED_TRACE (param.id);
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[row]);
        ASSERT_NE (ranged, nullptr);
        EXPECT_EQ (ranged->getParameterID(), juce::String (param.id));
        EXPECT_EQ (ranged->getVersionHint(), 1);
        EXPECT_EQ (ranged->getName (256), juce::String (param.name));
        EXPECT_EQ (ranged->getParameterIndex(), row);
        const auto& range = ranged->getNormalisableRange();
        EXPECT_EQ (range.start, param.minValue);
        EXPECT_EQ (range.end, param.maxValue);
        // The framework snaps the default onto the step grid (-12 + 117 x 0.1 for the ceiling).
        EXPECT_NEAR (processor.getParameterPlain (row), param.defaultValue, 1.0e-6f * (range.end - range.start));
        // The host parameter keeps its default as 0..1, so it is converted back first. The
        // tolerance is a millionth of the span: 0.000012 for the ceiling, whose span is 12, and
        // 0.017 for lpFreq, whose span is 17000.
        EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), param.defaultValue, 1.0e-6f * (range.end - range.start));

        switch (param.kind)
        {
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
        // A centre counts only strictly inside the range. The 0 of tuneAmt equals its minimum, the
        // 0 of dsThr equals its maximum and the 0 of refA lies below 400, so those rows are
        // linear. The 0 of inGain does lie inside -24..24, but as the midpoint, which gives a
        // straight line too.
        const bool skewed = param.minValue < param.skewCentre && param.skewCentre < param.maxValue;
        const float centre = skewed ? param.skewCentre : 0.5f * (param.minValue + param.maxValue);
        // Serves both groups, as a linear range has its midpoint at half travel. For retune, 60 of
        // 500 is a proportion of 0.12, and the exponent ln 0.5 / ln 0.12, about 0.327, raises it
        // to 0.5.
        EXPECT_NEAR (range.convertTo0to1 (centre), 0.5f, 1.0e-5f);
        // A symmetric skew would also leave the midpoint at one half, so the check above is not
        // enough for the linear rows: their skew must be exactly 1.
        EXPECT_TRUE (skewed || range.skew == 1.0f);
    }

    // The same ranges reached by string id, with fixed numbers instead of values read from
    // paramTable. 80 Hz is only 60 of 380 Hz above the minimum of hpFreq and still sits at half
    // travel.
    auto& state = processor.getValueTreeState();
    EXPECT_NEAR (state.getParameter ("retune")->convertTo0to1 (60.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (state.getParameter ("hpFreq")->convertTo0to1 (80.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (state.getParameter ("hpFreq")->convertTo0to1 (20.0f), 0.0f, 1.0e-6f);
}

TEST (ParameterLayout, SetParameterPlainReachesTheSnapshotValueExactly)
{
    ZelvoGruskProcessor processor;
    // The values lie on the step grid, so snapping leaves them alone: cpRatio 4.5 is 1 + 35 x 0.1.
    // For scale and dlDiv the last index of the list is used.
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

    bool onStepGrid (const ParamRow& row, float value)
    {
        // Worked in double and with a tolerance of a thousandth of a step, because 0.1 has no
        // exact float form: 500 divided by the float 0.1 gives about 4999.9999, not 5000. The
        // ceiling's -0.3 is (-0.3 + 12) / 0.1, step 117.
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
    // The ways differ in who hears of the change. setValueNotifyingHost also calls the listeners,
    // setValue does not, and the third way writes into the tree node and leaves it to the tree to
    // update the parameter. A save must give the right value after each of them.
    const struct
    {
        const char* name;
        std::function<void (ZelvoGruskProcessor&, int row, float normalised)> set;
    } ways[] {
        { "host automation", [] (ZelvoGruskProcessor& p, int row, float v) { p.getParameters()[row]->setValueNotifyingHost (v); } },
        { "host set without notification", [] (ZelvoGruskProcessor& p, int row, float v) { p.getParameters()[row]->setValue (v); } },
        { "value tree", [] (ZelvoGruskProcessor& p, int row, float v) {
             const auto& r = paramTable[(size_t) row];
             auto child = p.getValueTreeState().state.getChildWithProperty ("id", juce::String (r.id));
             // The node holds a plain value, so v is mapped linearly here, while the two host ways
             // go through the skew. For retune, 0.2045 means 102.25 ms here and about 3.89 ms
             // there; both fall between steps of 0.1.
             child.setProperty ("value", r.minValue + v * (r.maxValue - r.minValue), nullptr);
         } },
    };

    // The two positions fall between steps. At 0.2045 a switch snaps to 0 and dblVoices, at 1 +
    // 0.2045 x 3 = 1.61, to 2; at 0.6789 they snap to 1 and, from 3.04, to 3.
    for (const auto& way : ways)
        for (float normalised : { 0.2045f, 0.6789f })
        {
            SCOPED_TRACE (testing::Message() << way.name << " at " << normalised);
            ZelvoGruskProcessor processor;
            // The result is dropped on purpose: the save further down then comes from a processor
            // that has already written its state once, and it has to pick up the new values rather
            // than repeat the old ones.
            savedState (processor);
            for (int row = 0; row < numParams; ++row)
                way.set (processor, row, normalised);

            const auto blob = savedState (processor);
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
                // The fallback lies far below the lowest minimum in the table, -100, so a node
                // without a value fails instead of matching by chance. The comparison is exact:
                // the saved number, narrowed to float, must be the live value.
                EXPECT_EQ ((float) child->getDoubleAttribute ("value", -1.0e9), live);
                EXPECT_EQ (restored.getParameterPlain (row), live);
            }
        }
}
