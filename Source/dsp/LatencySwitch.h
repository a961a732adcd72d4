#pragma once

#include "LatencyMode.h"

#include <algorithm>
#include <cmath>

// Moves the engine from one latency mode to another while audio runs. The two modes'
// outputs lie tens of milliseconds apart, and a plain crossfade between two copies of a
// voice that far apart cancels wherever they meet in opposite phase. So the incoming
// mode's corrector starts afresh and is fed beside the heard one until it has heard
// enough to correct the voice; the incoming path is then delayed by the part of a
// period (offset) that puts it in phase with the heard one, and the two crossfade. The
// offset goes again later, by a second crossfade at a moment where the voice's own
// phase allows it or no voice sounds (the engine decides when). A switch asked for
// during another waits for it to end.
class LatencySwitch
{
public:
    struct Path
    {
        LatencyMode mode = LatencyMode::studio;
        int offset = 0; // samples of delay beyond the mode's own

        bool operator== (const Path& other) const noexcept { return mode == other.mode && offset == other.offset; }
    };

    void prepare (double sampleRate, LatencyMode initial) noexcept
    {
        fadeLength = std::max (1, (int) std::lround (sampleRate * fadeSeconds));
        heardPath = incomingPath = { initial, 0 };
        phase = Phase::steady;
        remaining = 0;
        share = 0.0f;
    }

    // Starts a switch to another mode: its corrector is fed for warmUpSamples (none
    // where no corrector runs) before the crossfade may start.
    void startSwitch (LatencyMode to, int warmUpSamples) noexcept
    {
        incomingPath = { to, 0 };
        phase = Phase::warmingUp;
        remaining = std::max (0, warmUpSamples);
        share = 0.0f;
    }

    // Starts the crossfade to the incoming path, with its offset: after a switch's warm-up
    // (readyToFade), or within the heard mode to drop an offset (same mode, offset 0).
    void startFade (Path to) noexcept
    {
        incomingPath = to;
        phase = Phase::fading;
        remaining = fadeLength;
        share = 0.0f;
    }

    // Whatever was under way, this path is heard from now.
    void jumpTo (Path path) noexcept
    {
        heardPath = incomingPath = path;
        phase = Phase::steady;
        share = 0.0f;
    }

    bool isSteady() const noexcept { return phase == Phase::steady; }
    bool readyToFade() const noexcept { return phase == Phase::warmingUp && remaining == 0; }
    bool isFading() const noexcept { return phase == Phase::fading; }
    // Two paths run: a warm-up or a crossfade.
    bool isSwitching() const noexcept { return phase != Phase::steady; }
    const Path& heard() const noexcept { return heardPath; }
    const Path& incoming() const noexcept { return incomingPath; }

    // One sample: the incoming path's share of the output (0 while it warms up, then a
    // raised-cosine rise over fadeSeconds, after which it is the heard path).
    float nextShare() noexcept
    {
        if (phase == Phase::warmingUp)
        {
            remaining = std::max (0, remaining - 1);
            return 0.0f;
        }
        if (phase == Phase::fading)
        {
            const double progress = (double) (fadeLength - remaining + 1) / (double) fadeLength;
            share = (float) (0.5 - 0.5 * std::cos (pi * progress));
            if (--remaining == 0)
            {
                heardPath = incomingPath;
                phase = Phase::steady;
                share = 1.0f;
            }
        }
        return share;
    }

private:
    static constexpr double pi = 3.141592653589793;
    static constexpr double fadeSeconds = 0.01;

    enum class Phase
    {
        steady,
        warmingUp,
        fading
    };

    Path heardPath, incomingPath;
    Phase phase = Phase::steady;
    int remaining = 0;
    int fadeLength = 480;
    float share = 0.0f;
};
