/*
 * Wraps a libebur128 meter that takes float audio block by block. The constructor sets up the
 * library state, add() interleaves each block into a reused buffer and passes it on, and result()
 * queries everything added so far without resetting it. Without a library state, add() does
 * nothing and result() returns its defaults.
 */
#include "Loudness.h"

#include <ebur128.h>

#include <cmath>
#include <vector>

struct LoudnessMeter::State
{
    ebur128_state* meter = nullptr;
    int channels = 1;
    std::vector<float> interleaved;
};

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate) : state (std::make_unique<State>())
{
    state->channels = juce::jlimit (1, 2, numChannels);
    state->meter = ebur128_init ((unsigned int) state->channels, (unsigned long) std::lround (sampleRate),
                                 EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    // Otherwise the single channel would be summed once and read about 3 LU lower than the same
    // signal on both sides.
    if (state->meter != nullptr && state->channels == 1)
        ebur128_set_channel (state->meter, 0, EBUR128_DUAL_MONO);
}

LoudnessMeter::~LoudnessMeter()
{
    if (state->meter != nullptr)
        ebur128_destroy (&state->meter);
}

void LoudnessMeter::add (const juce::AudioBuffer<float>& block, int startSample, int numSamples)
{
    if (state->meter == nullptr || numSamples <= 0)
        return;
    const int c = state->channels;
    state->interleaved.resize ((size_t) numSamples * (size_t) c);
    for (int ch = 0; ch < c; ++ch)
    {
        // The clamp lets a mono block feed both sides of a stereo meter.
        const float* src = block.getReadPointer (std::min (ch, block.getNumChannels() - 1), startSample);
        for (int i = 0; i < numSamples; ++i)
            state->interleaved[(size_t) (i * c + ch)] = std::isfinite (src[i]) ? src[i] : 0.0f;
    }
    ebur128_add_frames_float (state->meter, state->interleaved.data(), (size_t) numSamples);
}

LoudnessMeter::Result LoudnessMeter::result() const
{
    Result r;
    if (state->meter == nullptr)
        return r;
    double value = 0.0;
    // Silence yields minus infinity, which isfinite() rejects, so the default stays.
    if (ebur128_loudness_global (state->meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
        r.integratedLufs = value;
    if (ebur128_loudness_range (state->meter, &value) == EBUR128_SUCCESS && std::isfinite (value))
        r.rangeLu = value;
    double peak = 0.0;
    for (unsigned int ch = 0; ch < (unsigned int) state->channels; ++ch)
        if (ebur128_true_peak (state->meter, ch, &value) == EBUR128_SUCCESS)
            peak = std::max (peak, value);
    // The library reports a linear peak: 0.5 becomes about -6.0 dBTP.
    r.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
    return r;
}

juce::String formatLevel (double value, const char* unit)
{
    return (std::isfinite (value) ? juce::String (value, 1) : juce::String ("-inf")) + " " + unit;
}
