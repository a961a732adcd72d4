#pragma once

#include "Filters.h"

// Feed-forward, stereo-linked peak compressor: a quadratic soft knee, gain smoothing
// in dB (attack while the cut deepens, release while it recovers), make-up gain on the
// compressed part and a parallel dry/compressed mix. No latency. Reports its gain
// change after every block; while off it reports 0 dB and its gain state is frozen.
class CompressorStage
{
public:
    struct Settings
    {
        bool on = true;
        float thresholdDb = -18.0f;
        float ratio = 3.0f;
        float attackMs = 8.0f;
        float releaseMs = 120.0f;
        float kneeDb = 6.0f;
        float makeupDb = 0.0f;
        float mix01 = 1.0f; // compressed share of the output
    };

    void setSettings (const Settings& newSettings) noexcept { settings = newSettings; }
    const Settings& getSettings() const noexcept { return settings; }

    void prepare (double newSampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // Static curve: gain (dB, <= 0) for a level overDb above the threshold, with a knee
    // of kneeWidthDb (>= 0) centred on the threshold and slope = 1 / ratio - 1.
    static float staticGainDb (float overDb, float kneeWidthDb, float slope) noexcept;

    // The smoothed gain (dB) after the last sample, and what the last block reported.
    float getGainDb() const noexcept { return gainDb; }
    float getGainChangeDb() const noexcept { return gainChangeDb; }

private:
    Settings settings;
    double sampleRate = 48000.0;
    float gainDb = 0.0f;
    float gainChangeDb = 0.0f;

    struct BlockConstants
    {
        double sampleRate = 0.0;                                  // 0: nothing computed yet
        float attackMs = 0.0f, releaseMs = 0.0f, makeupDb = 0.0f; // what the values below came from
        float attack = 0.0f, release = 0.0f, makeup = 1.0f;
    };
    BlockConstants blockConstants;
};
