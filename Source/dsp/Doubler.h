#pragma once

#include "Filters.h"

#include <array>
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

    void prepare (double newSampleRate);
    void process (float* left, float* right, int numSamples);

    // Length of each ring, a power of two of at least a quarter second.
    int getRingSize() const noexcept { return (int) voiceRing.size(); }

    float amount = 0.0f; // 0 ... 1
    int voices = 2;
    float delayMs = 22.0f;
    float detuneCents = 10.0f;
    float width = 1.0f; // 0 ... 1
    float toneHz = 9000.0f;
    float octave = 0.0f; // 0 ... 1

private:
    float readVoiceRing (double delaySamples) const noexcept;
    float octaveSample() noexcept;

    double sampleRate = 48000.0;
    std::vector<float> voiceRing, octaveRing;
    uint64_t mask = 0;
    uint64_t writeIndex = 0;
    double octavePhase = 0.0;
    std::array<double, maxVoices> voicePhase {};
    std::array<double, maxVoices> shapePhase {};
    std::array<float, maxVoices> toneState {};
};
