#pragma once

#include "Filters.h"

#include <cstdint>
#include <vector>

// Stereo feedback delay with a glided, interpolated read, filtered feedback and a
// ping-pong mode; the echo is added to the full-level signal. No latency. The first
// echo is the unfiltered input; every repeat after it has passed the tone low-pass and
// the low cut once more. Off or at mix 0 the lines are overwritten with silence and the
// feedback filters cleared, so the delay comes back from silence.
class DelayStage
{
public:
    struct Settings
    {
        bool on = true;
        float timeMs = 350.0f;
        float feedback01 = 0.3f; // limited to 0.95
        float toneHz = 5000.0f;
        float lowCutHz = 150.0f;
        float mix01 = 0.0f;
        bool pingPong = true;
    };

    // The feedback filters are designed again before the next block when the tone or
    // the low cut changed.
    void setSettings (const Settings& newSettings) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void prepare (double newSampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // Read-only view of the two lines (for inspection; 0 left, 1 right).
    const std::vector<float>& getLine (int channel) const noexcept { return channel == 0 ? bufferL : bufferR; }

private:
    Settings settings;
    double sampleRate = 48000.0;
    double smoothedDelay = -1.0; // samples; negative until the first audible block
    bool coefficientsDirty = true;
    std::vector<float> bufferL, bufferR;
    uint64_t mask = 0;
    uint64_t writeCounter = 0;

    // Tone low-pass left, right, then low-cut high-pass left, right.
    Biquad sections[4];
};
