#pragma once

#include "PitchCorrector.h"

#include <cstddef>
#include <vector>

namespace testvoices
{
    // Runs a corrector with the given settings over `leadIn` zeros, the input and as
    // many zeros as its latency, and returns the output with both removed, so output[n]
    // belongs to input[n]. afterSample (corrector) runs after every sample, for readers
    // of the detector's marks as they appear.
    template <typename AfterSample>
    std::vector<float> alignedCorrection (const std::vector<float>& input, double sr, const PitchParams& params,
                                          size_t leadIn, AfterSample&& afterSample)
    {
        PitchCorrector corrector;
        corrector.prepare (sr);
        corrector.setParams (params, false);
        const auto latency = (size_t) corrector.getLatency();
        std::vector<float> out (input.size(), 0.0f);
        for (size_t i = 0; i < leadIn + input.size() + latency; ++i)
        {
            const float x = i >= leadIn && i - leadIn < input.size() ? input[i - leadIn] : 0.0f;
            const float y = corrector.processSample (x);
            if (i >= leadIn + latency)
                out[i - leadIn - latency] = y;
            afterSample (corrector);
        }
        return out;
    }

    // Chromatic, retune 0 ms, the given correction amount.
    inline PitchParams hardTuned (float amount)
    {
        PitchParams params;
        params.retuneMs = 0.0f;
        params.amount = amount;
        return params;
    }

    template <typename AfterSample>
    std::vector<float> alignedCorrection (const std::vector<float>& input, double sr, float amount, size_t leadIn,
                                          AfterSample&& afterSample)
    {
        return alignedCorrection (input, sr, hardTuned (amount), leadIn, afterSample);
    }

    inline std::vector<float> alignedCorrection (const std::vector<float>& input, double sr, float amount,
                                                 size_t leadIn = 0)
    {
        return alignedCorrection (input, sr, amount, leadIn, [] (const PitchCorrector&) {});
    }
}
