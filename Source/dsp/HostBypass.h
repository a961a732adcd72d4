#pragma once

#include "AlignedCrossfade.h"

#include <cstdint>
#include <vector>

// The host's bypass of the whole engine. Bypassed, the output is the input delayed by
// the engine's reported latency (sanitised as the engine sanitises it), so bypassing
// never shifts the voice; switching crossfades both ways over 10 ms. The engine keeps
// running while it fades out and stops once it is silent; brought back, it has missed
// input, so the delayed input plays for a full latency before the fade back in.
class HostBypass
{
public:
    // Sizes the delay for the latency (and for the longest one it may be set to) and the
    // work buffers for the largest block.
    void prepare (double sampleRate, int latencySamples, int maxBlock, int longestLatency = 0);

    // The engine's latency changed (another latency mode): the delayed input crossfades
    // from the old delay to the new one over 10 ms, and a restart warms up for the new.
    void setLatency (int latencySamples) noexcept;

    // One block of at most maxBlock samples, in place. `processEngine (left, right,
    // numSamples, restart)` runs the engine unless it is bypassed and faded out;
    // `restart` says it missed input since it last ran.
    template <typename ProcessEngine>
    void process (float* left, float* right, int numSamples, bool bypassed, ProcessEngine&& processEngine)
    {
        writeDelay (left, right, numSamples);

        const bool restart = fade.beginBlock (! bypassed);
        if (fade.isRunning())
        {
            const bool settled = fade.isSettled();
            processEngine (left, right, numSamples, restart);
            if (! settled)
                blendWithDelayed (left, right, numSamples);
        }
        else
        {
            copyDelayed (left, right, numSamples);
        }
    }

private:
    void writeDelay (const float* left, const float* right, int numSamples) noexcept;
    void blendWithDelayed (float* left, float* right, int numSamples) noexcept;
    void copyDelayed (float* left, float* right, int numSamples) const noexcept;

    std::vector<float> ring[2];
    std::vector<float> delayed[2]; // this block's input, latency samples late
    uint64_t ringMask = 0;
    uint64_t writePos = 0;
    int latency = 0;
    int previousLatency = 0; // faded out after a change of latency
    float previousShare = 0.0f;
    float latencyFadeStep = 1.0f / 480.0f;
    AlignedCrossfade fade;
};
