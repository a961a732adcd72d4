#include "Saturation.h"

#include <cmath>

HalfbandFir::HalfbandFir()
{
    constexpr double pi = 3.141592653589793;
    double sum = 0.0;
    for (int i = 0; i < 49; ++i)
    {
        const int a = i - 24;
        const double s = a == 0 ? 0.5 : std::sin (a * pi / 2.0) / (a * pi);
        const double wnd = 0.42 - 0.5 * std::cos (2.0 * pi * i / 48.0) + 0.08 * std::cos (4.0 * pi * i / 48.0);
        h[(size_t) i] = s * wnd;
        sum += h[(size_t) i];
    }
    for (auto& v : h)
        v /= sum;
}

void SaturationStage::prepare()
{
    for (auto& c : channels)
        c = Channel {};
    fade = 0.0f;
}

float SaturationStage::processSample (Channel& c, float x, bool runShaper, double k, double norm, double mix, double dryMix)
{
    c.dryDelay[(size_t) c.dryIndex] = x;
    c.dryIndex = (c.dryIndex + 1) % 32;
    const float delayed = c.dryDelay[(size_t) ((c.dryIndex + 7) % 32)];

    if (! runShaper)
        return delayed;

    // Zero-stuffed up-sampling: each output phase uses every other tap, times 2.
    c.upIndex = (c.upIndex + 1) % 26;
    c.upHistory[(size_t) c.upIndex] = x;
    double u[2];
    for (int p = 0; p < 2; ++p)
    {
        double s = 0.0;
        for (int tap = 0; p + 2 * tap <= 48; ++tap)
            s += fir.h[(size_t) (p + 2 * tap)] * c.upHistory[(size_t) ((c.upIndex - tap + 26) % 26)];
        u[p] = 2.0 * s;
    }

    double y[2];
    for (int p = 0; p < 2; ++p)
        y[p] = std::tanh (k * u[p]) * norm * mix + dryMix * u[p];

    // The decimator's output is taken at the phase-0 instant.
    c.downIndex = (c.downIndex + 1) % 50;
    c.downHistory[(size_t) c.downIndex] = y[0];
    double z = 0.0;
    for (int m = 0; m <= 48; ++m)
        z += fir.h[(size_t) m] * c.downHistory[(size_t) ((c.downIndex - m + 50) % 50)];
    c.downIndex = (c.downIndex + 1) % 50;
    c.downHistory[(size_t) c.downIndex] = y[1];

    return delayed + fade * ((float) z - delayed);
}

void SaturationStage::process (const SaturationSettings& settings, float* left, float* right, int numSamples)
{
    const bool active = settings.on && settings.drive > 0.0f;
    const double k = 9.0 * (double) settings.drive + 1.0;
    const double norm = 1.0 / std::tanh (k);
    const double mix = settings.mix;
    const double dryMix = 1.0 - mix;
    constexpr float fadeStep = 1.0f / (float) fadeSamples;

    for (int i = 0; i < numSamples; ++i)
    {
        fade = active ? fade + fadeStep : fade - fadeStep;
        if (! (fade > 0.0f))
            fade = 0.0f;
        fade = std::fmin (fade, 1.0f);

        const bool runShaper = fade > 0.0f || active;
        left[i] = processSample (channels[0], left[i], runShaper, k, norm, mix, dryMix);
        right[i] = processSample (channels[1], right[i], runShaper, k, norm, mix, dryMix);
    }
}
