#pragma once

#include <algorithm>
#include <cmath>

// Switches the mid signal between the latency-aligned input and the pitch corrector's
// output without a gap or a click. A corrector that has just been reset outputs
// silence for its first `latency` samples, so switching on keeps the aligned input
// until it has heard that much, then fades over 10 ms; switching off fades back while
// the corrector keeps running, and only then lets it stop.
class TuneCrossfade
{
public:
    void prepare (double sampleRate, int correctorLatency) noexcept
    {
        latency = correctorLatency;
        fadeStep = 1.0f / (float) std::max (1, (int) std::lround (sampleRate * 0.01));
        share = 0.0f;
        warmUpRemaining = 0;
        running = false;
        started = false;
    }

    // Once per block, before its samples. Returns true when the corrector must be reset
    // before it is fed: it was not running, or its input had a gap (`restart`).
    bool beginBlock (bool tuneOn, bool restart) noexcept
    {
        target = tuneOn ? 1.0f : 0.0f;

        // The first block after prepare starts on whichever side it asks for: both
        // sides still hold nothing but silence.
        if (! started)
        {
            started = true;
            share = target;
            running = tuneOn;
            return tuneOn;
        }

        // After a gap the corrector's memory no longer joins the input: start it afresh.
        if (restart)
        {
            share = 0.0f;
            running = false;
        }

        const bool mustReset = tuneOn && ! running;
        if (mustReset)
            warmUpRemaining = latency;
        running = running || tuneOn;
        return mustReset;
    }

    // Whether the corrector must be fed (and read) in this block.
    bool isRunning() const noexcept { return running; }

    // One sample: the aligned input `aligned` blended with the corrector's `corrected`.
    float mix (float aligned, float corrected) noexcept
    {
        if (warmUpRemaining > 0)
        {
            --warmUpRemaining; // the share is 0 here: a warm-up starts only from the aligned side
            return aligned;
        }

        share = target > share ? std::min (target, share + fadeStep) : std::max (target, share - fadeStep);
        if (share == 1.0f)
            return corrected; // exact, not an ulp away through the blend
        return aligned + share * (corrected - aligned);
    }

    // After the block: a corrector faded out completely stops running.
    void endBlock() noexcept
    {
        if (target == 0.0f && share == 0.0f)
            running = false;
    }

private:
    int latency = 0;
    float fadeStep = 1.0f / 480.0f;
    float share = 0.0f; // 0: the aligned input, 1: the corrector
    float target = 0.0f;
    int warmUpRemaining = 0;
    bool running = false;
    bool started = false;
};
