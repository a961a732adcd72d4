#pragma once

#include "PitchConfig.h"

#include <array>
#include <string>
#include <vector>

// How often each rule of the pitch detector fired on a voice and how often it changed
// the answer: the analysis rules over every mark, the reading rules over pitchAt at
// every mark's time once the marks around it are final.
struct RuleCounts
{
    std::array<long, numDetectorRules> fired {}, changed {};
    long marks = 0;

    RuleCounts& operator+= (const RuleCounts& other);
};

// The detector alone (default settings) over the voice, and a second of silence after
// it so that the last marks are read too.
RuleCounts countRules (const std::vector<float>& voice, double sampleRate);

struct RuleRow
{
    std::string name;
    RuleCounts counts;
};

// One line per row: changed/fired per rule, and a line of totals.
void printRuleTable (const std::vector<RuleRow>& rows);

// The gesture groups (both voices at every rate, pooled per group), and the fixture
// recordings.
std::vector<RuleRow> gestureRuleRows();
std::vector<RuleRow> fixtureRuleRows();
