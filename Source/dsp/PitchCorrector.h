#pragma once

#include "PitchSizes.h"

#include <cstdint>
#include <vector>

// Pitch settings, handed over by the engine once per block (raw, unsmoothed values).
struct PitchParams
{
    int32_t key = 0;
    int32_t scale = 0;
    bool noteOn[12] { true, true, true, true, true, true, true, true, true, true, true, true };
    float noteCents[12] {};
    float amount = 1.0f;
    float retuneMs = 15.0f;
    float humanize = 0.0f;
    float stickinessCents = 10.0f;
    float transposeSemitones = 0.0f;
    float fineCents = 0.0f;
    float referenceHz = 440.0f;
    float rangeLowHz = 80.0f;
    float rangeHighHz = 1000.0f;
    float sensitivity = 0.75f;
    float gateDb = -80.0f;
};

// Automatic pitch correction of the mono mid signal: detection on a decimated copy,
// note targeting, pitch-synchronous grain resynthesis. Output is the input delayed by
// a fixed latency, shifted in pitch where the voice is voiced.
class PitchCorrector
{
public:
    void prepare (double newSampleRate);
    void reset();
    void setParams (const PitchParams& newParams, bool force);
    float processSample (float x);

    int getLatency() const noexcept { return sizes.latency; }
    double getDetectedPitch() const noexcept { return detectedPitch; }
    double getOutputPitch() const noexcept { return outputPitch; }
    bool isGrainActive() const noexcept { return grainActive; }

private:
    double sampleRate = 48000.0;
    PitchSizes sizes;
    PitchParams params;
    std::vector<float> inputRing;
    uint64_t inputMask = 0;
    int64_t inputCount = 0;
    double detectedPitch = 0.0;
    double outputPitch = 0.0;
    bool grainActive = false;
};
