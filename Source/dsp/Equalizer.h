#pragma once

#include "Filters.h"

// Seven-band stereo equalizer: low cut, low shelf, three bells, high shelf, high cut,
// one 64-bit section per band and channel with 32-bit samples between them. Both
// channels share coefficients. No latency. A band at exactly 0 dB, or a cut at its
// open end, is skipped and keeps its memory frozen until it runs again.
class EqStage
{
public:
    enum Position
    {
        lowCut = 0,
        lowShelf,
        bell1,
        bell2,
        bell3,
        highShelf,
        highCut,
        numPositions
    };

    struct Settings
    {
        bool on = true;
        float lowCutHz = 20.0f;
        float lowShelfHz = 150.0f;
        float lowShelfDb = 0.0f;
        float highShelfHz = 10000.0f;
        float highShelfDb = 0.0f;
        float highCutHz = 20000.0f;
        float bellHz[3] { 300.0f, 1500.0f, 4000.0f };
        float bellDb[3] { 0.0f, 0.0f, 0.0f };
        float bellQ[3] { 1.2f, 1.0f, 1.0f };
    };

    // The sections are designed again before the next block when a value changed.
    void setSettings (const Settings& newSettings) noexcept;
    const Settings& getSettings() const noexcept { return settings; }

    void prepare (double newSampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    int getLatencySamples() const noexcept { return 0; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Derives the cut flags and designs all sections from the settings; memories stay.
    void recalculate() noexcept;

    // Whether the band at a position takes part in processing with the current settings.
    bool bandRuns (int position) const noexcept;
    const Biquad& getSection (int channel, int position) const noexcept { return sections[channel][position]; }

private:
    Settings settings;
    double sampleRate = 48000.0;
    bool coefficientsDirty = true;
    bool lowCutActive = false;
    bool highCutActive = false;
    Biquad sections[2][numPositions];
};
