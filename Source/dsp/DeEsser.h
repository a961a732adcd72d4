#pragma once

#include "Filters.h"

// Stereo-linked dynamic bell: a high-passed copy of the voice drives a peak envelope,
// and the excess over the threshold, scaled by the amount, deepens one bell cut at
// 1.25 times the detection frequency (at most 15 dB). No band split and no latency:
// with no sibilance the signal bypasses the bells untouched.
class DeEsserStage
{
public:
    enum SectionIndex
    {
        detectorLeft = 0,
        detectorRight,
        bellLeft,
        bellRight
    };

    struct Settings
    {
        bool on = true;
        float frequencyHz = 7000.0f;
        float thresholdDb = -30.0f;
        float amount01 = 0.5f;
    };

    // The detector is designed again before the next block when the frequency changed.
    void setSettings (const Settings& newSettings) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void prepare (double newSampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // The detector's peak envelope, the cut it asks for and the cut the bells were last
    // designed with (dB), and the sections in SectionIndex order.
    float getEnvelope() const noexcept { return envelope; }
    float getReductionDb() const noexcept { return reductionDb; }
    float getAppliedDb() const noexcept { return appliedDb; }
    const Biquad& getSection (int index) const noexcept { return sections[index]; }

private:
    Settings settings;
    double sampleRate = 48000.0;
    float envelope = 0.0f;
    float reductionDb = 0.0f;
    float appliedDb = 0.0f;
    bool coefficientsDirty = true;
    Biquad sections[4];

    // Samples since the last bell redesign point, 0 ... 15. It runs on across blocks,
    // so the redesign points do not depend on how the host cuts the stream.
    int redesignPhase = 0;

    // Envelope one-poles for the rate they were computed at.
    double coefficientRate = 0.0;
    float attackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;
};
