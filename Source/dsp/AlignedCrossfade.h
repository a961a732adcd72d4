#pragma once

#include <algorithm>
#include <cmath>

// Switches between two time-aligned signals without a gap or a click: a dry signal
// delayed to line up with a processing path, and that path's output. A path started
// afresh (reset, or fed again after it missed input) gives nothing current for its
// first `warmUpSamples`, so switching to it keeps the dry signal that long and then
// fades over 10 ms; switching back fades while the path keeps running, and only then
// lets it stop. A switch back during the warm-up stops it at once: nothing of it has
// been heard. The engine uses one for Tune On (the corrector against the aligned mid),
// the host bypass one for the whole engine against the delayed input.
class AlignedCrossfade
{
public:
    static constexpr double fadeSeconds = 0.01;

    void prepare (double sampleRate, int warmUpSamples) noexcept
    {
        warmUpLength = warmUpSamples;
        fadeStep = 1.0f / (float) std::max (1L, std::lround (sampleRate * fadeSeconds));
        share = 0.0f;
        target = 0.0f;
        warmUpRemaining = 0;
        running = false;
        started = false;
    }

    // Once per block, before its samples: whether the processed side is wanted, and
    // whether the path's input had a gap since its last block. Returns true when the
    // path must start afresh before it is fed.
    bool beginBlock (bool processedWanted, bool inputGap = false) noexcept
    {
        target = processedWanted ? 1.0f : 0.0f;

        // The first block after prepare starts on whichever side it asks for: both
        // sides still hold nothing but silence.
        if (! started)
        {
            started = true;
            share = target;
            running = processedWanted;
            return processedWanted;
        }

        // After a gap the path's memory no longer joins the dry signal. Switched away,
        // it stops at the first block that starts faded out: at once while it is still
        // warming up (its share is 0 all through the warm-up).
        if (inputGap || (! processedWanted && share == 0.0f))
        {
            share = 0.0f;
            warmUpRemaining = 0;
            running = false;
        }

        const bool mustStart = processedWanted && ! running;
        if (mustStart)
            warmUpRemaining = warmUpLength;
        running = running || processedWanted;
        return mustStart;
    }

    // A path that starts afresh from now on warms up this long (another latency mode).
    void setWarmUp (int warmUpSamples) noexcept { warmUpLength = warmUpSamples; }

    // Whether the path must be fed (and read) in this block.
    bool isRunning() const noexcept { return running; }

    // Whether the whole block is the processed side as it is, with nothing to blend.
    bool isSettled() const noexcept { return running && target == 1.0f && share == 1.0f && warmUpRemaining == 0; }

    // The processed side's share of the next sample: 0 through the warm-up, then a
    // step of the fade towards the side asked for.
    float nextShare() noexcept
    {
        if (warmUpRemaining > 0)
        {
            --warmUpRemaining; // the share is 0 here: a warm-up starts only from the dry side
            return 0.0f;
        }
        share = target > share ? std::min (target, share + fadeStep) : std::max (target, share - fadeStep);
        return share;
    }

    // The two sides at a share; exactly the processed side at 1, not an ulp away.
    static float blend (float dry, float processed, float processedShare) noexcept
    {
        return processedShare == 1.0f ? processed : dry + processedShare * (processed - dry);
    }

    // One sample: the dry signal blended with the path's output.
    float mix (float dry, float processed) noexcept { return blend (dry, processed, nextShare()); }

private:
    int warmUpLength = 0;
    float fadeStep = 1.0f / 480.0f;
    float share = 0.0f; // 0: the dry signal, 1: the processed path
    float target = 0.0f;
    int warmUpRemaining = 0;
    bool running = false;
    bool started = false;
};
