#pragma once

#include "AlignedCrossfade.h"
#include "Compressor.h"
#include "DeEsser.h"
#include "Delay.h"
#include "Doubler.h"
#include "Equalizer.h"
#include "LatencyMode.h"
#include "LatencySwitch.h"
#include "Limiter.h"
#include "LiveCorrector.h"
#include "ParamTable.h"
#include "PitchCorrector.h"
#include "Reverb.h"
#include "Saturation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// The whole vocal chain on one stereo block, in place: parameter smoothing, input
// gain, mid/side split with the pitch corrector on the mid, the effect stages on the
// rebuilt stereo signal, the dry/wet mix against a latency-aligned dry copy, output
// gain and the limiter. Output is late by exactly getReportedLatency() samples, which
// the latency mode sets (a switch while running crossfades to the new delay).
class VocalEngine
{
public:
    // The mode to run in: before prepare for the first one, then once per block before
    // process (audio thread); a change is heard within a few tens of milliseconds.
    void setLatencyMode (LatencyMode mode) noexcept;
    LatencyMode getLatencyMode() const noexcept { return requestedMode; }
    // The mode whose output is heard now (the old one until a switch has crossfaded).
    LatencyMode getHeardLatencyMode() const noexcept { return latencySwitch.heard().mode; }
    // The chain's delay in a mode at a rate: what a host is told.
    static int reportedLatencyFor (double sampleRate, LatencyMode mode);

    // Sizes every buffer and stage for the rate and the largest block; the only place
    // that allocates (unless a host exceeds the announced block size).
    void prepare (double newSampleRate, int maxBlockSize);

    void process (float* left, float* right, int numSamples, const ParamSnapshot& snapshot, double bpm);

    // The caller skipped some input (a host bypass that did not run the engine): the
    // pitch corrector starts afresh at the next block, behind the aligned input.
    void noteInputGap() noexcept { inputGap = true; }

    // What the engine makes of the host's input before any state sees it: a sample
    // that is not finite is silence, and a finite one is held within +-inputLimit.
    static constexpr float inputLimit = 64.0f; // +36 dBFS, far above any real signal
    static float sanitisedSample (float x) noexcept
    {
        return std::isfinite (x) ? std::clamp (x, -inputLimit, inputLimit) : 0.0f;
    }
    static void sanitiseInput (float* samples, int numSamples) noexcept;

    int getReportedLatency() const noexcept { return reportedLatency; }
    int getPitchLatency() const noexcept { return pitchLatency; }
    double getSampleRate() const noexcept { return sampleRate; }

    float getGainChangeDb() const noexcept { return compressor.getGainChangeDb(); }
    double getDetectedPitchCents() const noexcept;
    double getTargetPitchCents() const noexcept;
    bool isPitchValid() const noexcept;

    // Delay time of the delay stage for the given settings and host tempo.
    static float delayTimeMs (const ParamSnapshot& values, double bpm);
    // The corrector's settings from plain parameter values (the renderer's analysis
    // builds the same record).
    static PitchParams pitchParams (const ParamSnapshot& values);

private:
    // A decibel value as a linear gain, computed again only when the value changes.
    struct DecibelGain
    {
        float db = 0.0f;
        float gain = 1.0f;

        float linear (float newDb) noexcept
        {
            if (! (newDb == db))
            {
                db = newDb;
                gain = std::pow (10.0f, db / 20.0f);
            }
            return gain;
        }
    };

    void smoothParameters (const ParamSnapshot& snapshot, int numSamples);
    void updatePitchSettings();
    void updateStageSettings (double bpm);
    void splitAndCorrect (const float* left, const float* right, int numSamples, float gIn);

    // The latency modes' paths, while a switch runs or leaves a phase offset.
    struct PathSample
    {
        float wetMid, wetSide, dryMid, drySide;
    };
    void splitAndCorrectPaths (const float* left, const float* right, int numSamples, float gIn);
    PathSample readPath (const LatencySwitch::Path& path, uint64_t position, float tuneShare) const noexcept;
    void readPathHistory (const LatencySwitch::Path& path, int count, double* out) const noexcept;
    void updateLatencySwitch();
    int phaseMatchingOffset (const LatencySwitch::Path& heard, LatencyMode to) noexcept;
    bool mayDropOffset (const LatencySwitch::Path& heard) noexcept;
    void correctMid (LatencyMode mode, float* samples, int numSamples) noexcept;
    void resetCorrector (LatencyMode mode);
    int warmUpSamples (LatencyMode mode) const noexcept;
    void mixToOutput (float* left, float* right, int numSamples, float mix, float gOut);

    double sampleRate = 48000.0;
    int reportedLatency = 0;
    int pitchLatency = 0;  // of the mode heard
    int dryExtraDelay = 0; // the saturation stage's latency
    std::array<int, numLatencyModes> pitchLatencies {};
    LatencyMode requestedMode = LatencyMode::studio;
    LatencySwitch latencySwitch;
    bool tuneOnAtSwitch = false;
    // Each corrector's output, kept for the paths that read it later than it is made.
    std::array<std::vector<float>, numLatencyModes> correctedRings;
    uint64_t correctedMask = 0;
    std::vector<float> incomingMid; // the block's mid, corrected by the incoming mode
    // The phase search of a switch: one longest period compared at every offset up to one
    // longest period.
    int phaseWindow = 0, maxPhaseOffset = 0;
    std::vector<double> phaseReference, phaseCandidates, phaseRho;
    ParamSnapshot smoothed {};
    std::array<bool, numParams> smoothFlags {};
    bool snapshotSeen = false;

    PitchCorrector pitchCorrector;
    LiveCorrector liveCorrector, liveHighCorrector;
    EqStage eq;
    CompressorStage compressor;
    DeEsserStage deEsser;
    SaturationStage saturation;
    DoublerStage doubler;
    DelayStage delay;
    ReverbStage reverb;
    LimiterStage limiter;

    std::vector<float> midRing, sideRing;
    std::vector<float> wetLeft, wetRight, dryLeft, dryRight;
    std::vector<float> correctedMid; // the block's mid samples, corrected in place
    uint64_t ringMask = 0;
    uint64_t ringWritePos = 0;
    float inGainState = 1.0f;
    float outGainState = 1.0f;
    DecibelGain inGain, outGain;
    int smoothingBlockLength = -1; // block length smoothingKeep was computed for
    float smoothingKeep = 0.0f;    // share of the old value kept per block
    AlignedCrossfade tuneCrossfade;
    bool inputGap = false;
};
