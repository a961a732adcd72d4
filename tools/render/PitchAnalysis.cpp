/*
 * Feeds a whole signal through a PitchCorrector in chunks and records one frame of voicing, pitch
 * and level per analysis hop. The general overload pulls its samples through a callback, and the
 * vector overload wraps its buffer in such a callback. Two positions advance together in the
 * sample loop: the level is booked at the current input sample, while pitch is booked at an
 * earlier time, because the corrector answers with a delay.
 */
#include "PitchAnalysis.h"

#include "PitchCorrector.h"

#include <algorithm>
#include <cmath>

double PitchAnalysis::voicedSeconds() const
{
    const auto voiced = std::count_if (frames.begin(), frames.end(), [] (const AnalysisFrame& f) { return f.voiced; });
    return (double) voiced * hopSeconds();
}

bool analysePitch (const MidSource& source, int64_t numSamples, double sampleRate, const PitchParams& params,
                   bool correcting, PitchAnalysis& result)
{
    PitchCorrector corrector;
    corrector.prepare (sampleRate);
    corrector.setParams (params, true);
    const auto& sizes = corrector.getSizes();

    result = {};
    result.sampleRate = sampleRate;
    result.hopSamples = sizes.hop;
    result.referenceHz = params.referenceHz;
    // Rounds up, so a partial last hop still gets a frame: 1000 samples with a hop of 480 give 3.
    const auto numFrames = (size_t) ((numSamples + sizes.hop - 1) / sizes.hop);
    result.frames.assign (numFrames, AnalysisFrame {});

    // The corrector lays its grains up to maxGrainHalf past the output sample it
    // is producing, which is latency samples behind the input: after input sample
    // j its published pitch belongs to input time j - latency + maxGrainHalf.
    const int64_t lookBehind = (int64_t) sizes.latency - (int64_t) sizes.maxGrainHalf;
    // Runs on past the input with silence, otherwise the delayed pitch of the last frames would
    // never be read.
    const int64_t totalSamples = numSamples + std::max<int64_t> (0, lookBehind) + sizes.hop;

    constexpr int chunk = 4096;
    std::vector<float> mid ((size_t) chunk, 0.0f);
    double levelSum = 0.0;
    int levelCount = 0;
    size_t levelFrame = 0;

    for (int64_t start = 0; start < totalSamples; start += chunk)
    {
        const int n = (int) std::min<int64_t> (chunk, totalSamples - start);
        // Real samples in this chunk. Once the input has ended it is 0, and the zeroed buffer
        // supplies the silence.
        const int fromInput = (int) std::clamp<int64_t> (numSamples - start, 0, n);
        std::fill (mid.begin(), mid.end(), 0.0f);
        if (fromInput > 0 && ! source (mid.data(), start, fromInput))
            return false;

        for (int k = 0; k < n; ++k)
        {
            const int64_t j = start + k;
            // A NaN or infinity would spoil levelSum for the rest of the hop, so it counts as
            // silence.
            const float x = std::isfinite (mid[(size_t) k]) ? mid[(size_t) k] : 0.0f;
            corrector.processSample (x);

            if (j < numSamples)
            {
                levelSum += (double) x * x;
                ++levelCount;
                // The last hop may be short, which is why the mean divides by levelCount and not
                // by the hop.
                if (levelCount == sizes.hop || j == numSamples - 1)
                {
                    const double rms = std::sqrt (levelSum / levelCount);
                    result.frames[levelFrame].levelDb = rms > 1e-10 ? (float) (20.0 * std::log10 (rms)) : -200.0f;
                    ++levelFrame;
                    levelSum = 0.0;
                    levelCount = 0;
                }
            }

            const int64_t t = j - lookBehind;
            if (t < 0 || t % sizes.hop != 0)
                continue;
            const auto frame = (size_t) (t / sizes.hop);
            if (frame >= numFrames)
                continue;
            auto& f = result.frames[frame];
            f.voiced = corrector.isPitchValid();
            f.detectedCents = (float) corrector.getDetectedPitchCents();
            f.outputCents = correcting ? (float) corrector.getTargetPitchCents() : f.detectedCents;
        }
    }
    return true;
}

PitchAnalysis analysePitch (const std::vector<float>& mid, double sampleRate, const PitchParams& params, bool correcting)
{
    PitchAnalysis result;
    auto source = [&mid] (float* out, int64_t start, int n) {
        std::copy (mid.begin() + start, mid.begin() + start + n, out);
        return true;
    };
    // The result can be ignored, since this source always returns true.
    analysePitch (source, (int64_t) mid.size(), sampleRate, params, correcting, result);
    return result;
}
