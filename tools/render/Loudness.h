#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

// Loudness after ITU-R BS.1770 and EBU R 128 of what a render reads or writes:
// integrated loudness (LUFS, gated), loudness range (LU, after EBU Tech 3342) and
// true peak (dBTP, 4x oversampled), fed block by block. A sample that is not finite
// counts as silence.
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
    // What has been added so far; the signal counts as silent after its end.
    Result result() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

namespace loudness
{
    // One second-order section, coefficients divided by a0.
    struct KWeightingSection
    {
        double b0, b1, b2, a1, a2;
    };
    // BS.1770's K-weighting at a sample rate: the shelf, then the high-pass.
    std::array<KWeightingSection, 2> kWeighting (double sampleRate);
}

// "-23.0 LUFS" or "-inf LUFS".
juce::String formatLevel (double value, const char* unit);
