#pragma once

#include <array>

// 49-tap half-band low-pass (Blackman-windowed sinc), unity gain at DC; the same
// filter interpolates and decimates around the shaper.
struct HalfbandFir
{
    static constexpr int numTaps = 49;
    static constexpr int centre = 24;

    HalfbandFir();
    std::array<double, numTaps> h {};
};

// Normalised tanh waveshaper at twice the sample rate, blended with its unshaped
// copy. The processed path and the bypass path are both exactly 24 samples late,
// so switching crossfades (256 samples) between time-aligned signals and the
// stage's latency never changes.
class SaturationStage
{
public:
    static constexpr int fadeSamples = 256;

    struct Settings
    {
        bool on = true;
        float drive01 = 0.0f;
        float mix01 = 1.0f;
    };

    SaturationStage();

    void setSettings (const Settings& newSettings) noexcept { settings = newSettings; }
    const Settings& getSettings() const noexcept { return settings; }

    // Nothing depends on the rate; it is stored like every other stage's.
    void prepare (double newSampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    int getLatencySamples() const noexcept { return delaySamples; }

private:
    // Both paths' delay: the centre of the 49-tap filter, at the base rate.
    static constexpr int delaySamples = 24;

    Settings settings;
    double sampleRate = 48000.0;

    // A half-band filter's taps at even distances from the centre are zero, so each
    // rate-doubled phase only needs one half of the taps: phase 0 of the interpolator
    // is the centre tap alone (a plain delay of 12 input samples), phase 1 the 24 odd
    // taps; the decimator needs the centre tap on the phase-0 samples and the odd taps
    // on the phase-1 samples.
    static constexpr int oddTaps = 24;
    static constexpr int centreDelay = 12;

    // Doubled rings: every value is written at i and i + ringSize, so the newest
    // oddTaps values are always contiguous, oldest first, ending at i + ringSize.
    static constexpr int ringSize = 32;
    static constexpr int ringMask = ringSize - 1;
    static_assert (ringSize >= oddTaps && ringSize > centreDelay, "the rings hold every tap");

    // The unprocessed path: 32 slots, read 24 samples behind the write.
    static constexpr int dryDelaySize = 32;
    static_assert (dryDelaySize > delaySamples, "the dry ring holds the whole delay");

    // Both channels side by side (element 2 slot + channel, left 0, right 1), so one
    // SSE2 operation serves both; each ring is doubled (every value also at slot +
    // ringSize), so the newest oddTaps values are contiguous, oldest first, ending at
    // slot i + ringSize.
    struct alignas (16) StereoRing
    {
        std::array<double, 2 * 2 * ringSize> values {};
    };

    // One rate-doubled step of both channels: x in, the decimator's outputs z out.
    void shape (const double x[2], double z[2], double k, double norm, double mix, double dryMix, bool lanes) noexcept;

    HalfbandFir fir;
    alignas (16) std::array<double, 2 * oddTaps> oddTapPairs {}; // h[47], h[47], h[45], h[45] ... h[1], h[1]
    StereoRing input;                                            // base-rate input
    StereoRing shapedPhase0;                                     // shaped doubled-rate samples at even instants
    StereoRing shapedPhase1;                                     // ... and at odd instants
    std::array<std::array<float, dryDelaySize>, 2> dryDelay {};
    int shaperIndex = 0; // ring slot of the newest shaper sample, 0 ... ringSize - 1
    int dryIndex = 0;    // dry ring slot written next
    float fade = 0.0f;
};
