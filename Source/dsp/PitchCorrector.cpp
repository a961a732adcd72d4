#include "PitchCorrector.h"

#include "Filters.h"
#include "PitchCorrelation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr int maxAlignReach = 60;
}

PitchCorrector::PitchCorrector()
{
    prepare (sampleRate);
}

void PitchCorrector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sizes = computePitchSizes (sampleRate);
    detector.prepare (sizes, sampleRate);

    const auto olaSize = (size_t) nextPowerOfTwo (4.0 * sizes.maxGrainHalf + 64.0);
    sumRing.assign (olaSize, 0.0f);
    weightRing.assign (olaSize, 0.0f);
    olaMask = olaSize - 1;

    alignReference.assign ((size_t) (2 * sizes.maxGrainHalf + 8), 0.0);
    alignTarget.assign ((size_t) (2 * sizes.maxGrainHalf + 2 * maxAlignReach + 8), 0.0);

    targeting.prepare();

    // One-pole step of about 2 ms towards the voiced or unvoiced state.
    voicingCoefficient = (float) (1.0 / (0.002 * sampleRate));

    reset();
    setParams (PitchParams {}, true);
}

void PitchCorrector::reset()
{
    detector.reset();
    targeting.reset();
    std::fill (sumRing.begin(), sumRing.end(), 0.0f);
    std::fill (weightRing.begin(), weightRing.end(), 0.0f);
    nextSynthesisTime = 0.0;
    previousAnalysisPosition = 0.0;
    havePreviousGrain = false;
    segmentStarted = false;
    voicingMix = 0.0f;
    voicingTarget = 0.0f;
    detectedPitchCents = 0.0;
    targetPitchCents = 0.0;
    pitchValid = false;
}

void PitchCorrector::setParams (const PitchParams& newParams, bool force)
{
    bool rebuild = force || newParams.key != params.key || newParams.scale != params.scale;
    for (int n = 0; n < 12; ++n)
    {
        // Written as a negated equality so that a NaN on either side counts as a change.
        rebuild = rebuild || newParams.noteOn[n] != params.noteOn[n]
               || ! (newParams.noteCents[n] == params.noteCents[n]);
    }

    params = newParams;

    if (rebuild)
    {
        targeting.buildNoteSet (params.key, params.scale, params.noteOn, params.noteCents);
        targeting.forgetHeldNote();
    }
}

float PitchCorrector::processSample (float x)
{
    detector.pushSample (x, params);

    const int64_t o = detector.getInputCount() - 1 - sizes.latency;
    if (o < 0)
        return 0.0f;

    // No grain reaches further than maxGrainHalf from its centre, so once every centre
    // up to o + maxGrainHalf is laid, sample o has all its grains.
    while (nextSynthesisTime <= (double) (o + sizes.maxGrainHalf))
        placeGrain (o);

    const float dry = detector.inputAt (o);

    if (o % 16 == 0)
        voicingTarget = detector.pitchAt (o).voiced ? 1.0f : 0.0f;
    voicingMix = flushDenormal (voicingMix + (voicingTarget - voicingMix) * voicingCoefficient);

    const auto slot = (size_t) ((uint64_t) o & olaMask);
    const float w = weightRing[slot];
    const float wet = (double) w > 1e-4 ? sumRing[slot] / w : dry;
    sumRing[slot] = 0.0f;
    weightRing[slot] = 0.0f;

    return dry + (wet - dry) * voicingMix;
}

void PitchCorrector::placeGrain (int64_t o)
{
    const double b = nextSynthesisTime;
    const PitchEstimate pitch = detector.pitchAt ((int64_t) std::trunc (b));

    if (! pitch.voiced)
    {
        // Between segments the synthesis clock only polls the detector.
        havePreviousGrain = false;
        segmentStarted = false;
        pitchValid = false;
        nextSynthesisTime = b + sizes.hop;
        return;
    }

    const bool startsSegment = ! segmentStarted;
    segmentStarted = true;
    const GrainTarget target = targeting.target (pitch.frequencyHz, startsSegment, params, sampleRate);
    const double l = target.periodSamples;

    // The synthesis period sets the output pitch, kept within 80 ... 1500 Hz.
    double H = l / target.ratio;
    H = std::max (H, sampleRate / 1500.0);
    H = std::min (H, sizes.maxPeriod);

    // Source position: the whole number of input periods that best matches the
    // synthesis advance. Shifting up repeats periods (n = 0), shifting down skips them.
    // A segment starts on a glottal pulse and alignGrain keeps every later grain on the
    // same point of the cycle, so each grain is centred on a pulse of the source.
    double I = 0.0;
    if (havePreviousGrain)
    {
        const double J = previousAnalysisPosition;
        const double n = std::max (0.0, std::floor ((b - J) / l + 0.5));
        I = J + n * l;
        if (n > 0.0)
            I = alignGrain (J, I, l);
        if (std::fabs (I - b) > 1.5 * l)
            I = centreOnPulse (b, l);
    }
    else
    {
        I = centreOnPulse (b, l);
    }

    // The weights span two periods of the longer of the analysis and synthesis period,
    // so neighbouring grains always overlap and the division by their sum leaves no
    // gap. The content spans two analysis periods only: one pulse with its decay. On a
    // downward shift a longer content window would carry the neighbouring source
    // pulses at half weight and, divided by the weight sum, rebuild the source's own
    // period instead of the lower one.
    double K = std::max (l, H);
    K = std::max (K, 16.0);
    K = std::min (K, (double) sizes.maxGrainHalf);
    const double contentHalf = std::min (std::max (l, 16.0), (double) sizes.maxGrainHalf);

    const double floorB = std::floor (b);
    const auto B = (int64_t) floorB;
    const double phi = b - floorB;
    const int extent = (int) std::ceil (K);
    for (int i = -extent; i <= extent; ++i)
    {
        const double delta = i - phi;
        if (std::fabs (delta) >= K || B + i < o)
            continue;

        const double v = 0.5 * (1.0 + std::cos (pi * delta / K));
        if (std::fabs (delta) >= contentHalf)
        {
            weightRing[(size_t) ((uint64_t) (B + i) & olaMask)] += (float) v;
            continue;
        }
        const double vc = contentHalf < K ? 0.5 * (1.0 + std::cos (pi * delta / contentHalf)) : v;

        // Catmull-Rom interpolation of the input at the fractional read position.
        const double q = I + delta;
        const double floorQ = std::floor (q);
        const auto R = (int64_t) floorQ;
        const double mu = q - floorQ;
        const double sm1 = detector.inputAt (R - 1);
        const double s0 = detector.inputAt (R);
        const double s1 = detector.inputAt (R + 1);
        const double s2 = detector.inputAt (R + 2);
        const double P = 0.5 * (s2 - sm1) + 1.5 * (s0 - s1);
        const double Q = sm1 - 2.5 * s0 + 2.0 * s1 - 0.5 * s2;
        const double U = 0.5 * (s1 - sm1);
        const double y = ((P * mu + Q) * mu + U) * mu + s0;

        const auto slot = (size_t) ((uint64_t) (B + i) & olaMask);
        sumRing[slot] += (float) (y * vc);
        weightRing[slot] += (float) v;
    }

    targeting.advance (H, sampleRate);
    previousAnalysisPosition = I;
    havePreviousGrain = true;
    detectedPitchCents = target.detectedCents;
    targetPitchCents = target.detectedCents + target.correctionCents;
    nextSynthesisTime = b + H;
    pitchValid = true;
}

double PitchCorrector::centreOnPulse (double position, double period) const
{
    // The strongest sample within half a period: the excitation at the glottal closure,
    // where the formant ringing of each cycle starts.
    const auto first = (int64_t) std::floor (position - 0.5 * period);
    const auto last = (int64_t) std::ceil (position + 0.5 * period);
    int64_t best = first;
    float peak = -1.0f;
    for (int64_t k = first; k <= last; ++k)
    {
        const float v = std::fabs (detector.inputAt (k));
        if (v > peak)
        {
            peak = v;
            best = k;
        }
    }
    return (double) best;
}

double PitchCorrector::alignGrain (double J, double I, double l)
{
    // Search a few percent of a period around the candidate for the position whose
    // waveform best continues the previous grain's source, so grains add in phase.
    const auto a = (int64_t) std::floor (J + 0.5);
    const auto m = (int64_t) std::floor (I + 0.5);
    const int half = std::min (std::max (8, (int) std::trunc (0.5 * l)), sizes.maxGrainHalf);
    const int reach = std::min (maxAlignReach, std::max (2, (int) std::trunc (0.08 * l)));

    const int n = 2 * half + 1;
    double* ref = alignReference.data();
    double* target = alignTarget.data();
    for (int k = 0; k < n; ++k)
        ref[k] = detector.inputAt (a - half + k);
    for (int k = 0; k < n + 2 * reach; ++k)
        target[k] = detector.inputAt (m - reach - half + k);

    double energy = 0.0;
    for (int k = 0; k < n; ++k)
        energy += ref[k] * ref[k];

    std::array<double, 2 * maxAlignReach + 1> rho {};
    const int count = 2 * reach + 1;
    normalisedCorrelations (ref, target, n, 0, count, energy, rho.data());

    const int bestIndex = indexOfLargest (rho.data(), count);

    double delta = 0.0;
    if (bestIndex > 0 && bestIndex < count - 1)
    {
        const auto k = (size_t) bestIndex;
        delta = std::clamp (parabolicPeakOffset (rho[k - 1], rho[k], rho[k + 1]), -0.5, 0.5);
    }

    // The fractional part of the previous position carries over.
    return (double) (m + bestIndex - reach) + delta + (J - (double) a);
}
