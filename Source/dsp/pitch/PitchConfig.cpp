/*
 * Turns a detector rule into its fixed label and a period into the grain alignment's search reach,
 * neither keeping any state.
 */
#include "PitchConfig.h"

#include <algorithm>
#include <cmath>

// Returns string literals, so the pointer stays valid and the caller frees nothing.
const char* detectorRuleName (DetectorRule rule) noexcept
{
    switch (rule)
    {
        case DetectorRule::none: return "none";
        case DetectorRule::levelGate: return "level gate";
        case DetectorRule::fadeOut: return "fade-out";
        case DetectorRule::voiceEnd: return "voice end";
        case DetectorRule::noDip: return "no dip";
        case DetectorRule::heldThreshold: return "held threshold";
        case DetectorRule::shortestGoodPeriod: return "shortest good period";
        case DetectorRule::shorterAtFullRate: return "shorter at full rate";
        case DetectorRule::octaveUpUndo: return "octave-up undo";
        case DetectorRule::continuity: return "continuity";
        case DetectorRule::continuityDoubled: return "continuity, doubled";
        case DetectorRule::continuityOctave: return "continuity, octave at full rate";
        case DetectorRule::ringingLevel: return "ringing level";
        case DetectorRule::unclearJump: return "unclear jump";
        case DetectorRule::median: return "median";
        case DetectorRule::loneVoiced: return "lone voiced";
        case DetectorRule::gapFill: return "gap fill";
        case DetectorRule::flicker: return "flicker";
        case DetectorRule::bridgedRun: return "bridged run";
        // The end marker is no rule: it leaves the switch and gets "?", as does a value outside
        // the enum.
        case DetectorRule::count: break;
    }
    return "?";
}

// The corrector sizes its alignment buffers from the reach at the longest period, so the reach
// must not shrink as the period grows.
int CorrectorConfig::alignReachAt (double period) const noexcept
{
    // With the defaults, period 20 gives 1.6, cut to 1 and raised to 2; 400 gives 32; 800 gives
    // 64, capped at 60.
    return std::min (maxAlignReach, std::max (minAlignReach, (int) std::trunc (alignReachPeriods * period)));
}
