#pragma once

#include "PitchParams.h"
#include "PitchSizes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One analysis result. Times are input-sample indices counted from the last reset.
struct PitchMark
{
    int64_t time = 0;
    float log2Hz = 0.0f; // 0 for an unvoiced mark
    bool voiced = false;
};

struct PitchEstimate
{
    bool voiced = false;
    double frequencyHz = 0.0;
};

// Period detector of the pitch corrector. It keeps the full-rate input (which the
// resynthesis reads as well), a low-passed copy decimated to 11 ... 16.5 kHz, and every
// 2.5 ms estimates the period from the cumulative-mean-normalised difference of the
// decimated frame and of its linear-prediction residual, refined by cross-correlation
// at the full rate. The results form a ring of marks that pitchAt reads as a median.
class PitchDetector
{
public:
    static constexpr int markRingSize = 1024;

    // Allocates and zeroes every buffer and designs the decimating filter.
    void prepare (const PitchSizes& newSizes, double newSampleRate);
    void reset();

    // Stores one input sample, runs the decimator and, every hop, the analysis.
    void pushSample (float x, const PitchParams& params);

    // Median pitch of the voiced marks around an input time.
    PitchEstimate pitchAt (int64_t time) const noexcept;

    float inputAt (int64_t index) const noexcept { return inputRing[(size_t) ((uint64_t) index & inputMask)]; }
    int64_t getInputCount() const noexcept { return inputCount; }

    int64_t getMarkCount() const noexcept { return markCount; }
    PitchMark getMark (int64_t index) const noexcept;
    const std::vector<float>& getFilterTaps() const noexcept { return taps; }

private:
    void decimate();
    void analyse (const PitchParams& params);
    double refineAtFullRate (int64_t frameStart, double period) noexcept;
    void writeMark (int64_t time, float log2Hz, bool voiced) noexcept;

    PitchSizes sizes;
    double sampleRate = 48000.0;
    int frameLength = 0; // W + maxLag

    std::vector<float> inputRing;
    uint64_t inputMask = 0;
    std::vector<float> taps; // offsets -firHalf ... +firHalf
    std::vector<float> decimatedRing;
    static constexpr uint64_t decimatedMask = 4095;

    std::vector<float> frame, diff, normDiff, residual, residualDiff, residualNormDiff;
    std::vector<double> frameWide, residualWide; // the frame and residual as doubles
    std::vector<double> lpcWindow;               // Hann over the frame
    std::array<double, 11> lagWindow {};
    std::vector<double> correlationScratch;

    std::array<int64_t, markRingSize> markTimes {};
    std::array<float, markRingSize> markLog2Hz {};
    std::array<bool, markRingSize> markVoiced {};

    int64_t inputCount = 0;
    int64_t decimatedCount = 0;
    int64_t markCount = 0;
    int64_t lastMarkTime = -1;
    bool previousVoiced = false;
    double previousLog2Hz = 0.0;
    int unvoicedRun = 99;
};
