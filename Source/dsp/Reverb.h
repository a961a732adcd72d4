#pragma once

#include "Filters.h"

#include <cstdint>
#include <vector>

// Stereo comb/all-pass reverberator (Schroeder-Moorer, Freeverb-like): a mono send
// through a pre-delay and two diffusers feeds eight damped combs and four all-passes
// per channel, the right channel's lines 23 samples (at 44.1 kHz) longer. The tail is
// band-limited, cross-mixed for width and added to the full-level signal. No latency.
// While silent only the pre-delay is flushed; the tail resumes where it stopped.
class ReverbStage
{
public:
    static constexpr int numCombs = 8;
    static constexpr int numAllpasses = 4;

    struct Settings
    {
        bool on = true;
        float size01 = 0.55f;
        float damping01 = 0.5f;
        float preDelayMs = 20.0f;
        float width01 = 1.0f;
        float lowCutHz = 200.0f;
        float highCutHz = 10000.0f;
        float mix01 = 0.0f;
    };

    // The band limits are designed again before the next block when one changed.
    void setSettings (const Settings& newSettings) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void prepare (double newSampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // Line lengths in samples, for inspection (channel 0 left, 1 right).
    int getCombLength (int channel, int index) const noexcept { return (int) combs[channel][index].buffer.size(); }
    int getAllpassLength (int channel, int index) const noexcept { return (int) allpasses[channel][index].buffer.size(); }
    int getDiffuserLength (int index) const noexcept { return (int) (index == 0 ? diffuser1 : diffuser2).buffer.size(); }
    int getPreDelayLength() const noexcept { return (int) preDelay.buffer.size(); }

private:
    Settings settings;
    double sampleRate = 48000.0;
    bool coefficientsDirty = true;

    struct Comb
    {
        std::vector<float> buffer;
        size_t index = 0;
        float filterStore = 0.0f;
    };

    struct Line
    {
        std::vector<float> buffer;
        size_t index = 0;
    };

    struct PreDelay
    {
        std::vector<float> buffer;
        uint64_t mask = 0;
        uint64_t writeCounter = 0;
    };

    float channelTail (int channel, float x, float feedback, float damp) noexcept;

    Comb combs[2][numCombs];
    Line allpasses[2][numAllpasses];
    Line diffuser1, diffuser2;
    PreDelay preDelay;

    // Low-cut high-pass left, right, then high-cut low-pass left, right.
    Biquad sections[4];
};
