#include "Compressor.h"

float CompressorStage::staticGainDb (float overDb, float kneeWidthDb, float slope) noexcept
{
    const float w = kneeWidthDb;

    if (2.0f * overDb < -w)
        return 0.0f;

    // Inside the knee the curve is the parabola that leaves the unity line at
    // -w/2 and meets the compression line at +w/2 with the same value and slope.
    // The floor on the divisor only matters at w = 0, where this branch is reached
    // with overDb = 0 alone and the numerator is 0.
    if (2.0f * std::fabs (overDb) <= w)
    {
        const float d = overDb + w / 2.0f;
        return slope * (d * d) / (2.0f * std::max (1e-6f, w));
    }

    return slope * overDb;
}

void CompressorStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void CompressorStage::reset() noexcept
{
    blockConstants = BlockConstants {};
    gainDb = 0.0f;
    gainChangeDb = 0.0f;
}

void CompressorStage::process (float* left, float* right, int numSamples) noexcept
{
    const auto& s = settings;
    if (! s.on)
    {
        gainChangeDb = 0.0f;
        return;
    }

    // Computed again only when a setting changed; short host blocks would otherwise
    // pay two exponentials and a power every block.
    auto& bc = blockConstants;
    if (! (bc.sampleRate == sampleRate && bc.attackMs == s.attackMs && bc.releaseMs == s.releaseMs
           && bc.makeupDb == s.makeupDb))
    {
        const float rate = (float) sampleRate;
        bc = { sampleRate, s.attackMs, s.releaseMs, s.makeupDb,
               onePoleCoefficient (std::max (0.05f, s.attackMs) * 0.001f, rate),
               onePoleCoefficient (std::max (1.0f, s.releaseMs) * 0.001f, rate),
               std::pow (10.0f, s.makeupDb * 0.05f) };
    }
    const float attack = bc.attack;
    const float release = bc.release;
    const float makeup = bc.makeup;
    const float kneeWidth = std::max (0.0f, s.kneeDb);
    const float slope = 1.0f / std::max (1.0f, s.ratio) - 1.0f;
    const float mix01 = s.mix01;
    const float dry = 1.0f - mix01;

    for (int i = 0; i < numSamples; ++i)
    {
        const float l = left[i];
        const float r = right[i];

        // Both channels get the gain of the louder one, so the stereo image holds still.
        const float x = std::max (std::fabs (l), std::fabs (r));
        const float overDb = 20.0f * std::log10 (std::max (1e-9f, x)) - s.thresholdDb;
        const float g = staticGainDb (overDb, kneeWidth, slope);

        const float t = gainDb > g ? attack : release;
        gainDb = flushDenormal ((1.0f - t) * g + t * gainDb);

        const float G = std::pow (10.0f, gainDb * 0.05f) * makeup;
        left[i] = l * dry + l * G * mix01;
        right[i] = r * dry + r * G * mix01;
    }

    gainChangeDb = gainDb;
}
