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
    constexpr double shapeOffset = 1.3; // radians

    // Undoes the 1/sqrt(2) of the constant-power pan law, so a centred voice has unit
    // gain in both channels.
    constexpr float panMakeup = 1.4142f;

}

void DoublerStage::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const auto size = nextPowerOfTwo (sampleRate / 4.0);
    voiceRing.assign ((size_t) size, 0.0f);
    octaveRing.assign ((size_t) size, 0.0f);
    mask = size - 1;
    octaveStepCos = std::cos (0.5 * twoPi / octaveWindow());
    octaveStepSin = std::sin (0.5 * twoPi / octaveWindow());
    for (size_t j = 0; j < (size_t) maxVoices; ++j)
    {
        const double step = phaseStep (j);
        voiceStepCos[j] = std::cos (step);
        voiceStepSin[j] = std::sin (step);
        shapeStepCos[j] = std::cos (shapeRatio * step);
        shapeStepSin[j] = std::sin (shapeRatio * step);
    }
    reset();
}

void DoublerStage::reset() noexcept
{
    std::fill (voiceRing.begin(), voiceRing.end(), 0.0f);
    std::fill (octaveRing.begin(), octaveRing.end(), 0.0f);
    writeIndex = 0;
    octavePhase = 0.0;
    octaveRotor = SineRotor {};
    blockConstants = BlockConstants {};
    for (size_t j = 0; j < (size_t) maxVoices; ++j)
    {
        voicePhase[j] = voiceConstants[j].startPhase;
        shapePhase[j] = std::fmod (shapeRatio * voiceConstants[j].startPhase, twoPi);
        voiceRotor[j] = SineRotor {};
        shapeRotor[j] = SineRotor {};
        toneState[j] = 0.0f;
    }
}

// What the settings give for the whole block, computed again only when one of them
// changed (hosts that cut the stream into short blocks would otherwise pay for a
// dozen transcendental functions per block).
void DoublerStage::updateBlockConstants (int numVoices) noexcept
{
    const auto& s = settings;
    auto& bc = blockConstants;
    if (bc.valid && bc.sampleRate == sampleRate && bc.numVoices == numVoices && bc.amount01 == s.amount01
        && bc.toneHz == s.toneHz && bc.detuneCents == s.detuneCents && bc.delayMs == s.delayMs && bc.width01 == s.width01)
        return;

    bc.valid = true;
    bc.sampleRate = sampleRate;
    bc.numVoices = numVoices;
    bc.amount01 = s.amount01;
    bc.toneHz = s.toneHz;
    bc.detuneCents = s.detuneCents;
    bc.delayMs = s.delayMs;
    bc.width01 = s.width01;

    // The voices are partly uncorrelated, so their sum grows by less than the count.
    bc.gain = s.amount01 * 0.75f / std::sqrt (0.5f * (float) numVoices + 0.5f);
    bc.toneCoefficient = std::exp (-(float) twoPi * std::min (s.toneHz, 20000.0f) / (float) sampleRate);

    // A delay swinging as A * sin (2 pi f t) bends the pitch by the factor 1 + 2 pi f A
    // at its steepest, so A = r / (2 pi f) seconds gives a peak bend of detuneCents.
    const double r = std::pow (2.0, (double) s.detuneCents / 1200.0) - 1.0;

    for (size_t j = 0; j < (size_t) numVoices; ++j)
    {
        const auto& v = voiceConstants[j];
        bc.phaseSteps[j] = phaseStep (j);
        bc.swingMs[j] = 1000.0 * r / (twoPi * v.rateHz);
        bc.baseMs[j] = (double) s.delayMs * (1.0 + 0.4 * (double) j);

        // Constant-power pan: width 0 centres every voice, width 1 sends voices 0 and 1
        // hard to their sides and voices 2 and 3 half-way.
        const float angle = (1.0f + v.side * v.spread * s.width01) * (float) twoPi / 8.0f;
        bc.panLeft[j] = std::cos (angle);
        bc.panRight[j] = std::sin (angle);
    }
}

double DoublerStage::octaveWindow() const noexcept
{
    return std::min (0.03 * sampleRate, (double) (voiceRing.size() - 9));
}

double DoublerStage::phaseStep (size_t voice) const noexcept
{
    return twoPi * voiceConstants[voice].rateHz / sampleRate;
}

// Two taps whose delay shrinks by one sample per sample read the ring at twice the
// writing speed, an octave up. Each tap jumps back by a whole window when its delay
// runs out; the taps are half a window apart and their sin^2 weights sum to one, so
// each jump happens while that tap is faded out.
// The second tap is half a window behind the first, so its weight sin^2 (pi (p + 1/2))
// is cos^2 (pi p); the rotor's sign flip at the wrap of p vanishes in the squares.
float DoublerStage::octaveSample() noexcept
{
    const double window = octaveWindow();

    octavePhase += 1.0 / window;
    if (octavePhase >= 1.0)
        octavePhase -= 1.0;
    octaveRotor.advance (0.5 * twoPi * octavePhase, octaveStepCos, octaveStepSin);
    const double weights[2] { octaveRotor.sinValue * octaveRotor.sinValue,
                              octaveRotor.cosValue * octaveRotor.cosValue };

    float taps = 0.0f;
    for (int k = 0; k < 2; ++k)
    {
        double p = octavePhase + 0.5 * k;
        if (p >= 1.0)
            p -= 1.0;
        const double delaySamples = std::max ((1.0 - p) * window, 2.0);
        const auto position = ringReadPosition (writeIndex, delaySamples);
        taps += readInterpolated (octaveRing.data(), mask, position) * (float) weights[k];
    }
    return 1.2f * settings.octaveMix01 * taps;
}

void DoublerStage::process (float* left, float* right, int numSamples) noexcept
{
    const auto& s = settings;
    if (s.amount01 <= 0.0f)
    {
        for (int k = 0; k < numSamples; ++k)
            voiceRing[writeIndex++ & mask] = (left[k] + right[k]) * 0.5f;
        return;
    }

    const int numVoices = std::clamp (s.voices, 1, maxVoices);
    updateBlockConstants (numVoices);
    const auto& bc = blockConstants;
    const float gain = bc.gain;
    const float c = bc.toneCoefficient;
    const auto& steps = bc.phaseSteps;
    const auto& swingMs = bc.swingMs;
    const auto& baseMs = bc.baseMs;
    const auto& panLeft = bc.panLeft;
    const auto& panRight = bc.panRight;
    const double maxDelay = (double) (voiceRing.size() - 5);

    // Held in locals: the filter states are floats like the channel buffers, so as
    // members they would be reloaded after every write to a channel.
    auto tone = toneState;

    for (int k = 0; k < numSamples; ++k)
    {
        const float m = (left[k] + right[k]) * 0.5f;
        voiceRing[writeIndex & mask] = m;

        float o = 0.0f;
        if (s.octaveMix01 > 0.0f)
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
            const double step = steps[j];
            voicePhase[j] += step;
            if (voicePhase[j] > twoPi)
                voicePhase[j] -= twoPi;
            shapePhase[j] += shapeRatio * step;
            if (shapePhase[j] > twoPi)
                shapePhase[j] -= twoPi;
            voiceRotor[j].advance (voicePhase[j], voiceStepCos[j], voiceStepSin[j]);
            shapeRotor[j].advance (shapePhase[j] + shapeOffset, shapeStepCos[j], shapeStepSin[j]);

            const double u = 0.3 * shapeRotor[j].sinValue + 0.7 * voiceRotor[j].sinValue;
            const double ms = u * swingMs[j] + baseMs[j];
            double delaySamples = ms * 0.001 * sampleRate;
            delaySamples = std::max (delaySamples, 2.0);
            delaySamples = std::min (delaySamples, maxDelay);

            const float v = readInterpolated (voiceRing.data(), mask, ringReadPosition (writeIndex, delaySamples));
            const float y = flushDenormal (v * (1.0f - c) + c * tone[j]);
            tone[j] = y;

            sumLeft += panLeft[j] * y * panMakeup;
            sumRight += panRight[j] * y * panMakeup;
        }

        ++writeIndex;
        left[k] = left[k] + gain * sumLeft;
        right[k] = right[k] + gain * sumRight;
    }
    toneState = tone;
}
