#pragma once

#include "Filters.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

// Up to four delayed, slowly wobbled, low-passed and panned copies of the mono sum,
// plus an octave-up copy, added to both channels; the dry signal passes untouched.
// No latency. The voice ring keeps recording while the doubler is silent, so turning
// it up reads real history at once.
class DoublerStage
{
public:
    static constexpr int maxVoices = 4;

    struct Settings
    {
        float amount01 = 0.0f;
        int voices = 2;
        float delayMs = 22.0f;
        float detuneCents = 10.0f;
        float width01 = 1.0f;
        float toneHz = 9000.0f;
        float octaveMix01 = 0.0f; // level of the octave-up voice
    };

    void setSettings (const Settings& newSettings) noexcept { settings = newSettings; }
    const Settings& getSettings() const noexcept { return settings; }

    void prepare (double newSampleRate, int maxBlock);
    void reset() noexcept;
    void process (float* left, float* right, int numSamples) noexcept;
    int getLatencySamples() const noexcept { return 0; }

    // Length of each ring, a power of two of at least a quarter second.
    int getRingSize() const noexcept { return (int) voiceRing.size(); }

private:
    // sin and cos of an angle that grows by a fixed step: a rotation per step, with the
    // exact values taken from the angle itself every exactEvery steps so the rounding
    // of the rotations never accumulates (it stays near 1e-14).
    struct SineRotor
    {
        static constexpr int exactEvery = 64;

        double sinValue = 0.0;
        double cosValue = 1.0;
        int stepsUntilExact = 0;

        void advance (double angle, double stepCos, double stepSin) noexcept
        {
            if (stepsUntilExact == 0)
            {
                sinValue = std::sin (angle);
                cosValue = std::cos (angle);
                stepsUntilExact = exactEvery;
            }
            else
            {
                const double s = sinValue * stepCos + cosValue * stepSin;
                cosValue = cosValue * stepCos - sinValue * stepSin;
                sinValue = s;
            }
            --stepsUntilExact;
        }
    };

    struct BlockConstants
    {
        bool valid = false;
        double sampleRate = 0.0;
        int numVoices = 0;
        float amount01 = 0.0f, toneHz = 0.0f, detuneCents = 0.0f, delayMs = 0.0f, width01 = 0.0f;

        float gain = 0.0f;            // output gain of the voices' sum
        float toneCoefficient = 0.0f; // one-pole low-pass pole
        std::array<double, maxVoices> phaseSteps {}, swingMs {}, baseMs {};
        std::array<float, maxVoices> panLeft {}, panRight {};
    };

    void updateBlockConstants (int numVoices) noexcept;
    float octaveSample() noexcept;
    double octaveWindow() const noexcept;           // samples, 30 ms within the ring
    double phaseStep (size_t voice) const noexcept; // radians per sample of the voice's wobble

    Settings settings;
    double sampleRate = 48000.0;
    std::vector<float> voiceRing, octaveRing;
    uint64_t mask = 0;
    uint64_t writeIndex = 0;
    double octavePhase = 0.0; // 0 ... 1 over the 30 ms window
    double octaveStepCos = 1.0, octaveStepSin = 0.0;
    SineRotor octaveRotor; // angle pi octavePhase
    std::array<double, maxVoices> voicePhase {};
    std::array<double, maxVoices> shapePhase {};
    std::array<double, maxVoices> voiceStepCos {}, voiceStepSin {}, shapeStepCos {}, shapeStepSin {};
    std::array<SineRotor, maxVoices> voiceRotor {}, shapeRotor {};
    std::array<float, maxVoices> toneState {};
    BlockConstants blockConstants;
};
