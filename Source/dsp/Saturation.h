#pragma once

#include <array>

// 49-tap half-band low-pass (Blackman-windowed sinc), unity gain at DC; the same
// filter interpolates and decimates around the shaper.
struct HalfbandFir
{
    HalfbandFir();
    std::array<double, 49> h {};
};

struct SaturationSettings
{
    bool on = true;
    float drive = 0.0f; // 0 ... 1
    float mix = 1.0f;   // 0 ... 1
};

// Normalised tanh waveshaper at twice the sample rate, blended with its unshaped
// copy. The processed path and the bypass path are both exactly 24 samples late,
// so switching crossfades (256 samples) between time-aligned signals and the
// stage's latency never changes.
class SaturationStage
{
public:
    static constexpr int latencySamples = 24;
    static constexpr int fadeSamples = 256;

    SaturationStage() { prepare(); }

    void prepare();
    void process (const SaturationSettings& settings, float* left, float* right, int numSamples);

private:
    struct Channel
    {
        std::array<double, 26> upHistory {};
        int upIndex = 0;
        std::array<double, 50> downHistory {};
        int downIndex = 0;
        std::array<float, 32> dryDelay {};
        int dryIndex = 0;
    };

    float processSample (Channel& c, float x, bool runShaper, double k, double norm, double mix, double dryMix);

    HalfbandFir fir;
    Channel channels[2];
    float fade = 0.0f;
};
