#pragma once

#include "PitchConfig.h"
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
    void prepare (const PitchSizes& newSizes, double newSampleRate, const DetectorConfig& newConfig = {});
    void reset();

    // Stores one input sample and, every hop, decimates what has come since the last
    // analysis and runs the next one.
    void pushSample (float x, const PitchParams& params);

    // Median pitch of the voiced marks around an input time; inside a short unvoiced run
    // between voiced ones (a change faster than the window), the pitch interpolated
    // between the marks on either side.
    PitchEstimate pitchAt (int64_t time) const noexcept;
    // pitchAt (time).voiced, without forming the pitch.
    bool voicedAt (int64_t time) const noexcept;

    float inputAt (int64_t index) const noexcept { return inputRing[(size_t) ((uint64_t) index & inputMask)]; }
    // Input samples first ... first + count - 1 as doubles, at most two contiguous runs
    // of the ring.
    void readInput (int64_t first, int count, double* out) const noexcept;
    int64_t getInputCount() const noexcept { return inputCount; }

    int64_t getMarkCount() const noexcept { return markCount; }

    // Restarts of the analysis grid at a sound after silence, and the first sample of
    // the latest such sound (-1 before any).
    int64_t getRestartCount() const noexcept { return restartCount; }
    int64_t getLastRestartTime() const noexcept { return lastRestartTime; }
    PitchMark getMark (int64_t index) const noexcept;
    const std::vector<float>& getFilterTaps() const noexcept { return taps; }

private:
    void decimateRange (int64_t firstK, int64_t lastK) noexcept;
    void catchUpDecimation() noexcept;
    void followSilence (float x, const PitchParams& params) noexcept;
    void restartGrid (int64_t firstSound) noexcept;
    struct LagRange
    {
        int low = 0, high = 0; // decimated lags searched, from the pitch range
    };

    // One analysis every hop: frame, gate, difference functions, candidate dips, the
    // choice among them, and a mark.
    void analyse (const PitchParams& params);
    void readFrame (int64_t firstDecimated) noexcept;
    bool frameBelowGate (const PitchParams& params) const noexcept;
    bool frameFadesOut() const noexcept;
    LagRange lagRange (const PitchParams& params) const noexcept;
    double voicingThreshold (const PitchParams& params) const noexcept;
    void predictionResidual() noexcept;
    const float* residualNormalised() noexcept;
    int listCandidates (LagRange lags, double theta) noexcept;
    int chooseShortestGoodPeriod (int numCandidates) const noexcept;
    int undoOctaveUpError (int firstChoice, LagRange lags, double theta, int64_t frameStart) noexcept;
    int keepContinuity (int lag, int numCandidates) const noexcept;
    bool jumpsFromPrevious (int lag) const noexcept;
    double refineOnDifference (int lag) const noexcept;
    void writeUnvoiced (double frameCentre) noexcept;
    double refineAtFullRate (int64_t frameStart, double period) noexcept;
    int fullRateCorrelations (int64_t frameStart, double period, int& firstLag, double* rho) noexcept;
    double fullRatePeriodicity (int64_t frameStart, double period) noexcept;
    int shorterPeriodAtFullRate (int firstChoice, int numCandidates, int64_t frameStart) noexcept;
    void writeMark (int64_t time, float log2Hz, bool voiced) noexcept;
    int64_t nearestMark (int64_t time) const noexcept;
    bool trustedVoiced (int64_t markIndex) const noexcept;
    // Whether unvoiced mark i lies in a bridged run, and the voiced marks on either side.
    bool bridgedRun (int64_t i, int64_t& before, int64_t& after) const noexcept;
    int64_t markWindowStart() const noexcept
    {
        return markCount > DetectorConfig::markWindow ? markCount - DetectorConfig::markWindow : 0;
    }
    // Mark k exists (within the ring's window) and is voiced.
    bool voicedMark (int64_t k) const noexcept { return k >= markWindowStart() && k < markCount && markVoiced[markSlot (k)]; }
    static size_t markSlot (int64_t index) noexcept { return (size_t) ((uint64_t) index & (markRingSize - 1)); }

    DetectorConfig config;
    PitchSizes sizes;
    double sampleRate = 48000.0;
    int frameLength = 0; // W + maxLag

    std::vector<float> inputRing;
    uint64_t inputMask = 0;
    std::vector<float> taps; // offsets -firHalf ... +firHalf
    std::vector<double> tapsWide, decimationInput;
    static constexpr int decimationBatch = 64;
    std::vector<float> decimatedRing;
    static constexpr uint64_t decimatedMask = 4095;

    std::vector<float> diff, normDiff, residual, residualDiff, residualNormDiff;
    std::vector<double> frameWide, residualWide;  // the frame and residual as doubles
    double windowEnergy = 0.0, reachEnergy = 0.0; // sums of squares over the window and after it
    std::vector<double> lpcWindow;                // Hann over the frame
    std::array<double, DetectorConfig::lpcOrder + 1> lagWindow {};
    std::vector<double> correlationScratch;
    std::vector<double> crossScratch; // the cross sums of one difference function
    std::array<int, DetectorConfig::maxCandidates> candidateLags {};
    std::array<double, DetectorConfig::maxCandidates> candidateDepths {};

    std::array<int64_t, markRingSize> markTimes {};
    std::array<float, markRingSize> markLog2Hz {};
    std::array<bool, markRingSize> markVoiced {};

    int64_t inputCount = 0;
    int64_t decimatedCount = 0; // decimated sample k stands for input gridOrigin + k D
    int64_t gridOrigin = 0;     // analyses run when (inputCount - gridOrigin) is a multiple of hop
    int hopPhase = 0;           // (inputCount - gridOrigin) modulo hop
    int64_t firstFullFrameCount = 0;
    int restartSilence = 0; // samples at or below the gate level that end a sound
    int silentRun = 0;
    float silenceGateDb = 1.0f; // the gate the level below was computed for
    float silenceLevel = 0.0f;
    int64_t restartCount = 0;
    int64_t lastRestartTime = -1;
    int64_t markCount = 0;
    int64_t lastMarkTime = -1;
    bool previousVoiced = false;
    double previousLog2Hz = 0.0;
    int unvoicedRun = 0;        // set by reset
    bool residualReady = false; // the residual's difference belongs to the current frame
    // Window energy of the loudest recent voiced frame, falling with time, and the
    // factor it falls by per analysis.
    double voicedReference = 0.0;
    double voicedReferenceFall = 1.0;
};
