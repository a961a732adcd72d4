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
    // The rule that decided the mark's answer, and the rules that fired on its analysis
    // and changed its answer (ruleBit of each).
    DetectorRule decidedBy = DetectorRule::none;
    uint32_t fired = 0, changed = 0;
};

struct PitchEstimate
{
    bool voiced = false;
    double frequencyHz = 0.0;
    DetectorRule rule = DetectorRule::none; // the reading rule that decided (none: no marks)
};

// Period detector of the pitch corrector. It keeps the full-rate input (which the
// resynthesis reads as well), a low-passed copy decimated to 11 ... 16.5 kHz, and every
// 2.5 ms estimates the period from the cumulative-mean-normalised difference of the
// decimated frame and of its linear-prediction residual, refined by cross-correlation
// at the full rate. The results form a ring of marks that pitchAt reads as a median.
//
// One analysis (analyse), in order, over one Analysis record:
//   readFrame           the newest W + maxLag decimated samples, their energies
//   unvoicedByLevel     levelGate, fadeOut, voiceEnd: unvoiced before any period
//   findCandidates      difference function, lag range, threshold (heldThreshold),
//                       the dips below it; none: noDip, unvoiced
//   choosePeriod        shortestGoodPeriod, then shorterAtFullRate, or else
//                       octaveUpUndo; then continuity (or continuityDoubled)
//   jumpIsNoNote        a jump from the previous pitch that the continuity kept is
//                       checked: ringingLevel, unclearJump: unvoiced
//   refineAtFullRate    the period to a fraction of an input sample, and the mark
// Each rule is a function that returns its verdict; the record notes which fired and
// which changed the answer, and the mark keeps it. AnalysisHistory is all one analysis
// leaves the next. Reading (pitchAt): the nearest mark, then loneVoiced or the median
// of the voiced marks around it; an unvoiced one is voiced by gapFill (unless a
// flicker) or bridgedRun, its pitch gliding between the voiced marks on either side.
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
    int64_t getInputCount() const noexcept { return state.inputCount; }

    int64_t getMarkCount() const noexcept { return state.markCount; }

    // Restarts of the analysis grid at a sound after silence, and the first sample of
    // the latest such sound (-1 before any).
    int64_t getRestartCount() const noexcept { return state.restartCount; }
    int64_t getLastRestartTime() const noexcept { return state.lastRestartTime; }
    PitchMark getMark (int64_t index) const noexcept;
    const std::vector<float>& getFilterTaps() const noexcept { return taps; }
    const DetectorConfig& getConfig() const noexcept { return config; }

private:
    struct LagRange
    {
        int low = 0, high = 0; // decimated lags searched, from the pitch range
    };

    // One analysis, from its frame to its mark.
    struct Analysis
    {
        int64_t frameStart = 0;                       // input time of the frame's first sample
        double frameCentre = 0.0;                     // input time of its centre
        double windowEnergy = 0.0, reachEnergy = 0.0; // over the window and the lags after it
        LagRange lags;
        double theta = 0.0;           // voicing threshold
        bool thresholdRaised = false; // theta is the held one
        int numCandidates = 0;
        int firstChoice = 0;         // the shortest good period (decimated lag)
        int lag = 0;                 // the period chosen so far
        bool continuing = false;     // the previous pitch still counts
        int lagBeforeContinuity = 0; // the period before the continuity check
        DetectorRule decidedBy = DetectorRule::none;
        uint32_t fired = 0, changed = 0;

        void fire (DetectorRule rule) noexcept { fired |= ruleBit (rule); }
        // The rule changed the answer: it decides, unless a later one changes it again.
        void change (DetectorRule rule) noexcept
        {
            fired |= ruleBit (rule);
            changed |= ruleBit (rule);
            decidedBy = rule;
        }
    };

    // What one analysis leaves the next.
    struct AnalysisHistory
    {
        static constexpr int neverVoiced = 1 << 30; // longer than any rule looks back
        bool previousVoiced = false;
        double previousLog2Hz = 0.0; // of the last voiced mark
        int unvoicedRun = neverVoiced;
        // Window energy of the loudest recent voiced frame, falling with time.
        double voicedReference = 0.0;
    };

    // Everything reset returns to its start (the rings are cleared beside it).
    struct State
    {
        int64_t inputCount = 0;
        int64_t decimatedCount = 0; // decimated sample k stands for input gridOrigin + k D
        int64_t gridOrigin = 0;     // analyses run when (inputCount - gridOrigin) is a multiple of hop
        int hopPhase = 0;           // (inputCount - gridOrigin) modulo hop
        int silentRun = 0;          // samples at or below the gate level; set by reset
        int64_t restartCount = 0;
        int64_t lastRestartTime = -1;
        int64_t markCount = 0;
        int64_t lastMarkTime = -1;
        AnalysisHistory history;
    };

    // Reading the marks: the deciding rule, and the marks whose pitch answers.
    struct Reading
    {
        bool voiced = false;
        DetectorRule rule = DetectorRule::none;
        int64_t mark = 0;              // the nearest mark
        int64_t before = 0, after = 0; // gliding: the voiced marks on either side
    };

    void decimateRange (int64_t firstK, int64_t lastK) noexcept;
    void catchUpDecimation() noexcept;
    void followSilence (float x, const PitchParams& params) noexcept;
    void restartGrid (int64_t firstSound) noexcept;

    // The steps of one analysis, in order.
    void analyse (const PitchParams& params);
    Analysis readFrame() noexcept;
    bool unvoicedByLevel (Analysis& a, const PitchParams& params) const noexcept;
    bool findCandidates (Analysis& a, const PitchParams& params) noexcept;
    void choosePeriod (Analysis& a) noexcept;
    bool jumpIsNoNote (Analysis& a) noexcept;
    void writeVoiced (const Analysis& a, double period) noexcept;
    void writeUnvoiced (const Analysis& a) noexcept;

    // The rules' verdicts.
    bool frameBelowGate (const Analysis& a, const PitchParams& params) const noexcept;
    bool frameFadesOut (const Analysis& a) const noexcept;
    bool voiceHasEnded (const Analysis& a) const noexcept;
    int shortestGoodPeriod (const Analysis& a, int& deepest) const noexcept;
    int shorterAtFullRate (Analysis& a) noexcept;
    int undoOctaveUpError (Analysis& a) noexcept;
    int keepContinuity (Analysis& a) noexcept;
    int octaveAtFullRate (Analysis& a) noexcept;
    double componentAtLag (int lag) const noexcept;
    bool ringsOnFaintly (const Analysis& a) const noexcept;
    bool jumpIsUnclear (const Analysis& a) noexcept;

    // Helpers of the analysis.
    LagRange lagRange (const PitchParams& params) const noexcept;
    double voicingThreshold (const PitchParams& params) const noexcept;
    void predictionResidual() noexcept;
    const float* residualNormalised() noexcept;
    int listCandidates (LagRange lags, double theta) noexcept;
    bool jumpsFromPrevious (int lag) const noexcept;
    double refineOnDifference (int lag) const noexcept;
    double refineAtFullRate (int64_t frameStart, double period) noexcept;
    int fullRateCorrelations (int64_t frameStart, double period, int& firstLag, double* rho) noexcept;
    double fullRatePeriodicity (int64_t frameStart, double period) noexcept;
    void writeMark (int64_t time, float log2Hz, bool voiced, const Analysis& a) noexcept;

    // Reading the marks.
    Reading readAt (int64_t time) const noexcept;
    int64_t nearestMark (int64_t time) const noexcept;
    // Whether unvoiced mark i lies in a bridged run, and the voiced marks on either side.
    bool bridgedRun (int64_t i, int64_t& before, int64_t& after) const noexcept;
    int64_t markWindowStart() const noexcept
    {
        return state.markCount > DetectorConfig::markWindow ? state.markCount - DetectorConfig::markWindow : 0;
    }
    // Mark k exists (within the ring's window) and is voiced.
    bool voicedMark (int64_t k) const noexcept
    {
        return k >= markWindowStart() && k < state.markCount && markVoiced[markSlot (k)];
    }
    static size_t markSlot (int64_t index) noexcept { return (size_t) ((uint64_t) index & (markRingSize - 1)); }

    DetectorConfig config;
    PitchSizes sizes;
    double sampleRate = 48000.0;
    int frameLength = 0; // W + maxLag
    // From the sizes, set by prepare.
    int restartSilence = 0; // samples at or below the gate level that end a sound
    int64_t firstFullFrameCount = 0;
    double voicedReferenceFall = 1.0; // the factor the voiced reference falls by per analysis

    std::vector<float> inputRing;
    uint64_t inputMask = 0;
    std::vector<float> taps; // offsets -firHalf ... +firHalf
    std::vector<double> tapsWide, decimationInput;
    static constexpr int decimationBatch = 64;
    std::vector<float> decimatedRing;
    static constexpr uint64_t decimatedMask = 4095;

    std::vector<float> diff, normDiff, residual, residualDiff, residualNormDiff;
    std::vector<double> frameWide, residualWide; // the frame and residual as doubles
    std::vector<double> lpcWindow;               // Hann over the frame
    std::array<double, DetectorConfig::lpcOrder + 1> lagWindow {};
    std::vector<double> correlationScratch;
    std::vector<double> crossScratch; // the cross sums of one difference function
    std::array<int, DetectorConfig::maxCandidates> candidateLags {};
    std::array<double, DetectorConfig::maxCandidates> candidateDepths {};
    bool residualReady = false; // the residual's difference belongs to the current frame

    std::array<int64_t, markRingSize> markTimes {};
    std::array<float, markRingSize> markLog2Hz {};
    std::array<bool, markRingSize> markVoiced {};
    std::array<DetectorRule, markRingSize> markDecidedBy {};
    std::array<uint32_t, markRingSize> markFired {}, markChanged {};

    // The gate level the silence test compares with, computed for silenceGateDb.
    float silenceGateDb = 1.0f;
    float silenceLevel = 0.0f;

    State state;
};
