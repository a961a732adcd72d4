#pragma once

#include "Filters.h"
#include "PitchConfig.h"
#include "PitchDetector.h"
#include "PitchParams.h"
#include "PitchSizes.h"
#include "PitchTargeting.h"

#include <algorithm>
#include <cstdint>
#include <vector>

// Automatic pitch correction of the mono mid signal: detection on a decimated copy,
// note targeting, and a pitch-synchronous overlap-add of Hann grains centred on the
// voice's pulses, laid at the corrected period. Output is the input delayed by
// getLatency() samples (about 41 ms), shifted in pitch where the voice is voiced and
// crossfaded back to the plain delayed input within about 2 ms where it is not. The
// first getLatency() samples after a reset are silent.
//
// One sample (processSample), in order: the detector takes it (and every hop runs an
// analysis); takeInRestarts hands a sound's start after silence to the grain clock and
// the voicing poll; synthesisStep runs while the clock is within maxGrainHalf of the
// output; then the voicing mix steps (polling voicedAt every voicingPollInterval
// samples) and the output sample is the dry input blended with the grains' sum over
// their weights, which are cleared behind it.
//
// One grain (synthesisStep, then placeGrain), in order: pitchForGrain asks the detector
// at the clock's time (half a period on where the pitch moves); unvoiced, the segment
// ends and the clock polls on a hop (voicedPollAhead may start the next segment early);
// voiced, the targeting gives the period and the ratio (noteChangeHz picks the note
// from the voice's own cycle at a quick change), firstGrainPlace (centreOnPulse) or
// nextGrainPlace (alignGrain) gives the grain's synthesis time and source position,
// synthesisHopFor its spacing, addGrain lays it, layOnsetGrains lays grains back over the
// first periods of a segment, and the clock moves on by the hop.
class PitchCorrector
{
public:
    // Prepared for 48 kHz, so a corrector is usable before the host's prepare. The
    // configuration is the corrector's tuning; only tests change it.
    explicit PitchCorrector (const CorrectorConfig& newConfig = {});

    // The stage's shape: the settings (PitchParams, once per block), prepare, reset,
    // the block in place, and the latency.
    void prepare (double newSampleRate);
    void reset();
    void setParams (const PitchParams& newParams, bool force);
    void process (float* samples, int numSamples) noexcept;
    int getLatency() const noexcept { return sizes.latency; }

    // One sample of process, for readers of the detector's marks as they appear.
    float processSample (float x) noexcept;

    double getDetectedPitchCents() const noexcept { return state.readings.detectedCents; }
    double getTargetPitchCents() const noexcept { return state.readings.targetCents; }
    bool isPitchValid() const noexcept { return state.readings.valid; }

    // Read-only views for tuning displays and tests.
    const PitchSizes& getSizes() const noexcept { return sizes; }
    const PitchDetector& getDetector() const noexcept { return detector; }
    const PitchTargeting& getTargeting() const noexcept { return targeting; }
    const PitchParams& getParams() const noexcept { return params; }
    const CorrectorConfig& getConfig() const noexcept { return config; }
    float getVoicingMix() const noexcept { return state.voicing.mix; }

private:
    // Where the next synthesis step falls, and a sound's start it has yet to reach.
    struct GrainClock
    {
        double next = 0.0;           // input time of the next grain centre or poll point
        int64_t pendingRestart = -1; // a sound's first sample the polls step onto (-1: none)

        // Between segments the clock steps by a hop, and onto a pending sound start when
        // the step would pass it (once reached, the start is done with).
        void poll (int hop) noexcept;
    };

    // The voiced segment the grains belong to.
    struct Segment
    {
        bool active = false;                   // a grain of it is laid; its targeting state runs
        double previousAnalysisPosition = 0.0; // where the last grain was read from
        double sourcePeriod = 0.0;             // the input's period as the last alignment found it
        double hopSourcePeriod = 0.0;          // the source period the last synthesis hop was set from
    };

    // The share of the corrected signal in the output, and the poll that sets its target.
    struct VoicingMix
    {
        float mix = 0.0f, target = 0.0f;
        bool settled = false;        // the last step left the mix unchanged
        int64_t pollOrigin = 0;      // output samples are polled at pollOrigin + k interval
        int64_t pendingRestart = -1; // a sound's first sample the poll restarts at (-1: none)
        // The span before a segment's first grain that grains laid back from it cover.
        double coverFrom = 0.0, coverUntil = -1.0;

        void restartPollAt (int64_t outputIndex) noexcept
        {
            if (pendingRestart >= 0 && outputIndex >= pendingRestart)
            {
                pollOrigin = pendingRestart;
                pendingRestart = -1;
                if (target == 0.0f)
                {
                    mix = 0.0f;
                    settled = false;
                }
            }
        }

        bool covers (int64_t outputIndex) const noexcept
        {
            return (double) outputIndex >= coverFrom && (double) outputIndex < coverUntil;
        }

        void setTarget (bool voiced) noexcept
        {
            const float newTarget = voiced ? 1.0f : 0.0f;
            settled = settled && newTarget == target;
            target = newTarget;
        }

        float step (float coefficient) noexcept
        {
            // The mix rises as a one-pole of about 2 ms and falls as a straight 2 ms ramp: the
            // one-pole's fall never ends, and would leave a trace of the corrected signal in the
            // breath after a phrase (-43 dB 10 ms on); the ramp returns to the dry input exactly.
            // Once a step leaves the mix where it is, every later step would too, until the
            // target moves.
            if (! settled)
            {
                const float next = target < mix ? std::max (target, mix - coefficient)
                                                : flushDenormal (mix + (target - mix) * coefficient);
                settled = next == mix;
                mix = next;
            }
            return mix;
        }
    };

    // The values published for the tuner.
    struct Readings
    {
        double detectedCents = 0.0;
        double targetCents = 0.0;
        bool valid = false;
    };

    // Everything reset returns to its start (the rings are cleared beside it).
    struct State
    {
        GrainClock clock;
        Segment segment;
        VoicingMix voicing;
        Readings readings;
        int64_t restartsSeen = 0;    // the detector's restarts taken in
        double lastGrainEnd = -1e18; // where the last grain's weights end
    };

    // Where a grain is laid and read, and the source period it leaves for the next.
    struct GrainPlace
    {
        double synthesisTime = 0.0, analysisPosition = 0.0, sourcePeriod = 0.0;
    };

    // A segment's first grain, for the grains laid back from it.
    struct OnsetGrain
    {
        double pollTime = 0.0; // the poll point that found the voice
        double synthesisTime = 0.0, analysisPosition = 0.0;
        double period = 0.0, synthesisHop = 0.0, ratio = 1.0;
        double previousEnd = 0.0; // where the previous segment's grains end
    };

    void takeInRestarts (int64_t outputIndex) noexcept
    {
        // A sound after silence: synthesis clock and voicing poll restart at its first
        // sample once they reach it, so they fall on the same points of the sound whatever
        // came before it.
        if (detector.getRestartCount() != state.restartsSeen)
        {
            state.restartsSeen = detector.getRestartCount();
            state.clock.pendingRestart = detector.getLastRestartTime();
            state.voicing.pendingRestart = state.clock.pendingRestart;
        }
        state.voicing.restartPollAt (outputIndex);
    }

    void synthesisStep (int64_t outputIndex);
    bool voicedPollAhead (int64_t outputIndex, GrainClock& ahead) const noexcept;
    bool pitchSettledAt (double time) const noexcept;
    void placeGrain (int64_t outputIndex, const PitchEstimate& pitch);

    PitchEstimate pitchForGrain (double synthesisTime) const noexcept;
    double noteChangeHz (double synthesisTime, const PitchEstimate& pitch);
    double localSourceHz (double time, double hz);
    bool releasing (double synthesisTime, double hz) const noexcept;
    GrainPlace firstGrainPlace (double time, double period) const;
    GrainPlace nextGrainPlace (double time, double period, double ratio);
    double synthesisHopFor (double period, double ratio, double sourcePeriod) const noexcept;
    // Half the span of a grain's weights: two periods of the longer of the analysis and
    // synthesis period, within minGrainHalfWidth ... maxGrainHalf samples.
    double grainHalfWidth (double period, double synthesisHop) const noexcept;
    void addGrain (int64_t outputIndex, double synthesisTime, double analysisPosition, double period,
                   double synthesisHop) noexcept;
    double alignGrain (double previousPosition, double candidatePosition, double period);
    double centreOnPulse (double position, double period) const;
    void layOnsetGrains (int64_t outputIndex, const OnsetGrain& first);
    double sourceRepeat (double earlier, double later, double period);

    CorrectorConfig config;
    double sampleRate = 48000.0;
    PitchSizes sizes;
    PitchParams params;
    PitchDetector detector;
    PitchTargeting targeting;
    float voicingCoefficient = 0.0f; // from the rate, set by prepare

    std::vector<float> sumRing, weightRing;
    uint64_t olaMask = 0;
    std::vector<double> alignReference, alignTarget; // input copies as doubles
    std::vector<double> alignRho;                    // the alignment's correlations
    std::vector<double> grainWindow, contentWindow;  // one grain's weights, offsets -extent ... extent
    std::vector<double> grainInput;                  // the input one grain reads, as doubles
    std::vector<float> grainContentOut;              // one grain's weighted content
    std::vector<double> glideInput, glideRho;        // the input's own period at a note change

    State state;
};
