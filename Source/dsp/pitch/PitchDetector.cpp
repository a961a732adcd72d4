#include "PitchDetector.h"

#include "Filters.h"
#include "InsertionSort.h"
#include "PitchCorrelation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr int lpcOrder = DetectorConfig::lpcOrder;
    constexpr int maxRefineLags = DetectorConfig::maxRefineLags;

    // d[tau] = sum over j < n of (x[j] - x[j + tau])^2 for tau = 1 ... maxLag, expanded as
    // e(0) + e(tau) - 2 c(tau) with the energies e(tau) = sum x[j + tau]^2 (one sliding
    // sum) and the cross terms c(tau) = sum x[j] x[j + tau]: two operations per term
    // instead of three. The expansion rounds differently from the direct sum by a few
    // 1e-16 of the frame energy, far below the float the value is stored in except at
    // a lag where the frame repeats itself exactly, where a value near 0 may come out
    // as another value near 0 (never below it).
    // energy0 is e(0), summed by the caller in order of j; cross holds maxLag doubles.
    void differenceFunction (const double* x, int n, double energy0, int maxLag, double* cross, float* d) noexcept
    {
        crossSumsInto (x, x + 1, n, maxLag, cross);
        double energy = energy0;
        d[0] = 0.0f;
        for (int tau = 1; tau <= maxLag; ++tau)
        {
            energy += x[tau - 1 + n] * x[tau - 1 + n] - x[tau - 1] * x[tau - 1];
            d[tau] = (float) std::max (0.0, energy0 + energy - 2.0 * cross[tau - 1]);
        }
    }

    // Cumulative-mean normalisation: d'(tau) = tau d(tau) / sum of d(1 ... tau). A dip
    // near 0 is a lag at which the frame repeats itself; 1 means no better than average.
    void normaliseDifference (const float* d, int maxLag, float* out) noexcept
    {
        out[0] = 1.0f;
        double runningSum = 0.0;
        for (int tau = 1; tau <= maxLag; ++tau)
        {
            runningSum += d[tau];
            out[tau] = runningSum > 1e-20 ? (float) (tau * (double) d[tau] / runningSum) : 1.0f;
        }
    }

    // R[i] = sum over j = i ... n-1 of w(j) x[j] w(j-i) x[j-i] for i = 0 ... 10; the
    // eleven lags run side by side over j, each still summing in order of j.
    void windowedAutocorrelation (const double* xw, const double* w, int n,
                                  std::array<double, lpcOrder + 1>& R) noexcept
    {
        R.fill (0.0);
        for (int j = 0; j < lpcOrder; ++j)
        {
            const double wx = w[j] * xw[j];
            for (int i = 0; i <= j; ++i)
                R[(size_t) i] += wx * w[j - i] * xw[j - i];
        }
        // Eleven register accumulators, continuing the sums of the first ten rows.
        double r0 = R[0], r1 = R[1], r2 = R[2], r3 = R[3], r4 = R[4], r5 = R[5];
        double r6 = R[6], r7 = R[7], r8 = R[8], r9 = R[9], r10 = R[10];
        static_assert (lpcOrder == 10, "one accumulator per lag");
        for (int j = lpcOrder; j < n; ++j)
        {
            const double wx = w[j] * xw[j];
            r0 += wx * w[j] * xw[j];
            r1 += wx * w[j - 1] * xw[j - 1];
            r2 += wx * w[j - 2] * xw[j - 2];
            r3 += wx * w[j - 3] * xw[j - 3];
            r4 += wx * w[j - 4] * xw[j - 4];
            r5 += wx * w[j - 5] * xw[j - 5];
            r6 += wx * w[j - 6] * xw[j - 6];
            r7 += wx * w[j - 7] * xw[j - 7];
            r8 += wx * w[j - 8] * xw[j - 8];
            r9 += wx * w[j - 9] * xw[j - 9];
            r10 += wx * w[j - 10] * xw[j - 10];
        }
        R = { r0, r1, r2, r3, r4, r5, r6, r7, r8, r9, r10 };
    }

    // Predictor coefficients a[0 ... 10] (a[0] = 1) from the autocorrelation; stops at
    // the order where the prediction error vanishes.
    std::array<double, lpcOrder + 1> levinsonDurbin (const std::array<double, lpcOrder + 1>& R) noexcept
    {
        std::array<double, lpcOrder + 1> a {};
        a[0] = 1.0;
        double error = R[0];
        for (int j = 1; j <= lpcOrder; ++j)
        {
            double acc = R[(size_t) j];
            for (int k = 1; k < j; ++k)
                acc += a[(size_t) k] * R[(size_t) (j - k)];
            const double kappa = -acc / error;
            const auto previous = a;
            for (int k = 1; k < j; ++k)
                a[(size_t) k] = previous[(size_t) k] + kappa * previous[(size_t) (j - k)];
            a[(size_t) j] = kappa;
            error *= 1.0 - kappa * kappa;
            if (error < 1e-20)
                break;
        }
        return a;
    }

    // e[k] = sum over i of a[i] x[k + 10 - i] for k < n, four outputs at a time for four
    // independent chains.
    void predictionError (const double* xw, int n, const std::array<double, lpcOrder + 1>& a, float* e) noexcept
    {
        int k = 0;
        for (; k + 3 < n; k += 4)
        {
            double acc0 = 0.0, acc1 = 0.0, acc2 = 0.0, acc3 = 0.0;
            for (int i = 0; i <= lpcOrder; ++i)
            {
                const double ai = a[(size_t) i];
                const double* xi = xw + k + lpcOrder - i;
                acc0 += ai * xi[0];
                acc1 += ai * xi[1];
                acc2 += ai * xi[2];
                acc3 += ai * xi[3];
            }
            e[k] = (float) acc0;
            e[k + 1] = (float) acc1;
            e[k + 2] = (float) acc2;
            e[k + 3] = (float) acc3;
        }
        for (; k < n; ++k)
        {
            double acc = 0.0;
            for (int i = 0; i <= lpcOrder; ++i)
                acc += a[(size_t) i] * xw[k + lpcOrder - i];
            e[k] = (float) acc;
        }
    }

    // Floor of a / b for b > 0, also for negative a.
    int64_t floorDivide (int64_t a, int64_t b) noexcept
    {
        const int64_t q = a / b;
        return q * b > a ? q - 1 : q;
    }

    // NaN-safe limits: a NaN setting takes the bound.
    double atLeast (double lowest, double v) noexcept { return std::max (lowest, v); }
    double atMost (double highest, double v) noexcept { return std::min (highest, v); }
}

void PitchDetector::prepare (const PitchSizes& newSizes, double newSampleRate, const DetectorConfig& newConfig)
{
    config = newConfig;
    sizes = newSizes;
    sampleRate = newSampleRate;
    frameLength = sizes.window + sizes.maxLag;
    voicedReferenceFall = std::pow (10.0, -0.1 * config.referenceFallDbPerSecond * sizes.hop / sampleRate);
    // A frame and its filter span, or two grain half-widths, whichever is longer.
    restartSilence = std::max (sizes.decimation * frameLength + 2 * sizes.firHalf, 2 * sizes.maxGrainHalf);
    // Input count at which the first frame after a reset is full: decimated sample
    // frameLength - 1 needs the input firHalf samples after its centre.
    firstFullFrameCount = (int64_t) sizes.decimation * (frameLength - 1) + sizes.firHalf + 1;

    inputRing.assign ((size_t) nextPowerOfTwo (4.0 * sizes.latency + 8192.0), 0.0f);
    inputMask = inputRing.size() - 1;
    decimatedRing.assign (decimatedMask + 1, 0.0f);

    const auto frameSize = (size_t) (frameLength + 4);
    const auto lagSize = (size_t) (sizes.maxLag + 4);
    residual.assign (frameSize, 0.0f);
    frameWide.assign (frameSize, 0.0);
    residualWide.assign (frameSize, 0.0);
    diff.assign (lagSize, 0.0f);
    normDiff.assign (lagSize, 0.0f);
    residualDiff.assign (lagSize, 0.0f);
    residualNormDiff.assign (lagSize, 0.0f);
    crossScratch.assign (lagSize, 0.0);

    // The refinement reads D W samples at lags up to D maxLag + D + refineReachPastFactor.
    correlationScratch.assign (
        (size_t) (sizes.decimation * (sizes.window + sizes.maxLag + 1) + config.refineReachPastFactor + 8), 0.0);

    lpcWindow.resize ((size_t) frameLength);
    for (int j = 0; j < frameLength; ++j)
        lpcWindow[(size_t) j] = 0.5 - 0.5 * std::cos (2.0 * pi * (j + 0.5) / frameLength);

    // Gaussian lag window: widens the formant peaks of the LPC envelope so the predictor
    // does not lock onto a single strong harmonic.
    for (int i = 0; i <= lpcOrder; ++i)
    {
        const double x = 2.0 * pi * config.lagWindowHz * i / sizes.analysisRate;
        lagWindow[(size_t) i] = std::exp (-0.5 * x * x);
    }

    // Hamming-windowed sinc: the decimated signal keeps the range that carries the
    // voice's low harmonics, with little aliasing.
    const int half = sizes.firHalf;
    std::vector<double> h ((size_t) (2 * half + 1));
    const double omega = 2.0 * pi * config.filterCutoff * sizes.analysisRate / sampleRate;
    double sum = 0.0;
    for (int i = -half; i <= half; ++i)
    {
        const double s = i == 0 ? omega / pi : std::sin (i * omega) / (i * pi);
        const double value = s * (0.54 + 0.46 * std::cos (pi * i / half));
        h[(size_t) (i + half)] = value;
        sum += value;
    }
    taps.resize (h.size());
    tapsWide.resize (h.size());
    for (size_t i = 0; i < h.size(); ++i)
    {
        taps[i] = (float) (h[i] / sum);
        tapsWide[i] = taps[i];
    }
    decimationInput.assign ((size_t) ((decimationBatch - 1) * sizes.decimation + 2 * half + 1), 0.0);

    reset();
}

void PitchDetector::reset()
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (decimatedRing.begin(), decimatedRing.end(), 0.0f);
    state = State {};
    state.silentRun = restartSilence; // the time before a reset counts as silence
}

void PitchDetector::pushSample (float x, const PitchParams& params)
{
    inputRing[(size_t) ((uint64_t) state.inputCount & inputMask)] = x;
    ++state.inputCount;
    if (++state.hopPhase == sizes.hop)
        state.hopPhase = 0;
    followSilence (x, params);
    if (state.hopPhase == 0 && state.inputCount >= firstFullFrameCount)
        analyse (params);
}

void PitchDetector::followSilence (float x, const PitchParams& params) noexcept
{
    if (! (params.gateDb == silenceGateDb))
    {
        silenceGateDb = params.gateDb;
        silenceLevel = (float) std::pow (10.0, (double) params.gateDb / 20.0);
    }
    if (std::fabs (x) <= silenceLevel)
    {
        if (state.silentRun < restartSilence)
            ++state.silentRun;
        return;
    }
    if (state.silentRun >= restartSilence)
        restartGrid (state.inputCount - 1);
    state.silentRun = 0;
}

void PitchDetector::restartGrid (int64_t firstSound) noexcept
{
    // After a silence longer than everything the analysis and the grains look back
    // on, what follows is analysed as if the silence had lasted forever: decimation
    // phase and analysis grid are counted from the sound's first sample, so the result
    // no longer depends on how many samples came before it.
    state.gridOrigin = firstSound - 1;
    state.hopPhase = (int) ((state.inputCount - state.gridOrigin) % sizes.hop);
    ++state.restartCount;
    state.lastRestartTime = firstSound;
    state.history = AnalysisHistory {};

    // The decimated history on the new phase, as far back as a frame reaches; decimated
    // samples that need input yet to come are formed as the analysis asks for them.
    const int64_t newest = floorDivide (firstSound - sizes.firHalf - state.gridOrigin, sizes.decimation);
    decimateRange (newest - (frameLength + 4), newest);
    state.decimatedCount = newest + 1;
}

void PitchDetector::decimateRange (int64_t firstK, int64_t lastK) noexcept
{
    // Decimated sample k is the filter centred on input gridOrigin + k D. Eight filters
    // run side by side, each still summing over its taps in order, so every value is
    // that of one filter at a time; the input is read into doubles once per batch.
    const int D = sizes.decimation;
    const int numTaps = 2 * sizes.firHalf + 1;
    const double* h = tapsWide.data();
    double* x = decimationInput.data();
    for (int64_t k0 = firstK; k0 <= lastK; k0 += decimationBatch)
    {
        const int count = (int) std::min<int64_t> (decimationBatch, lastK - k0 + 1);
        const int64_t firstInput = state.gridOrigin + k0 * D - sizes.firHalf;
        const int span = (count - 1) * D + numTaps;
        readInput (firstInput, span, x);

        int q = 0;
        for (; q + 7 < count; q += 8)
        {
            double y[8] {};
            for (int i = 0; i < numTaps; ++i)
                for (int p = 0; p < 8; ++p)
                    y[p] += x[(q + p) * D + i] * h[i];
            for (int p = 0; p < 8; ++p)
                decimatedRing[(size_t) ((uint64_t) (k0 + q + p) & decimatedMask)] = (float) y[p];
        }
        for (; q < count; ++q)
        {
            double y = 0.0;
            for (int i = 0; i < numTaps; ++i)
                y += x[q * D + i] * h[i];
            decimatedRing[(size_t) ((uint64_t) (k0 + q) & decimatedMask)] = (float) y;
        }
    }
}

void PitchDetector::catchUpDecimation() noexcept
{
    // Every decimated sample whose filter has all its input (the one firHalf samples
    // after its centre) and that has not been formed yet.
    const int64_t a = state.inputCount - 1 - sizes.firHalf;
    if (a < 0)
        return;
    const int64_t newest = floorDivide (a - state.gridOrigin, sizes.decimation);
    if (newest >= state.decimatedCount)
    {
        decimateRange (state.decimatedCount, newest);
        state.decimatedCount = newest + 1;
    }
}

void PitchDetector::readInput (int64_t first, int count, double* out) const noexcept
{
    const auto start = (size_t) ((uint64_t) first & inputMask);
    const int firstRun = (int) std::min<size_t> ((size_t) count, inputRing.size() - start);
    const float* ring = inputRing.data();
    for (int j = 0; j < firstRun; ++j)
        out[j] = ring[start + (size_t) j];
    for (int j = firstRun; j < count; ++j)
        out[j] = ring[j - firstRun];
}

PitchMark PitchDetector::getMark (int64_t index) const noexcept
{
    const auto slot = markSlot (index);
    return { markTimes[slot], markLog2Hz[slot], markVoiced[slot], markDecidedBy[slot], markFired[slot], markChanged[slot] };
}

void PitchDetector::writeMark (int64_t time, float log2Hz, bool voiced, const Analysis& a) noexcept
{
    if (time <= state.lastMarkTime)
        time = state.lastMarkTime + 1;
    const auto slot = markSlot (state.markCount);
    markTimes[slot] = time;
    markLog2Hz[slot] = log2Hz;
    markVoiced[slot] = voiced;
    markDecidedBy[slot] = a.decidedBy;
    markFired[slot] = a.fired;
    markChanged[slot] = a.changed;
    state.lastMarkTime = time;
    ++state.markCount;
}

// ---- One analysis ---------------------------------------------------------------------

void PitchDetector::analyse (const PitchParams& params)
{
    Analysis a = readFrame();
    if (unvoicedByLevel (a, params) || ! findCandidates (a, params))
    {
        writeUnvoiced (a);
        return;
    }
    choosePeriod (a);
    if (jumpIsNoNote (a))
    {
        writeUnvoiced (a);
        return;
    }
    writeVoiced (a, refineAtFullRate (a.frameStart, refineOnDifference (a.lag)));
}

PitchDetector::Analysis PitchDetector::readFrame() noexcept
{
    // The newest full frame of the decimated signal, read into doubles once, so the sums
    // need no conversions in their inner loops (the values are the same). The energies
    // of the window and of the lags' reach after it, which the level rules and the
    // difference function all need, are summed on the way.
    catchUpDecimation();
    const int64_t s = state.decimatedCount - frameLength;
    Analysis a;
    a.frameStart = state.gridOrigin + sizes.decimation * s;
    a.frameCentre = (double) state.gridOrigin + sizes.decimation * (s + frameLength / 2.0);
    const int W = sizes.window;
    double window = 0.0, after = 0.0;
    for (int j = 0; j < frameLength; ++j)
    {
        const double x = decimatedRing[(size_t) ((uint64_t) (s + j) & decimatedMask)];
        frameWide[(size_t) j] = x;
        if (j < W)
            window += x * x;
        else
            after += x * x;
    }
    a.windowEnergy = window;
    a.reachEnergy = after;
    state.history.voicedReference *= voicedReferenceFall;
    return a;
}

bool PitchDetector::unvoicedByLevel (Analysis& a, const PitchParams& params) const noexcept
{
    const struct
    {
        DetectorRule rule;
        bool unvoiced;
    } verdicts[] {
        { DetectorRule::levelGate, config.uses (DetectorRule::levelGate) && frameBelowGate (a, params) },
        { DetectorRule::fadeOut, config.uses (DetectorRule::fadeOut) && frameFadesOut (a) },
        { DetectorRule::voiceEnd, config.uses (DetectorRule::voiceEnd) && voiceHasEnded (a) },
    };
    for (const auto& v : verdicts)
    {
        if (v.unvoiced)
        {
            a.change (v.rule);
            return true;
        }
    }
    return false;
}

bool PitchDetector::findCandidates (Analysis& a, const PitchParams& params) noexcept
{
    differenceFunction (frameWide.data(), sizes.window, a.windowEnergy, sizes.maxLag, crossScratch.data(),
                        diff.data());
    normaliseDifference (diff.data(), sizes.maxLag, normDiff.data());
    a.lags = lagRange (params);
    const double entering = voicingThreshold (params);
    a.thresholdRaised = state.history.previousVoiced && config.uses (DetectorRule::heldThreshold);
    a.theta = a.thresholdRaised ? entering * config.heldThresholdFactor : entering;
    residualReady = false;

    a.numCandidates = listCandidates (a.lags, a.theta);
    if (a.thresholdRaised)
    {
        // The held threshold decided the voicing when no dip is deeper than the
        // entering threshold.
        bool entersToo = false;
        for (int c = 0; c < a.numCandidates && ! entersToo; ++c)
            entersToo = normDiff[(size_t) candidateLags[(size_t) c]] < entering;
        if (a.numCandidates > 0 && ! entersToo)
            a.change (DetectorRule::heldThreshold);
        else
            a.fire (DetectorRule::heldThreshold);
    }
    if (a.numCandidates == 0)
    {
        a.change (DetectorRule::noDip);
        return false;
    }
    return true;
}

void PitchDetector::choosePeriod (Analysis& a) noexcept
{
    // The first choice decides unless a later rule changes it; it changes the answer
    // itself where it is not the deepest candidate.
    int deepest = 0;
    a.firstChoice = shortestGoodPeriod (a, deepest);
    a.lag = a.firstChoice;
    if (a.firstChoice != deepest)
        a.change (DetectorRule::shortestGoodPeriod);
    else
    {
        a.fire (DetectorRule::shortestGoodPeriod);
        a.decidedBy = DetectorRule::shortestGoodPeriod;
    }

    // A shorter period confirmed at the full rate needs neither the octave-up check nor
    // the continuity check: the full rate has weighed it against its multiple, and a
    // voice that repeats at the shorter period is not at the longer one.
    const int shorter = config.uses (DetectorRule::shorterAtFullRate) ? shorterAtFullRate (a) : a.firstChoice;
    const bool confirmedShorter = shorter != a.firstChoice;
    if (confirmedShorter)
    {
        a.lag = shorter;
        a.change (DetectorRule::shorterAtFullRate);
    }
    else if (config.uses (DetectorRule::octaveUpUndo))
    {
        const int multiple = undoOctaveUpError (a);
        if (multiple != a.lag)
        {
            a.lag = multiple;
            a.change (DetectorRule::octaveUpUndo);
        }
    }

    a.continuing = state.history.unvoicedRun < config.continuityRuns && ! confirmedShorter;
    a.lagBeforeContinuity = a.lag;
    if (a.continuing)
        a.lag = keepContinuity (a);
    if (a.lag != a.lagBeforeContinuity && config.uses (DetectorRule::continuityOctave))
        a.lag = octaveAtFullRate (a);
}

bool PitchDetector::jumpIsNoNote (Analysis& a) noexcept
{
    // A jump from the previous pitch that the continuity check left standing, shortly
    // after a voiced analysis: far below the voice's level it is the formants ringing on
    // after the voice stopped, not a new note; in the middle of the voice it is a new
    // pitch only if it is as clear as entering the voiced state takes and the residual
    // repeats there too, else it is the fading tail of the note, whose formant ringing
    // repeats faster than its last weak pulses.
    const bool replaced = a.lag != a.lagBeforeContinuity;
    if (replaced || state.history.unvoicedRun >= config.ringingRuns || ! jumpsFromPrevious (a.lag))
        return false;

    if (config.uses (DetectorRule::ringingLevel))
    {
        if (ringsOnFaintly (a))
        {
            a.change (DetectorRule::ringingLevel);
            return true;
        }
        a.fire (DetectorRule::ringingLevel);
    }
    if (a.continuing && config.uses (DetectorRule::unclearJump))
    {
        if (jumpIsUnclear (a))
        {
            a.change (DetectorRule::unclearJump);
            return true;
        }
        a.fire (DetectorRule::unclearJump);
    }
    return false;
}

void PitchDetector::writeVoiced (const Analysis& a, double period) noexcept
{
    writeMark ((int64_t) std::trunc ((double) a.frameStart + 0.5 * (sizes.decimation * sizes.window + period)),
               (float) std::log2 (sampleRate / period), true, a);
    AnalysisHistory& h = state.history;
    h.previousLog2Hz = std::log2 (sampleRate / period);
    h.previousVoiced = true;
    h.unvoicedRun = 0;
    h.voicedReference = std::max (h.voicedReference, a.windowEnergy);
}

void PitchDetector::writeUnvoiced (const Analysis& a) noexcept
{
    writeMark ((int64_t) std::trunc (a.frameCentre), 0.0f, false, a);
    AnalysisHistory& h = state.history;
    if (h.unvoicedRun < AnalysisHistory::neverVoiced)
        ++h.unvoicedRun;
    h.previousVoiced = false;
}

// ---- The rules ------------------------------------------------------------------------

bool PitchDetector::frameBelowGate (const Analysis& a, const PitchParams& params) const noexcept
{
    const double rms = std::sqrt (a.windowEnergy / sizes.window);
    return rms < std::pow (10.0, (double) params.gateDb / 20.0) || rms < config.silentFrameRms;
}

bool PitchDetector::frameFadesOut (const Analysis& a) const noexcept
{
    // The lags compare the window with the samples up to maxLag after it; when those
    // hold only a small fraction of the window's energy the frame is a decay (the voice
    // has stopped and its formants ring out), whose ringing would pass for a pitch.
    const int W = sizes.window;
    return a.reachEnergy * W < config.fadedOutEnergyRatio * a.windowEnergy * (frameLength - W);
}

bool PitchDetector::voiceHasEnded (const Analysis& a) const noexcept
{
    return a.windowEnergy < state.history.voicedReference * config.voiceEndEnergyRatio;
}

int PitchDetector::shortestGoodPeriod (const Analysis& a, int& deepest) const noexcept
{
    // The shortest period that is nearly as good as the best one: longer lags repeat
    // every multiple of the true period and would give octave-down errors. A parabola
    // through a steep dip can dip below zero; below -0.133 the bound lies under the
    // deepest depth itself, and the deepest candidate is taken.
    double vmin = 1e9;
    deepest = 0;
    for (int c = 0; c < a.numCandidates; ++c)
    {
        if (candidateDepths[(size_t) c] < vmin)
        {
            vmin = candidateDepths[(size_t) c];
            deepest = candidateLags[(size_t) c];
        }
    }
    for (int c = 0; c < a.numCandidates; ++c)
        if (candidateDepths[(size_t) c] <= config.nearlyDeepestFactor * vmin + config.nearlyDeepestMargin)
            return candidateLags[(size_t) c];
    return deepest;
}

int PitchDetector::shorterAtFullRate (Analysis& a) noexcept
{
    // At the decimated rate a short period that falls between two lags shows a dip
    // whose samples miss its bottom, while twice the period lands on a lag and looks
    // perfect: an octave-low choice. A shorter candidate whose multiple is the first
    // choice and that is not far from nearly as deep is compared at the full rate,
    // where both dips are well sampled, and taken if it repeats as well.
    const int firstChoice = a.firstChoice;
    double vmin = 1e9;
    for (int c = 0; c < a.numCandidates; ++c)
        vmin = std::min (vmin, candidateDepths[(size_t) c]);
    const double depthLimit = config.nearlyDeepestFactor * vmin + config.nearlyDeepestMargin + config.sampledDipAllowance;
    for (int c = 0; c < a.numCandidates && candidateLags[(size_t) c] < firstChoice; ++c)
    {
        const int lag = candidateLags[(size_t) c];
        const double multiple = std::round ((double) firstChoice / lag);
        const double tolerance = std::max ((double) config.multipleMatchMinLags, config.multipleTolerance * firstChoice);
        if (multiple != 2.0 || std::fabs (firstChoice - multiple * lag) > tolerance
            || candidateDepths[(size_t) c] > depthLimit)
            continue;
        a.fire (DetectorRule::shorterAtFullRate);
        const double D = sizes.decimation;
        if (fullRatePeriodicity (a.frameStart, refineOnDifference (lag))
            >= fullRatePeriodicity (a.frameStart, firstChoice * D) - config.fullRateTolerance)
            return lag;
        return firstChoice;
    }
    return firstChoice;
}

int PitchDetector::undoOctaveUpError (Analysis& a) noexcept
{
    // A shallow first choice whose multiple is far deeper in the residual is an
    // octave-up error on a voice with a dominant second (or higher) harmonic. The
    // multiples always refer to the first choice.
    const int firstChoice = a.firstChoice;
    const LagRange lags = a.lags;
    const float* dn = normDiff.data();
    // Only a shallow first choice with a multiple in range can be replaced.
    if (! (dn[firstChoice] > config.firstChoiceMayBeHarmonic) || 2 * firstChoice > lags.high)
        return firstChoice;
    a.fire (DetectorRule::octaveUpUndo);
    const float* rn = residualNormalised();
    int lag = firstChoice;
    double current = rn[firstChoice];
    for (int m = 2; m <= config.maxMultiple && m * firstChoice <= lags.high; ++m)
    {
        const int L = m * firstChoice;
        const int q = std::max (config.octaveSearchMinLags, (int) std::trunc (config.multipleTolerance * L));
        double best = 1e9;
        int found = 0;
        for (int tau = std::max (L - q, lags.low); tau <= std::min (L + q, lags.high); ++tau)
        {
            if (dn[tau] < a.theta && rn[tau] < best)
            {
                best = rn[tau];
                found = tau;
            }
        }
        // The full rate has the last word: where the first choice repeats there as well
        // as the multiple, its dip was only sampled badly at the decimated rate.
        if (found > 0 && rn[found] < config.residualMultipleMaxDepth && rn[found] + config.residualMultipleGain < current
            && fullRatePeriodicity (a.frameStart, refineOnDifference (firstChoice))
                   < fullRatePeriodicity (a.frameStart, refineOnDifference (found)) - config.fullRateTolerance)
        {
            lag = found;
            current = rn[found];
        }
    }
    return lag;
}

int PitchDetector::keepContinuity (Analysis& a) noexcept
{
    // Shortly after a voiced analysis, prefer a candidate near the previous pitch over
    // a jump of more than jumpOctaves.
    const int lag = a.lag;
    const double Fd = sizes.analysisRate;
    const float* dn = normDiff.data();
    const double p = state.history.previousLog2Hz;
    if (! jumpsFromPrevious (lag))
        return lag;

    const double depthLimit = config.continuityDepthFactor * dn[lag] + config.continuityDepthMargin;
    int found = 0;
    if (config.uses (DetectorRule::continuity))
    {
        a.fire (DetectorRule::continuity);
        double bestDistance = config.nearPreviousOctaves;
        for (int c = 0; c < a.numCandidates; ++c)
        {
            const int tau = candidateLags[(size_t) c];
            if (dn[tau] > depthLimit)
                continue;
            const double distance = std::fabs (std::log2 (Fd / tau) - p);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                found = tau;
            }
        }
        if (found > 0)
        {
            a.change (DetectorRule::continuity);
            return found;
        }
    }
    if (config.uses (DetectorRule::continuityDoubled))
    {
        // After a fast change the previous pitch may lie more than nearPreviousOctaves
        // from the new one, and a frame still holding some of the change repeats about
        // as well at half its period: an octave-up jump. Twice the lag, if it is a
        // candidate as deep and no jump from the previous pitch, is the voice.
        a.fire (DetectorRule::continuityDoubled);
        const int tolerance =
            std::max (config.multipleMatchMinLags, (int) std::lround (config.multipleTolerance * 2 * lag));
        for (int c = 0; c < a.numCandidates; ++c)
        {
            const int tau = candidateLags[(size_t) c];
            if (dn[tau] <= depthLimit && std::abs (tau - 2 * lag) <= tolerance && ! jumpsFromPrevious (tau))
                found = tau;
        }
        if (found > 0)
        {
            a.change (DetectorRule::continuityDoubled);
            return found;
        }
    }
    return lag;
}

bool PitchDetector::ringsOnFaintly (const Analysis& a) const noexcept
{
    return a.windowEnergy < state.history.voicedReference * config.fadingEnergyRatio;
}

bool PitchDetector::jumpIsUnclear (const Analysis& a) noexcept
{
    const double enteringTheta = a.thresholdRaised ? a.theta / config.heldThresholdFactor : a.theta;
    return ! (normDiff[(size_t) a.lag] < enteringTheta && residualNormalised()[a.lag] <= config.residualAperiodic);
}

// ---- Helpers of the analysis ------------------------------------------------------------

PitchDetector::LagRange PitchDetector::lagRange (const PitchParams& params) const noexcept
{
    const double Fd = sizes.analysisRate;
    const double highHz = atLeast (config.lowestHighLimitHz, (double) params.rangeHighHz);
    const double lowHz = atLeast (config.lowestPitchHz, (double) params.rangeLowHz);
    return { std::max (sizes.minLag, (int) std::floor (Fd / highHz)),
             std::min ((int) std::ceil (Fd / lowHz), sizes.maxLag - 1) };
}

double PitchDetector::voicingThreshold (const PitchParams& params) const noexcept
{
    // The entering threshold; a voiced state is held with the raised one (findCandidates).
    const double sensitivity = atMost (1.0, atLeast (0.0, (double) params.sensitivity));
    return config.thresholdAtNoSensitivity + sensitivity * config.thresholdSpan;
}

const float* PitchDetector::residualNormalised() noexcept
{
    // Most frames are decided without the residual: formed on the first question only.
    if (! residualReady)
    {
        predictionResidual();
        residualReady = true;
    }
    return residualNormDiff.data();
}

void PitchDetector::predictionResidual() noexcept
{
    // Order-10 linear prediction: its residual has the formants removed, so a period
    // that survives there is a glottal period and not a strong formant harmonic.
    std::array<double, lpcOrder + 1> R {};
    windowedAutocorrelation (frameWide.data(), lpcWindow.data(), frameLength, R);
    R[0] = R[0] * config.whiteNoiseCorrection + 1e-12; // and a floor for a silent frame
    for (int i = 1; i <= lpcOrder; ++i)
        R[(size_t) i] *= lagWindow[(size_t) i];

    const auto a = levinsonDurbin (R);

    const int residualLength = frameLength - lpcOrder;
    predictionError (frameWide.data(), residualLength, a, residual.data());
    const int n = sizes.window - lpcOrder;
    double energy = 0.0;
    for (int j = 0; j < residualLength; ++j)
    {
        const double e = residual[(size_t) j];
        residualWide[(size_t) j] = e;
        if (j < n)
            energy += e * e;
    }

    differenceFunction (residualWide.data(), n, energy, sizes.maxLag, crossScratch.data(), residualDiff.data());
    normaliseDifference (residualDiff.data(), sizes.maxLag, residualNormDiff.data());
}

int PitchDetector::listCandidates (LagRange lags, double theta) noexcept
{
    const float* dn = normDiff.data();
    int count = 0;
    for (int tau = std::max (2, lags.low); tau <= lags.high && count < DetectorConfig::maxCandidates; ++tau)
    {
        const double dm = dn[tau - 1], d0 = dn[tau], dp = dn[tau + 1];
        if (d0 <= dm && d0 < dp && d0 < theta)
        {
            // Depth at the vertex of the parabola through the dip and its neighbours.
            const double den = dm - 2.0 * d0 + dp;
            candidateLags[(size_t) count] = tau;
            candidateDepths[(size_t) count] = den > 1e-12 ? d0 - 0.125 * (dm - dp) * (dm - dp) / den : d0;
            ++count;
        }
    }
    return count;
}

int PitchDetector::octaveAtFullRate (Analysis& a) noexcept
{
    // Continuity weighs a candidate's distance from the previous pitch, not whether the
    // voice repeats there. Where its answer and the lag it replaced are a multiple of one
    // another, both repeat in a voice at the shorter one: the longer is the voice's only
    // where the frame still holds its own fundamental, and otherwise the full rate
    // decides, as for a shorter period above. Else one analysis an octave off (a frame
    // straddling a leap, an attack's first frame holding only its second harmonic) held
    // every later one on its octave for the whole note.
    const int chosen = a.lagBeforeContinuity, near = a.lag;
    const int shorter = std::min (chosen, near), longer = std::max (chosen, near);
    const double multiple = std::round ((double) longer / shorter);
    if (multiple < 2.0 || std::fabs (longer - multiple * shorter) > std::max ((double) config.multipleMatchMinLags, config.multipleTolerance * longer))
        return near;
    a.fire (DetectorRule::continuityOctave);
    // A voice whose third harmonic takes over as the others fade still sings its note;
    // after a leap the frame holds nothing at the old, lower pitch once the old note has
    // left it.
    if (componentAtLag (longer) >= config.ownFundamentalRatio * componentAtLag (shorter))
    {
        if (longer != near)
            a.change (DetectorRule::continuityOctave);
        return longer;
    }
    const int decided = fullRatePeriodicity (a.frameStart, refineOnDifference (shorter))
                             >= fullRatePeriodicity (a.frameStart, refineOnDifference (longer)) - config.fullRateTolerance
                          ? shorter
                          : longer;
    if (decided != near)
        a.change (DetectorRule::continuityOctave);
    return decided;
}

double PitchDetector::componentAtLag (int lag) const noexcept
{
    // The amplitude of the Hann-windowed frame's component at the frequency whose period
    // is the lag, by a rotating phasor (no trigonometry per sample).
    const double w = 2.0 * pi / lag;
    const double stepRe = std::cos (w), stepIm = std::sin (w);
    double re = 0.0, im = 0.0, phaseRe = 1.0, phaseIm = 0.0;
    for (int j = 0; j < frameLength; ++j)
    {
        const double x = lpcWindow[(size_t) j] * frameWide[(size_t) j];
        re += x * phaseRe;
        im += x * phaseIm;
        const double nextRe = phaseRe * stepRe - phaseIm * stepIm;
        phaseIm = phaseRe * stepIm + phaseIm * stepRe;
        phaseRe = nextRe;
    }
    return std::hypot (re, im);
}

bool PitchDetector::jumpsFromPrevious (int lag) const noexcept
{
    return std::fabs (std::log2 (sizes.analysisRate / lag) - state.history.previousLog2Hz) > config.jumpOctaves;
}

double PitchDetector::refineOnDifference (int lag) const noexcept
{
    // Vertex of the parabola through the raw difference around the chosen lag, in
    // input samples.
    const float* d = diff.data();
    const double dm = d[lag - 1], d0 = d[lag], dp = d[lag + 1];
    const double den = dm - 2.0 * d0 + dp;
    const double delta = den > 1e-20 ? std::clamp (0.5 * (dm - dp) / den, -1.0, 1.0) : 0.0;
    return (lag + delta) * sizes.decimation;
}

int PitchDetector::fullRateCorrelations (int64_t frameStart, double period, int& firstLag, double* rho) noexcept
{
    // Lags within D + refineReachPastFactor input samples of the period, over D W
    // samples from the frame start; returns how many were computed (0 when the lags do
    // not fit the scratch).
    const int D = sizes.decimation;
    const int n = D * sizes.window;
    const long centre = std::lround (period);
    const int reach = D + config.refineReachPastFactor;
    firstLag = (int) std::max (2L, centre - reach);
    const int lastLag = (int) centre + reach;
    int count = std::min (lastLag - firstLag + 1, maxRefineLags);
    count = std::min (count, (int) correlationScratch.size() - n - firstLag + 1);
    if (count < 1)
        return 0;

    // A contiguous copy of the frame and everything the lags reach.
    double* scratch = correlationScratch.data();
    const int span = firstLag + count - 1 + n;
    readInput (frameStart, span, scratch);

    normalisedCorrelations (scratch, scratch, n, firstLag, count, rho);
    return count;
}

double PitchDetector::refineAtFullRate (int64_t frameStart, double period) noexcept
{
    // The decimated lag is only good to about one input sample per D; the full-rate
    // correlation around it gives the fraction of a sample.
    std::array<double, maxRefineLags> rho {};
    int firstLag = 0;
    const int count = fullRateCorrelations (frameStart, period, firstLag, rho.data());
    if (count < 1)
        return period;

    const int bestIndex = indexOfLargest (rho.data(), count);
    if (bestIndex == 0 || bestIndex == count - 1)
        return period;

    const auto k = (size_t) bestIndex;
    const double delta = std::clamp (parabolicPeakOffset (rho[k - 1], rho[k], rho[k + 1]), -1.0, 1.0);
    const double refined = firstLag + bestIndex + delta;
    return std::fabs (refined - period) <= sizes.decimation + config.refineAcceptPastFactor ? refined : period;
}

double PitchDetector::fullRatePeriodicity (int64_t frameStart, double period) noexcept
{
    std::array<double, maxRefineLags> rho {};
    int firstLag = 0;
    const int count = fullRateCorrelations (frameStart, period, firstLag, rho.data());
    return count < 1 ? -2.0 : rho[(size_t) indexOfLargest (rho.data(), count)];
}

// ---- Reading the marks ------------------------------------------------------------------

int64_t PitchDetector::nearestMark (int64_t time) const noexcept
{
    // The last mark at or before the time (mark times grow with the index), or the
    // oldest one in the window when all are later, found by bisection; then the next
    // one if it lies nearer.
    const int64_t n = state.markCount;
    int64_t low = markWindowStart(), high = n - 1;
    while (low < high)
    {
        const int64_t mid = high - (high - low) / 2;
        if (markTimes[markSlot (mid)] > time)
            high = mid - 1;
        else
            low = mid;
    }
    int64_t i = low;
    if (i + 1 < n && markTimes[markSlot (i + 1)] - time < time - markTimes[markSlot (i)])
        ++i;
    return i;
}

bool PitchDetector::bridgedRun (int64_t i, int64_t& before, int64_t& after) const noexcept
{
    // A short run of unvoiced marks with a trusted voiced run on either side is a pitch
    // change faster than the window can follow (a frame that spans both notes repeats
    // at neither): the voice goes on through it. Ending the segment there laid grains
    // of the old note, the gliding dry voice and grains of the new note one after the
    // other, with a break of phase at each seam.
    const int64_t windowStart = markWindowStart();
    const int64_t markCount = state.markCount;
    auto inVoicedRun = [&] (int64_t k) {
        return k - 1 >= windowStart && k + 1 < markCount && voicedMark (k) && (voicedMark (k - 1) || voicedMark (k + 1));
    };
    int64_t first = i, last = i;
    while (first - 1 >= windowStart && ! markVoiced[markSlot (first - 1)] && i - first < config.maxBridgedMarks)
        --first;
    while (last + 1 < markCount && ! markVoiced[markSlot (last + 1)] && last - i < config.maxBridgedMarks)
        ++last;
    before = first - 1;
    after = last + 1;
    return last - first + 1 <= config.maxBridgedMarks && inVoicedRun (before) && inVoicedRun (after);
}

PitchDetector::Reading PitchDetector::readAt (int64_t time) const noexcept
{
    // The nearest mark decides, with its neighbours. A lone voiced analysis between
    // unvoiced ones is not trusted; an unvoiced one between voiced ones is voice (a
    // change faster than the window), unless both neighbours are lone voiced ones (a
    // flicker, as where the formants ring on after the voice); so is a short unvoiced
    // run between voiced runs.
    Reading r;
    if (state.markCount == 0)
        return r;
    const int64_t i = nearestMark (time);
    r.mark = i;
    if (voicedMark (i))
    {
        if (config.uses (DetectorRule::loneVoiced) && ! (voicedMark (i - 1) || voicedMark (i + 1)))
        {
            r.rule = DetectorRule::loneVoiced;
            return r;
        }
        r.voiced = true;
        r.rule = DetectorRule::median;
        return r;
    }
    if (config.uses (DetectorRule::gapFill) && voicedMark (i - 1) && voicedMark (i + 1))
    {
        const bool flicker = config.uses (DetectorRule::flicker) && ! (voicedMark (i - 2) || voicedMark (i + 2));
        r.voiced = ! flicker;
        r.rule = flicker ? DetectorRule::flicker : DetectorRule::gapFill;
        r.before = i - 1;
        r.after = i + 1;
        return r;
    }
    if (config.uses (DetectorRule::bridgedRun) && bridgedRun (i, r.before, r.after))
    {
        r.voiced = true;
        r.rule = DetectorRule::bridgedRun;
    }
    return r;
}

bool PitchDetector::voicedAt (int64_t time) const noexcept
{
    return readAt (time).voiced;
}

PitchEstimate PitchDetector::pitchAt (int64_t time) const noexcept
{
    const Reading r = readAt (time);
    if (! r.voiced)
        return { false, 0.0, r.rule };

    if (r.rule != DetectorRule::median)
    {
        // Across a gap or a bridged run the pitch moves from the voiced mark before to
        // the one after in proportion to the time: the run is a change faster than the
        // window, and a median there would step from one note to the other.
        const double t0 = (double) markTimes[markSlot (r.before)], t1 = (double) markTimes[markSlot (r.after)];
        const double w = t1 > t0 ? std::clamp (((double) time - t0) / (t1 - t0), 0.0, 1.0) : 0.5;
        const double v0 = markLog2Hz[markSlot (r.before)], v1 = markLog2Hz[markSlot (r.after)];
        return { true, std::exp2 (v0 + w * (v1 - v0)), r.rule };
    }
    constexpr int reach = DetectorConfig::medianReach;
    std::array<float, 2 * reach + 1> values {};
    int count = 0;
    for (int64_t k = r.mark - reach; k <= r.mark + reach; ++k)
        if (voicedMark (k))
            values[(size_t) count++] = markLog2Hz[markSlot (k)];

    insertionSort (values.begin(), values.begin() + count);

    return { true, std::exp2 ((double) values[(size_t) (count / 2)]), DetectorRule::median };
}
