#pragma once

#include <cstdint>
#include <vector>

// Stereo-linked look-ahead peak limiter: the required gain is held at its minimum
// over the look-ahead window, released over 80 ms and averaged over the window, so
// it has arrived when the peak leaves the delay; a hard clamp at the ceiling follows.
// The L - 1 sample delay is always there, on or off.
class LimiterStage
{
public:
    struct Settings
    {
        bool on = true;
        float ceilingDb = -0.3f;
    };

    // The look-ahead at a rate: 1.5 ms, at least 3 samples.
    static int lookaheadFor (double sampleRate);

    void setSettings (const Settings& newSettings) noexcept { settings = newSettings; }
    const Settings& getSettings() const noexcept { return settings; }

    void prepare (double newSampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    int getLatencySamples() const noexcept { return lookaheadSamples - 1; }

private:
    // Monotonic queue of (required gain, time): the front holds the window's minimum.
    struct SlidingMinimum
    {
        std::vector<float> values;
        std::vector<int64_t> times;
        int64_t head = 0, tail = 0, count = 0;
    };

    Settings settings;
    double sampleRate = 48000.0;
    int lookaheadSamples = 72;
    std::vector<float> delayL, delayR;
    std::vector<float> averageRing;
    double averageSum = 0.0;
    SlidingMinimum minimum;
    float smoothedGain = 1.0f;
    int64_t sampleCounter = 0;
    float releaseCoefficient = 0.0f;
    float ceilingDbSeen = 0.0f; // the ceiling ceilingGain was computed for
    float ceilingGain = 1.0f;
};
