#pragma once

#include "PitchParams.h"

#include <cstdint>
#include <functional>
#include <vector>

// The pitch of a recording as the corrector hears it: one frame per analysis hop
// (2.5 ms), read from a PitchCorrector run over the file's mid signal with the
// render's pitch settings.
struct AnalysisFrame
{
    bool voiced = false;
    float detectedCents = 0.0f; // midiCents, what was sung
    float outputCents = 0.0f;   // midiCents, where the corrector puts it
    float levelDb = -200.0f;    // rms of the mid signal over the hop, dBFS
};

struct PitchAnalysis
{
    double sampleRate = 0.0;
    int hopSamples = 0;
    double referenceHz = 440.0;
    std::vector<AnalysisFrame> frames; // frame i starts at input sample i * hopSamples

    double hopSeconds() const { return sampleRate > 0.0 ? hopSamples / sampleRate : 0.0; }
    double frameTime (size_t i) const { return (double) i * hopSeconds(); }
    double voicedSeconds() const;
    double totalSeconds() const { return (double) frames.size() * hopSeconds(); }
};

// Fills mid[0 ... n - 1] with the input's mid signal from sample start.
using MidSource = std::function<bool (float* mid, int64_t start, int n)>;

// Runs the corrector over numSamples of input. With correcting false (tuning off)
// the output pitch is the detected one. False when the source fails.
bool analysePitch (const MidSource& source, int64_t numSamples, double sampleRate, const PitchParams& params,
                   bool correcting, PitchAnalysis& result);

// The same for a mono signal in memory.
PitchAnalysis analysePitch (const std::vector<float>& mid, double sampleRate, const PitchParams& params,
                            bool correcting = true);
