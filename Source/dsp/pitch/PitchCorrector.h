#pragma once

#include "PitchConfig.h"
#include "PitchDetector.h"
#include "PitchParams.h"
#include "PitchSizes.h"
#include "PitchTargeting.h"

#include <cstdint>
#include <vector>

// Automatic pitch correction of the mono mid signal: detection on a decimated copy,
// note targeting, and a pitch-synchronous overlap-add of Hann grains centred on the
// voice's pulses, laid at the corrected period. Output is the input delayed by
// getLatency() samples (about 41 ms), shifted in pitch where the voice is voiced and
// crossfaded back to the plain delayed input within about 2 ms where it is not. The
// first getLatency() samples after a reset are silent.
class PitchCorrector
{
public:
    // Prepared for 48 kHz, so a corrector is usable before the host's prepare. The
    // configuration is the corrector's tuning; only tests change it.
    explicit PitchCorrector (const CorrectorConfig& newConfig = {});

    void prepare (double newSampleRate);
    void reset();
    void setParams (const PitchParams& newParams, bool force);
    float processSample (float x);

    int getLatency() const noexcept { return sizes.latency; }
    double getDetectedPitchCents() const noexcept { return detectedPitchCents; }
    double getTargetPitchCents() const noexcept { return targetPitchCents; }
    bool isPitchValid() const noexcept { return pitchValid; }

    // Read-only views for tuning displays and tests.
    const PitchSizes& getSizes() const noexcept { return sizes; }
    const PitchDetector& getDetector() const noexcept { return detector; }
    const PitchTargeting& getTargeting() const noexcept { return targeting; }
    const PitchParams& getParams() const noexcept { return params; }
    float getVoicingMix() const noexcept { return voicingMix; }

private:
    void placeGrain (int64_t outputIndex);
    PitchEstimate pitchForGrain (double synthesisTime) const noexcept;
    double noteChangeHz (double synthesisTime, const PitchEstimate& pitch);
    double localSourceHz (double time, double hz);
    // Half the span of a grain's weights: two periods of the longer of the analysis and
    // synthesis period, within 16 ... maxGrainHalf samples.
    double grainHalfWidth (double period, double synthesisHop) const noexcept;
    void addGrain (int64_t outputIndex, double synthesisTime, double analysisPosition, double period,
                   double synthesisHop) noexcept;
    double alignGrain (double previousPosition, double candidatePosition, double period);
    double centreOnPulse (double position, double period) const;
    // A segment's first grain, for the grains laid back from it.
    struct OnsetGrain
    {
        double pollTime = 0.0; // the poll point that found the voice
        double synthesisTime = 0.0, analysisPosition = 0.0;
        double period = 0.0, synthesisHop = 0.0, ratio = 1.0;
        double previousEnd = 0.0; // where the previous segment's grains end
    };
    double nextPollPoint (double time, int64_t& restart) const noexcept;
    bool pitchSettledAt (double time) const noexcept;
    void startSegmentAhead (int64_t outputIndex);
    void layOnsetGrains (int64_t outputIndex, const OnsetGrain& first);
    double sourceRepeat (double earlier, double later, double period);

    CorrectorConfig config;
    double sampleRate = 48000.0;
    PitchSizes sizes;
    PitchParams params;
    PitchDetector detector;
    PitchTargeting targeting;

    std::vector<float> sumRing, weightRing;
    uint64_t olaMask = 0;
    std::vector<double> alignReference, alignTarget; // input copies as doubles
    std::vector<double> alignRho;                    // the alignment's correlations
    std::vector<double> grainWindow, contentWindow;  // one grain's weights, offsets -extent ... extent
    std::vector<double> grainInput;                  // the input one grain reads, as doubles
    std::vector<float> grainContentOut;              // one grain's weighted content
    std::vector<double> glideInput, glideRho;        // the input's own period at a note change

    double nextSynthesisTime = 0.0;
    double previousAnalysisPosition = 0.0;
    double sourcePeriod = 0.0;    // the input's period as the last grain alignment found it
    double hopSourcePeriod = 0.0; // the source period the last synthesis hop was set from
    bool havePreviousGrain = false;
    bool segmentStarted = false;
    // Where the last grain's weights end, and the span before a segment's first grain
    // that grains laid back from it cover (voiced for the mix).
    double lastGrainEnd = -1e18;
    double onsetCoverFrom = 0.0, onsetCoverUntil = -1.0;

    // Restarts of the detector's grid seen so far, and the sound starts that synthesis
    // clock and voicing poll have yet to reach (-1: none).
    int64_t restartsSeen = 0;
    int64_t synthesisRestart = -1;
    int64_t pollRestart = -1;
    int64_t pollOrigin = 0;

    float voicingMix = 0.0f;
    float voicingTarget = 0.0f;
    float voicingCoefficient = 0.0f;
    bool voicingSettled = false; // the last step left voicingMix unchanged

    double detectedPitchCents = 0.0;
    double targetPitchCents = 0.0;
    bool pitchValid = false;
};
