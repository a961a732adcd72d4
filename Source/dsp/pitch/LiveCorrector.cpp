#include "LiveCorrector.h"

#include "Filters.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Two voiced analyses in a row are trusted when they agree within this (a third decides
    // a larger jump, by the median of three).
    constexpr double agreeingOctaves = 0.4;
    // Analyses that may fail after a trusted one before the voice counts as ended: a note
    // change faster than the analysis window leaves a few unvoiced ones.
    constexpr int heldMarks = 3;
    constexpr int noTrustedMark = 99;
    // The newest analysis gives the pitch and the slope where it lies within a quarter
    // tone of the median of three; the slope moves it by 30 cents at most (vibrato, not
    // a note change, which the median sees).
    constexpr double trendAgreeOctaves = 1.0 / 24.0;
    constexpr double maxTrendOctaves = 0.025;
}

LiveCorrector::LiveCorrector()
{
    prepare (sampleRate, 80.0);
}

namespace
{
    // The longest period a mode splices: its lowest voice's, within the detector's range.
    double longestPeriodFor (double sampleRate, double lowestHz, const PitchSizes& sizes)
    {
        return std::min (sampleRate / lowestHz, sizes.maxPeriod);
    }
}

int LiveCorrector::latencyFor (double rate, double lowestHz)
{
    return LiveShifter::centreDelayFor (longestPeriodFor (rate, lowestHz, computePitchSizes (rate)));
}

int LiveCorrector::getWarmUp() const noexcept
{
    return sizes.decimation * (sizes.window + sizes.maxLag) + sizes.firHalf + 3 * sizes.hop;
}

void LiveCorrector::prepare (double newSampleRate, double lowestHz)
{
    sampleRate = newSampleRate;
    sizes = computePitchSizes (sampleRate);
    detector.prepare (sizes, sampleRate);
    longestPeriod = longestPeriodFor (sampleRate, lowestHz, sizes);
    shifter.prepare (sampleRate, longestPeriod);
    targeting.prepare();
    voicingCoefficient = (float) (1.0 / (0.002 * sampleRate));
    reset();
    setParams (PitchParams {}, true);
}

void LiveCorrector::reset()
{
    detector.reset();
    targeting.reset();
    shifter.reset();
    marksSeen = 0;
    voiced = false;
    pitchHz = 0.0;
    marksSinceTrusted = noTrustedMark;
    trendValid = false;
    segmentStarted = false;
    startsSegment = false;
    sampleIndex = -1;
    nextStepTime = 0.0;
    ratio = 1.0;
    period = 0.0;
    voicingMix = 0.0f;
    detectedPitchCents = 0.0;
    targetPitchCents = 0.0;
    pitchValid = false;
}

void LiveCorrector::setParams (const PitchParams& newParams, bool force)
{
    bool rebuild = force || newParams.key != params.key || newParams.scale != params.scale;
    for (int n = 0; n < 12; ++n)
        rebuild = rebuild || newParams.noteOn[n] != params.noteOn[n] || ! (newParams.noteCents[n] == params.noteCents[n]);
    params = newParams;
    if (rebuild)
    {
        targeting.buildNoteSet (params.key, params.scale, params.noteOn, params.noteCents);
        targeting.forgetHeldNote();
    }
}

void LiveCorrector::readNewestMarks() noexcept
{
    // The newest analyses decide alone; nothing waits for later ones. Two voiced ones in
    // a row are trusted (a lone voiced one is not) where they agree; with a third, the
    // median of three decides, so a single analysis an octave off is outvoted and a real
    // leap counts from its second analysis. Where the newest agrees with that median, it
    // is the pitch, and the three give its slope.
    const int64_t n = detector.getMarkCount();
    double hz = 0.0;
    trendValid = false;
    const PitchMark a = n >= 1 ? detector.getMark (n - 1) : PitchMark {};
    const PitchMark b = n >= 2 ? detector.getMark (n - 2) : PitchMark {};
    const PitchMark c = n >= 3 ? detector.getMark (n - 3) : PitchMark {};
    if (a.voiced && b.voiced && c.voiced)
    {
        const double v[3] { a.log2Hz, b.log2Hz, c.log2Hz };
        const double median = v[0] + v[1] + v[2] - std::min ({ v[0], v[1], v[2] }) - std::max ({ v[0], v[1], v[2] });
        hz = std::exp2 (median);
        if (std::fabs (v[0] - median) < trendAgreeOctaves)
        {
            hz = std::exp2 (v[0]);
            trendValid = true;
            const int64_t t[3] { a.time, b.time, c.time };
            std::copy (t, t + 3, trendTimes);
            std::copy (v, v + 3, trendLog2);
        }
    }
    else if (a.voiced && b.voiced && std::fabs (a.log2Hz - b.log2Hz) < agreeingOctaves)
        hz = std::exp2 ((double) a.log2Hz);

    if (hz > 0.0 && sampleRate / hz > longestPeriod)
    {
        // Too low for the delay the mode allows: left alone.
        voiced = false;
        marksSinceTrusted = noTrustedMark;
        return;
    }
    if (hz > 0.0)
    {
        voiced = true;
        pitchHz = hz;
        marksSinceTrusted = 0;
        return;
    }
    // A few failed analyses after a trusted one hold the voice at its last pitch.
    marksSinceTrusted = std::min (marksSinceTrusted + 1, noTrustedMark);
    voiced = voiced && marksSinceTrusted <= heldMarks;
}

double LiveCorrector::pitchAtRead() const noexcept
{
    // The newest analysis describes the input a window's half behind the newest sample,
    // the shifter reads about half a period behind it: the pitch there follows from the
    // slope of the newest three (least squares), within maxTrendOctaves of the newest.
    if (! trendValid)
        return pitchHz;
    double meanTime = 0.0, meanValue = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        meanTime += (double) trendTimes[k] / 3.0;
        meanValue += trendLog2[k] / 3.0;
    }
    double sxx = 0.0, sxy = 0.0;
    for (int k = 0; k < 3; ++k)
    {
        const double dt = (double) trendTimes[k] - meanTime;
        sxx += dt * dt;
        sxy += dt * (trendLog2[k] - meanValue);
    }
    if (sxx <= 0.0)
        return pitchHz;
    const double readTime = (double) sampleIndex - shifter.getDelay();
    const double change = std::clamp (sxy / sxx * (readTime - (double) trendTimes[0]), -maxTrendOctaves, maxTrendOctaves);
    return std::exp2 (trendLog2[0] + change);
}

void LiveCorrector::step() noexcept
{
    // One targeting step per output period, as the studio corrector takes one per grain,
    // and at least one per analysis, so a long period does not hold an old pitch. The
    // retune glide runs in real time on the steps' intervals.
    const GrainTarget target = targeting.target (pitchAtRead(), startsSegment, params, sampleRate);
    startsSegment = false;
    period = std::min (target.periodSamples, longestPeriod);
    double hop = target.periodSamples / target.ratio;
    hop = std::clamp (hop, sampleRate / 1500.0, sizes.maxPeriod);
    ratio = target.periodSamples / hop;
    const double interval = std::min (hop, (double) sizes.hop);
    targeting.advance (interval, sampleRate);
    nextStepTime = std::max (nextStepTime + interval, (double) sampleIndex);
    detectedPitchCents = target.detectedCents;
    targetPitchCents = target.detectedCents + target.correctionCents;
    pitchValid = true;
}

void LiveCorrector::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

float LiveCorrector::processSample (float x) noexcept
{
    detector.pushSample (x, params);
    shifter.push (x);
    ++sampleIndex;
    if (detector.getMarkCount() != marksSeen)
    {
        marksSeen = detector.getMarkCount();
        readNewestMarks();
    }

    const float dry = shifter.dry();
    if (voiced)
    {
        if (! segmentStarted)
        {
            segmentStarted = true;
            startsSegment = true;
            nextStepTime = (double) sampleIndex;
            // Heard from the dry input: the read starts where the dry one is.
            if (voicingMix == 0.0f)
                shifter.recentre();
        }
        if ((double) sampleIndex >= nextStepTime)
            step();
    }
    else
    {
        segmentStarted = false;
        pitchValid = false;
    }

    const float target = voiced ? 1.0f : 0.0f;
    voicingMix = target < voicingMix ? std::max (target, voicingMix - voicingCoefficient)
                                     : flushDenormal (voicingMix + (target - voicingMix) * voicingCoefficient);
    if (voicingMix == 0.0f)
        return dry;
    // While the mix fades out the shifter goes on at the last ratio.
    const float wet = shifter.shift (ratio, period);
    return dry + (wet - dry) * voicingMix;
}
