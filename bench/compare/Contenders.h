#pragma once

// The correctors the comparison runs side by side, each behind one call: a mono voice in,
// the corrected voice out with the latency the corrector reports, and the CPU time its
// processing took (loading and instantiating are outside the clock).

#include <array>
#include <functional>
#include <string>
#include <vector>

struct CorrectorSettings
{
    int key = 0;   // 0 = C
    int scale = 0; // row of the scale table
    float retuneMs = 0.0f;
};

// The pitch classes (0 = C) a key and scale allow.
std::array<bool, 12> allowedPitchClasses (const CorrectorSettings& settings);

struct Processed
{
    bool ok = false;
    std::vector<float> output; // as long as the input plus the reported latency
    int reportedLatency = 0;
    double cpuSeconds = 0.0;
};

struct Contender
{
    std::string name;
    double lowestHz = 0.0; // the lowest voice it corrects, where it has one
    std::function<Processed (const std::vector<float>& input, double sampleRate, const CorrectorSettings&)> process;
};

// Our corrector in each latency mode, x42's fat1 (LV2, Auto mode, its fastest correction,
// the scale's notes as its note mask) and Autotalent (LADSPA, full strength, no
// smoothing, the scale's notes). shimPath: the library that gives Debian's Autotalent the
// math entry points it was linked against.
std::vector<Contender> makeContenders (const std::string& shimPath);
