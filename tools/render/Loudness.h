#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

// Loudness after EBU R 128 through libebur128: integrated loudness (LUFS),
// loudness range (LU) and true peak (dBTP, 4x oversampled), fed block by block.
class LoudnessMeter
{
public:
    // A mono signal counts as dual mono: as loud as the same signal on both sides.
    LoudnessMeter (int numChannels, double sampleRate);
    ~LoudnessMeter();

    void add (const juce::AudioBuffer<float>& block, int startSample, int numSamples);

    struct Result
    {
        double integratedLufs = -HUGE_VAL; // -inf for silence
        double rangeLu = 0.0;
        double truePeakDbtp = -HUGE_VAL;
    };
    Result result() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

// "-23.0 LUFS" or "-inf LUFS".
juce::String formatLevel (double value, const char* unit);
