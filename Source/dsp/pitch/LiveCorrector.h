#pragma once

#include "LiveShifter.h"
#include "PitchDetector.h"
#include "PitchParams.h"
#include "PitchSizes.h"
#include "PitchTargeting.h"

#include <cstdint>

// Pitch correction for monitoring and performing: the same detector and note targeting as
// the studio corrector, read causally (the newest analyses only, nothing ahead), and a
// delay-line shifter that splices at the voice's periods, so the output is late by only
// about half the longest period it corrects (getLatency()). Voices whose period exceeds
// that are left as they are; formants move with the correction.
class LiveCorrector
{
public:
    // Prepared for 48 kHz and the full range, so a corrector is usable before the host's prepare.
    LiveCorrector();

    // lowestHz: the lowest voice it corrects, which sets the latency.
    void prepare (double newSampleRate, double lowestHz);
    void reset();
    void setParams (const PitchParams& newParams, bool force);
    // The block in place; processSample is one sample of it.
    void process (float* samples, int numSamples) noexcept;
    float processSample (float x) noexcept;

    int getLatency() const noexcept { return shifter.getCentreDelay(); }
    // The latency prepare (sampleRate, lowestHz) gives.
    static int latencyFor (double sampleRate, double lowestHz);
    // Input after a reset before the first voice can be corrected: the first full
    // analysis frame and the two analyses a voice is trusted from.
    int getWarmUp() const noexcept;
    double getDetectedPitchCents() const noexcept { return detectedPitchCents; }
    double getTargetPitchCents() const noexcept { return targetPitchCents; }
    bool isPitchValid() const noexcept { return pitchValid; }

    const PitchDetector& getDetector() const noexcept { return detector; }
    const LiveShifter& getShifter() const noexcept { return shifter; }
    float getVoicingMix() const noexcept { return voicingMix; }

private:
    void readNewestMarks() noexcept;
    double pitchAtRead() const noexcept;
    void step() noexcept;

    double sampleRate = 48000.0;
    double longestPeriod = 600.0;
    PitchSizes sizes;
    PitchParams params;
    PitchDetector detector;
    PitchTargeting targeting;
    LiveShifter shifter;

    int64_t marksSeen = 0;
    bool voiced = false;  // the newest marks say voiced (or hold it over a short gap)
    double pitchHz = 0.0; // the pitch they give
    // The newest trusted reading's marks, newest first, for the pitch's slope.
    int64_t trendTimes[3] {};
    double trendLog2[3] {};
    bool trendValid = false;
    int marksSinceTrusted = 0; // marks since the last trusted voiced reading (reset: none)
    bool segmentStarted = false;
    bool startsSegment = false;
    int64_t sampleIndex = -1;
    double nextStepTime = 0.0;
    double ratio = 1.0, period = 0.0;

    float voicingMix = 0.0f;
    float voicingCoefficient = 0.0f;

    double detectedPitchCents = 0.0;
    double targetPitchCents = 0.0;
    bool pitchValid = false;
};
