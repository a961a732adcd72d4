#include "DeEsser.h"

namespace
{
    // The detector listens to everything above the set frequency; the cut is centred
    // a major third higher, inside that band, and wide enough (Q 0.9) to cover it.
    constexpr double bellFrequencyRatio = 1.25;
    constexpr double bellQ = 0.9;

    constexpr float attackSeconds = 0.001f;
    constexpr float releaseSeconds = 0.04f;
    constexpr float maxReductionDb = 15.0f;

    // Per-sample glide of the reduction towards its target (time constant 50 samples):
    // it keeps the bell gain from following single peaks of the envelope.
    constexpr float reductionGlide = 0.02f;

    // Below this much cut (in dB) the bells are left out of the path entirely.
    constexpr float activeAboveDb = 0.05f;

    constexpr int redesignInterval = 16;
}

void DeEsserStage::setSettings (const Settings& newSettings) noexcept
{
    // A NaN counts as a change: it never compares equal.
    coefficientsDirty = coefficientsDirty || newSettings.frequencyHz != settings.frequencyHz;
    settings = newSettings;
}

void DeEsserStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void DeEsserStage::reset() noexcept
{
    envelope = 0.0f;
    reductionDb = 0.0f;
    appliedDb = 0.0f;
    coefficientsDirty = true;
    redesignPhase = 0;
    for (auto& s : sections)
        s.clear();

    // Bells designed for the previous rate must not be heard after it: until the
    // first redesign they are identities, as in a new stage.
    for (int i : { bellLeft, bellRight })
        sections[i] = Biquad {};
}

void DeEsserStage::process (float* left, float* right, int numSamples) noexcept
{
    const auto& s = settings;
    if (! s.on || s.amount01 <= 0.0f)
        return;

    if (coefficientsDirty)
    {
        for (int i : { detectorLeft, detectorRight })
            designBiquad (sections[i], BiquadType::HighPass, sampleRate, s.frequencyHz, butterworthQ, 0.0);
        coefficientsDirty = false;
    }

    if (sampleRate != coefficientRate)
    {
        coefficientRate = sampleRate;
        attackCoefficient = onePoleCoefficient (attackSeconds, (float) sampleRate);
        releaseCoefficient = onePoleCoefficient (releaseSeconds, (float) sampleRate);
    }
    const float attack = attackCoefficient;
    const float release = releaseCoefficient;

    auto& detL = sections[detectorLeft];
    auto& detR = sections[detectorRight];
    auto& bellL = sections[bellLeft];
    auto& bellR = sections[bellRight];

    for (int i = 0; i < numSamples; ++i)
    {
        const double hl = detL.process ((double) left[i]);
        const double hr = detR.process ((double) right[i]);
        const float peak = std::max (std::fabs ((float) hr), std::fabs ((float) hl));

        if (peak > envelope)
            envelope = peak * (1.0f - attack) + envelope * attack;
        else
            envelope = peak * (1.0f - release) + envelope * release;
        envelope = flushDenormal (envelope);

        const float overDb = 20.0f * std::log10 (std::max (1e-9f, envelope)) - s.thresholdDb;
        const float target = overDb > 0.0f ? std::min (overDb * s.amount01, maxReductionDb) : 0.0f;
        reductionDb = flushDenormal (reductionDb + (target - reductionDb) * reductionGlide);

        if (redesignPhase == 0 && (reductionDb > activeAboveDb || appliedDb > activeAboveDb))
        {
            designBiquad (bellL, BiquadType::Peak, sampleRate, bellFrequencyRatio * (double) s.frequencyHz,
                          bellQ, -(double) reductionDb);
            bellR.copyCoefficients (bellL);
            appliedDb = reductionDb;
        }
        redesignPhase = (redesignPhase + 1) % redesignInterval;

        if (reductionDb > activeAboveDb || appliedDb > activeAboveDb)
        {
            // Flushed like the EQ's output: the bell's ringing on silence would
            // otherwise decay into subnormal samples.
            left[i] = flushDenormal ((float) bellL.process ((double) left[i]));
            right[i] = flushDenormal ((float) bellR.process ((double) right[i]));
        }
    }
}
