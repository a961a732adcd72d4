#include "Doubler.h"

#include <algorithm>
#include <cmath>

namespace
{
    struct VoiceConstants
    {
        double rateHz;     // delay wobble rate; the rates share no simple ratio
        double startPhase; // radians, so the voices never wobble in step
        float side;        // -1 left, +1 right
        float spread;      // how far towards its side the voice may pan
    };

    constexpr std::array<VoiceConstants, DoublerStage::maxVoices> voiceConstants { {
        { 0.37, 0.0, -1.0f, 1.0f },
        { 0.53, 0.9, 1.0f, 1.0f },
        { 0.29, 2.1, -1.0f, 0.5f },
        { 0.61, 3.7, 1.0f, 0.5f },
    } };

    // The second sine of the wobble turns 2.7 times as fast as the first, so the
    // sum never repeats within a voice's cycle.
    constexpr double shapeRatio = 2.7;

    // Undoes the 1/sqrt(2) of the constant-power pan law, so a centred voice has unit
    // gain in both channels.
    constexpr float panMakeup = 1.4142f;

    // Linear interpolation at (writeIndex - delaySamples); delaySamples is kept >= 2
    // by the callers, so floor + 1 is always a sample already written.
    float readRing (const std::vector<float>& ring, uint64_t mask, uint64_t writeIndex, double delaySamples) noexcept
    {
        const double pos = (double) writeIndex - delaySamples;
        const double t = std::floor (pos);
        const float frac = (float) (pos - t);
        const auto i = (uint64_t) (int64_t) t;
        return (1.0f - frac) * ring[i & mask] + frac * ring[(i + 1) & mask];
    }
}

void DoublerStage::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    const auto size = nextPowerOfTwo (sampleRate / 4.0);
    voiceRing.assign ((size_t) size, 0.0f);
    octaveRing.assign ((size_t) size, 0.0f);
    mask = size - 1;
    writeIndex = 0;
    octavePhase = 0.0;
    for (size_t j = 0; j < (size_t) maxVoices; ++j)
    {
        voicePhase[j] = voiceConstants[j].startPhase;
        shapePhase[j] = std::fmod (shapeRatio * voiceConstants[j].startPhase, twoPi);
        toneState[j] = 0.0f;
    }
}

float DoublerStage::readVoiceRing (double delaySamples) const noexcept
{
    return readRing (voiceRing, mask, writeIndex, delaySamples);
}

// Two taps whose delay shrinks by one sample per sample read the ring at twice the
// writing speed, an octave up. Each tap jumps back by a whole window when its delay
// runs out; the taps are half a window apart and their sin^2 weights sum to one, so
// each jump happens while that tap is faded out.
float DoublerStage::octaveSample() noexcept
{
    const double window = std::min (0.03 * sampleRate, (double) (voiceRing.size() - 9));

    octavePhase += 1.0 / window;
    if (octavePhase >= 1.0)
        octavePhase -= 1.0;

    float taps = 0.0f;
    for (int k = 0; k < 2; ++k)
    {
        double p = octavePhase + 0.5 * k;
        if (p >= 1.0)
            p -= 1.0;
        const double delaySamples = std::max ((1.0 - p) * window, 2.0);
        const double s = std::sin (0.5 * twoPi * p);
        taps += readRing (octaveRing, mask, writeIndex, delaySamples) * (float) (s * s);
    }
    return 1.2f * octave * taps;
}

void DoublerStage::process (float* left, float* right, int numSamples)
{
    if (amount <= 0.0f)
    {
        for (int k = 0; k < numSamples; ++k)
            voiceRing[writeIndex++ & mask] = (left[k] + right[k]) * 0.5f;
        return;
    }

    const int numVoices = std::clamp (voices, 1, maxVoices);

    // The voices are partly uncorrelated, so their sum grows by less than the count.
    const float gain = amount * 0.75f / std::sqrt (0.5f * (float) numVoices + 0.5f);
    const float c = std::exp (-(float) twoPi * std::min (toneHz, 20000.0f) / (float) sampleRate);

    // A delay swinging as A * sin (2 pi f t) bends the pitch by the factor 1 + 2 pi f A
    // at its steepest, so A = r / (2 pi f) seconds gives a peak bend of detuneCents.
    const double r = std::pow (2.0, (double) detuneCents / 1200.0) - 1.0;
    const double maxDelay = (double) (voiceRing.size() - 5);

    std::array<double, maxVoices> phaseStep {}, swingMs {}, baseMs {};
    std::array<float, maxVoices> panLeft {}, panRight {};
    for (size_t j = 0; j < (size_t) numVoices; ++j)
    {
        const auto& v = voiceConstants[j];
        phaseStep[j] = twoPi * v.rateHz / sampleRate;
        swingMs[j] = 1000.0 * r / (twoPi * v.rateHz);
        baseMs[j] = (double) delayMs * (1.0 + 0.4 * (double) j);

        // Constant-power pan: width 0 centres every voice, width 1 sends voices 0 and 1
        // hard to their sides and voices 2 and 3 half-way.
        const float angle = (1.0f + v.side * v.spread * width) * (float) twoPi / 8.0f;
        panLeft[j] = std::cos (angle);
        panRight[j] = std::sin (angle);
    }

    for (int k = 0; k < numSamples; ++k)
    {
        const float m = (left[k] + right[k]) * 0.5f;
        voiceRing[writeIndex & mask] = m;

        float o = 0.0f;
        if (octave > 0.0f)
        {
            octaveRing[writeIndex & mask] = m;
            o = octaveSample();
        }

        float sumLeft = o;
        float sumRight = o;

        for (size_t j = 0; j < (size_t) numVoices; ++j)
        {
            // The second sine keeps its own phase: 2.7 is not a whole number, so 2.7
            // times the wrapped phase would jump at every wrap, and the delay with it
            // (a click in the voice).
            voicePhase[j] += phaseStep[j];
            if (voicePhase[j] > twoPi)
                voicePhase[j] -= twoPi;
            shapePhase[j] += shapeRatio * phaseStep[j];
            if (shapePhase[j] > twoPi)
                shapePhase[j] -= twoPi;

            const double u = 0.3 * std::sin (shapePhase[j] + 1.3) + 0.7 * std::sin (voicePhase[j]);
            const double ms = u * swingMs[j] + baseMs[j];
            double delaySamples = ms * 0.001 * sampleRate;
            delaySamples = std::max (delaySamples, 2.0);
            delaySamples = std::min (delaySamples, maxDelay);

            const float v = readVoiceRing (delaySamples);
            const float y = flushDenormal (v * (1.0f - c) + c * toneState[j]);
            toneState[j] = y;

            sumLeft += panLeft[j] * y * panMakeup;
            sumRight += panRight[j] * y * panMakeup;
        }

        ++writeIndex;
        left[k] = left[k] + gain * sumLeft;
        right[k] = right[k] + gain * sumRight;
    }
}
