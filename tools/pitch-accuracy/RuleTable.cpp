/*
 * Runs the pitch detector over voices, tallies how often its rules fired and changed the answer,
 * and prints the tallies as one table. gestureRuleRows and fixtureRuleRows render or load the
 * voices, pass each to countRules and label the result as a row. countRules builds its own
 * detector per call, so the gesture groups can run on separate threads without sharing detector
 * state. printRuleTable then formats the finished rows and adds a totals line.
 */
#include "RuleTable.h"

#include "Fixtures.h"
#include "GestureVoices.h"
#include "PitchDetector.h"

#include <cstdio>
#include <future>

namespace
{
    // Short column names, in the order of DetectorRule after none.
    const char* ruleColumn (DetectorRule rule)
    {
        // printRuleTable walks the enum values from levelGate up to numDetectorRules, so a rule
        // added to DetectorRule without a case here appears in the table as "?".
        switch (rule)
        {
            case DetectorRule::levelGate: return "gate";
            case DetectorRule::fadeOut: return "fade";
            case DetectorRule::voiceEnd: return "end";
            case DetectorRule::noDip: return "nodip";
            case DetectorRule::heldThreshold: return "held";
            case DetectorRule::shortestGoodPeriod: return "short";
            case DetectorRule::shorterAtFullRate: return "full";
            case DetectorRule::octaveUpUndo: return "oct";
            case DetectorRule::continuity: return "cont";
            case DetectorRule::continuityDoubled: return "dbl";
            case DetectorRule::continuityOctave: return "octc";
            case DetectorRule::ringingLevel: return "ring";
            case DetectorRule::unclearJump: return "uncl";
            case DetectorRule::median: return "median";
            case DetectorRule::loneVoiced: return "lone";
            case DetectorRule::gapFill: return "gap";
            case DetectorRule::flicker: return "flick";
            case DetectorRule::bridgedRun: return "bridge";
            default: return "?";
        }
    }

    constexpr int firstRule = (int) DetectorRule::levelGate;
}

// Adds element by element, which is how the rates and voices of a group, and later the totals
// line, are pooled. Cases with more marks therefore weigh more.
RuleCounts& RuleCounts::operator+= (const RuleCounts& other)
{
    for (size_t r = 0; r < fired.size(); ++r)
    {
        fired[r] += other.fired[r];
        changed[r] += other.changed[r];
    }
    marks += other.marks;
    return *this;
}

RuleCounts countRules (const std::vector<float>& voice, double sr)
{
    const CorrectorConfig config;
    const PitchSizes sizes = computePitchSizes (sr, config);
    PitchDetector detector;
    detector.prepare (sizes, sr, config.detector);
    const PitchParams params;

    RuleCounts counts;
    int64_t analysed = 0, read = 0;
    // pitchAt at a mark's time is final once the marks a bridged run and its voiced
    // neighbours reach are in.
    const int64_t settle = DetectorConfig::medianReach + config.detector.maxBridgedMarks + 2;
    // Two cursors move forward through the marks and never go back, so each mark is counted once
    // by the first loop and once by the second. The first takes every mark there is; the second
    // stops at readUntil, which is negative for the first few marks and then reads nothing.
    auto tally = [&] (int64_t readUntil) {
        for (; analysed < detector.getMarkCount(); ++analysed)
        {
            // fired and changed are bit sets, so one mark can count for several rules. If held and
            // oct fired and only oct changed the answer, held gains 0/1 and oct gains 1/1.
            const PitchMark m = detector.getMark (analysed);
            for (int r = firstRule; r < numDetectorRules; ++r)
            {
                counts.fired[(size_t) r] += (m.fired & ruleBit ((DetectorRule) r)) != 0 ? 1 : 0;
                counts.changed[(size_t) r] += (m.changed & ruleBit ((DetectorRule) r)) != 0 ? 1 : 0;
            }
            ++counts.marks;
        }
        for (; read < readUntil; ++read)
        {
            // pitchAt names a single deciding rule, so it goes into both counts. With the extra
            // count for flickers below, three filled gaps and two flickers show as gap 3/5 and
            // flick 2/2.
            const DetectorRule rule = detector.pitchAt (detector.getMark (read).time).rule;
            ++counts.fired[(size_t) rule];
            ++counts.changed[(size_t) rule];
            // A flicker is a gap that was not filled.
            counts.fired[(size_t) DetectorRule::gapFill] += rule == DetectorRule::flicker ? 1 : 0;
        }
    };

    // One second of zeros follows the voice: at 44100 Hz, 44100 more samples.
    const size_t total = voice.size() + (size_t) sr;
    for (size_t i = 0; i < total; ++i)
    {
        detector.pushSample (i < voice.size() ? voice[i] : 0.0f, params);
        if (i % (size_t) sizes.hop == 0)
            tally (detector.getMarkCount() - settle);
    }
    // No more marks will come, so the ones held back by settle are read now and both cursors end
    // at the same mark.
    tally (detector.getMarkCount());
    return counts;
}

void printRuleTable (const std::vector<RuleRow>& rows)
{
    std::printf ("Detector rules per case (the detector alone, default settings; rates and voices of a case pooled):\n"
                 "for each rule, the analyses it changed / the analyses it fired on; for the reading rules (median\n"
                 "... bridge), the marks whose pitchAt answer it decided.\n");
    std::printf ("  ");
    // The legend breaks its line after a rule whose enum value is a multiple of six, and ends it
    // after the last rule.
    for (int r = firstRule; r < numDetectorRules; ++r)
        std::printf ("%s = %s%s", ruleColumn ((DetectorRule) r), detectorRuleName ((DetectorRule) r),
                     r + 1 < numDetectorRules ? (r % 6 == 0 ? ",\n  " : ", ") : "\n");
    std::printf ("  %-28s %7s", "case", "marks");
    for (int r = firstRule; r < numDetectorRules; ++r)
        std::printf (" %11s", ruleColumn ((DetectorRule) r));
    std::printf ("\n");

    RuleCounts total;
    auto printRow = [] (const std::string& name, const RuleCounts& c) {
        // Names are cut to 28 characters because the %-28s width only pads, and a longer name
        // would push the columns out of line.
        std::printf ("  %-28s %7ld", name.substr (0, 28).c_str(), c.marks);
        for (int r = firstRule; r < numDetectorRules; ++r)
        {
            // The pair is built as one string first, so that "3/5" is right-aligned as a whole
            // under its 11-character heading.
            char cell[32];
            std::snprintf (cell, sizeof (cell), "%ld/%ld", c.changed[(size_t) r], c.fired[(size_t) r]);
            std::printf (" %11s", cell);
        }
        std::printf ("\n");
    };
    for (const auto& row : rows)
    {
        printRow (row.name, row.counts);
        total += row.counts;
    }
    printRow ("all", total);
    std::printf ("\n");
}

std::vector<RuleRow> gestureRuleRows()
{
    // One task per group, in the order of the groups.
    using namespace gesturevoices;
    // Each task holds its own copy of the group, since the loop variable is gone before the task
    // ends. Collecting the futures in order keeps the rows in group order whichever task finishes
    // first, and get passes on an exception thrown in a task.
    std::vector<std::future<RuleRow>> tasks;
    for (const auto& group : gestureGroups())
        tasks.push_back (std::async (std::launch::async, [group] {
            RuleRow row { "gesture " + group.name(), {} };
            for (const auto& c : gestureCases (group))
                row.counts += countRules (renderGesture (c).voice.voice.samples, c.sampleRate);
            return row;
        }));
    std::vector<RuleRow> rows;
    for (auto& task : tasks)
        rows.push_back (task.get());
    return rows;
}

std::vector<RuleRow> fixtureRuleRows()
{
    std::vector<RuleRow> rows;
    // Each name in this list becomes one row, measured in turn on the calling thread.
    for (const char* name : { "soprano-e5-44k" })
    {
        const auto fixture = fixtures::loadFixture (name);
        rows.push_back ({ name, countRules (fixture.voice.voice.samples, fixture.sampleRate) });
    }
    return rows;
}
