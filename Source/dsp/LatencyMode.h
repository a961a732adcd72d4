#pragma once

#include <cstring>
#include <initializer_list>

// How the pitch corrector runs, and so how late the whole chain is. Studio: grains that
// look ahead at the voice (about 43 ms). Live: the causal delay-line corrector for the
// full range (under 10 ms). Live, high voices: the same for voices from about 170 Hz,
// which halves its share of the delay (under 6 ms). A setting of the instance, stored
// with its state; never one of the automatable parameters, since hosts do not follow a
// latency that moves under automation.
enum class LatencyMode
{
    studio,
    live,
    liveHigh
};

constexpr int numLatencyModes = 3;

// The lowest voice each live mode corrects (Hz); its delay is about half that voice's
// period. (Studio corrects the detector's whole range.)
constexpr double liveLowestVoiceHz = 80.0;
constexpr double liveHighLowestVoiceHz = 160.0;

// The mode's name in stored states and on the command line.
inline const char* latencyModeName (LatencyMode mode) noexcept
{
    switch (mode)
    {
        case LatencyMode::live: return "live";
        case LatencyMode::liveHigh: return "live-high";
        case LatencyMode::studio:
        default: return "studio";
    }
}

// The mode a name stands for; false (and nothing written) for any other text.
inline bool latencyModeFromName (const char* name, LatencyMode& mode) noexcept
{
    for (const auto m : { LatencyMode::studio, LatencyMode::live, LatencyMode::liveHigh })
    {
        if (name != nullptr && std::strcmp (name, latencyModeName (m)) == 0)
        {
            mode = m;
            return true;
        }
    }
    return false;
}
