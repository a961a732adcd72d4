#include "PitchDetector.h"

#include "Filters.h"
#include "InsertionSort.h"
#include "PitchCorrelation.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr double pi = 3.141592653589793;
    constexpr int lpcOrder = 10;
    constexpr int maxCandidates = 96;
    constexpr int maxRefineLags = 64;

    // d[tau] = sum over j < n of (x[j] - x[j + tau])^2 for tau = 1 ... maxLag. Four lags
    // share one pass over the frame (four independent chains); each lag still sums in
    // index order.
    void differenceFunction (const double* x, int n, int maxLag, float* d) noexcept
    {
        d[0] = 0.0f;
        int tau = 1;
        for (; tau + 3 <= maxLag; tau += 4)
        {
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (int j = 0; j < n; ++j)
            {
                const double xj = x[j];
                const double e0 = xj - x[j + tau];
                const double e1 = xj - x[j + tau + 1];
                const double e2 = xj - x[j + tau + 2];
                const double e3 = xj - x[j + tau + 3];
                s0 += e0 * e0;
                s1 += e1 * e1;
                s2 += e2 * e2;
                s3 += e3 * e3;
            }
            d[tau] = (float) s0;
            d[tau + 1] = (float) s1;
            d[tau + 2] = (float) s2;
            d[tau + 3] = (float) s3;
        }
        for (; tau <= maxLag; ++tau)
        {
            double s = 0.0;
            for (int j = 0; j < n; ++j)
            {
                const double e = x[j] - x[j + tau];
                s += e * e;
            }
            d[tau] = (float) s;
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

    // NaN-safe limits: a NaN setting takes the bound.
    double atLeast (double lowest, double v) noexcept { return std::max (lowest, v); }
    double atMost (double highest, double v) noexcept { return std::min (highest, v); }
}

void PitchDetector::prepare (const PitchSizes& newSizes, double newSampleRate)
{
    sizes = newSizes;
    sampleRate = newSampleRate;
    frameLength = sizes.window + sizes.maxLag;

    inputRing.assign ((size_t) nextPowerOfTwo (4.0 * sizes.latency + 8192.0), 0.0f);
    inputMask = inputRing.size() - 1;
    decimatedRing.assign (decimatedMask + 1, 0.0f);

    const auto frameSize = (size_t) (frameLength + 4);
    const auto lagSize = (size_t) (sizes.maxLag + 4);
    frame.assign (frameSize, 0.0f);
    residual.assign (frameSize, 0.0f);
    frameWide.assign (frameSize, 0.0);
    residualWide.assign (frameSize, 0.0);
    diff.assign (lagSize, 0.0f);
    normDiff.assign (lagSize, 0.0f);
    residualDiff.assign (lagSize, 0.0f);
    residualNormDiff.assign (lagSize, 0.0f);

    // The refinement reads D W samples at lags up to D maxLag + D + 2.
    correlationScratch.assign ((size_t) (sizes.decimation * (sizes.window + sizes.maxLag + 2) + 8), 0.0);

    lpcWindow.resize ((size_t) frameLength);
    for (int j = 0; j < frameLength; ++j)
        lpcWindow[(size_t) j] = 0.5 - 0.5 * std::cos (2.0 * pi * (j + 0.5) / frameLength);

    // Gaussian lag window of 40 Hz: widens the formant peaks of the LPC envelope so the
    // predictor does not lock onto a single strong harmonic.
    for (int i = 0; i <= lpcOrder; ++i)
    {
        const double x = 2.0 * pi * 40.0 * i / sizes.analysisRate;
        lagWindow[(size_t) i] = std::exp (-0.5 * x * x);
    }

    // Hamming-windowed sinc at 0.17 Fd: the decimated signal keeps the range up to
    // about 1.9 kHz that carries the voice's low harmonics, with little aliasing.
    const int half = sizes.firHalf;
    std::vector<double> h ((size_t) (2 * half + 1));
    const double omega = 2.0 * pi * 0.17 * sizes.analysisRate / sampleRate;
    double sum = 0.0;
    for (int i = -half; i <= half; ++i)
    {
        const double s = i == 0 ? omega / pi : std::sin (i * omega) / (i * pi);
        const double value = s * (0.54 + 0.46 * std::cos (pi * i / half));
        h[(size_t) (i + half)] = value;
        sum += value;
    }
    taps.resize (h.size());
    for (size_t i = 0; i < h.size(); ++i)
        taps[i] = (float) (h[i] / sum);

    reset();
}

void PitchDetector::reset()
{
    std::fill (inputRing.begin(), inputRing.end(), 0.0f);
    std::fill (decimatedRing.begin(), decimatedRing.end(), 0.0f);
    inputCount = 0;
    decimatedCount = 0;
    markCount = 0;
    lastMarkTime = -1;
    previousVoiced = false;
    previousLog2Hz = 0.0;
    unvoicedRun = 99;
}

void PitchDetector::pushSample (float x, const PitchParams& params)
{
    inputRing[(size_t) ((uint64_t) inputCount & inputMask)] = x;
    ++inputCount;
    decimate();
    if (inputCount % sizes.hop == 0)
        analyse (params);
}

void PitchDetector::decimate()
{
    // Decimated sample k is the filter centred on input k D, so it can only be formed
    // once input k D + firHalf has arrived.
    const int64_t a = inputCount - 1 - sizes.firHalf;
    if (a < 0 || a % sizes.decimation != 0)
        return;

    const int half = sizes.firHalf;
    double y = 0.0;
    for (int i = -half; i <= half; ++i)
        y += (double) inputAt (a + i) * (double) taps[(size_t) (i + half)];

    const int64_t k = a / sizes.decimation;
    decimatedRing[(size_t) ((uint64_t) k & decimatedMask)] = (float) y;
    decimatedCount = k + 1;
}

PitchMark PitchDetector::getMark (int64_t index) const noexcept
{
    const auto slot = (size_t) ((uint64_t) index & (markRingSize - 1));
    return { markTimes[slot], markLog2Hz[slot], markVoiced[slot] };
}

void PitchDetector::writeMark (int64_t time, float log2Hz, bool voiced) noexcept
{
    if (time <= lastMarkTime)
        time = lastMarkTime + 1;
    const auto slot = (size_t) ((uint64_t) markCount & (markRingSize - 1));
    markTimes[slot] = time;
    markLog2Hz[slot] = log2Hz;
    markVoiced[slot] = voiced;
    lastMarkTime = time;
    ++markCount;
}

void PitchDetector::analyse (const PitchParams& params)
{
    const int W = sizes.window;
    const int maxLag = sizes.maxLag;
    const int D = sizes.decimation;
    const int F = frameLength;
    const double Fd = sizes.analysisRate;

    const int64_t s = decimatedCount - F;
    if (s < 0)
        return;

    // The float frame is mirrored in double once, so the sums below need no
    // conversions in their inner loops; the values are the same.
    float* x = frame.data();
    double* xw = frameWide.data();
    for (int j = 0; j < F; ++j)
    {
        x[j] = decimatedRing[(size_t) ((uint64_t) (s + j) & decimatedMask)];
        xw[j] = x[j];
    }

    const int64_t frameStart = D * s;
    const double frameCentre = D * (s + F / 2.0);

    auto writeUnvoiced = [&] {
        writeMark ((int64_t) std::trunc (frameCentre), 0.0f, false);
        if (unvoicedRun < (1 << 30))
            ++unvoicedRun;
        previousVoiced = false;
    };

    double energy = 0.0;
    for (int j = 0; j < W; ++j)
        energy += xw[j] * xw[j];
    const double rms = std::sqrt (energy / W);
    if (rms < std::pow (10.0, (double) params.gateDb / 20.0) || rms < 1e-9)
    {
        writeUnvoiced();
        return;
    }

    float* d = diff.data();
    float* dn = normDiff.data();
    differenceFunction (xw, W, maxLag, d);
    normaliseDifference (d, maxLag, dn);

    const double highHz = atLeast (100.0, (double) params.rangeHighHz);
    const double lowHz = atLeast (80.0, (double) params.rangeLowHz);
    const int lagLo = std::max (sizes.minLag, (int) std::floor (Fd / highHz));
    const int lagHi = std::min ((int) std::ceil (Fd / lowHz), maxLag - 1);

    // Holding a voiced state takes a shallower dip than entering it.
    double theta = atMost (1.0, atLeast (0.0, (double) params.sensitivity)) * 0.32 + 0.08;
    if (previousVoiced)
        theta *= 1.25;

    // Order-10 linear prediction: its residual has the formants removed, so a period
    // that survives there is a glottal period and not a strong formant harmonic.
    // R[i] = sum over j = i ... F-1 of w(j) x[j] w(j-i) x[j-i]; the eleven lags run
    // side by side over j, each still summing in order of j.
    std::array<double, lpcOrder + 1> R {};
    const double* w = lpcWindow.data();
    for (int j = 0; j < lpcOrder; ++j)
    {
        const double wx = w[j] * xw[j];
        for (int i = 0; i <= j; ++i)
            R[(size_t) i] += wx * w[j - i] * xw[j - i];
    }
    {
        // Eleven register accumulators, continuing the sums of the first ten rows.
        double r0 = R[0], r1 = R[1], r2 = R[2], r3 = R[3], r4 = R[4], r5 = R[5];
        double r6 = R[6], r7 = R[7], r8 = R[8], r9 = R[9], r10 = R[10];
        static_assert (lpcOrder == 10, "one accumulator per lag");
        for (int j = lpcOrder; j < F; ++j)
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
    R[0] = R[0] * 1.0001 + 1e-12;
    for (int i = 1; i <= lpcOrder; ++i)
        R[(size_t) i] *= lagWindow[(size_t) i];

    std::array<double, lpcOrder + 1> a {};
    a[0] = 1.0;
    double predictionError = R[0];
    for (int j = 1; j <= lpcOrder; ++j)
    {
        double acc = R[(size_t) j];
        for (int k = 1; k < j; ++k)
            acc += a[(size_t) k] * R[(size_t) (j - k)];
        const double kappa = -acc / predictionError;
        const auto previous = a;
        for (int k = 1; k < j; ++k)
            a[(size_t) k] = previous[(size_t) k] + kappa * previous[(size_t) (j - k)];
        a[(size_t) j] = kappa;
        predictionError *= 1.0 - kappa * kappa;
        if (predictionError < 1e-20)
            break;
    }

    // e[k] = sum over i of a[i] x[k + 10 - i], four outputs at a time for four
    // independent chains.
    float* e = residual.data();
    double* ew = residualWide.data();
    const int residualLength = F - lpcOrder;
    int k = 0;
    for (; k + 3 < residualLength; k += 4)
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
    for (; k < residualLength; ++k)
    {
        double acc = 0.0;
        for (int i = 0; i <= lpcOrder; ++i)
            acc += a[(size_t) i] * xw[k + lpcOrder - i];
        e[k] = (float) acc;
    }
    for (int j = 0; j < residualLength; ++j)
        ew[j] = e[j];

    float* rn = residualNormDiff.data();
    differenceFunction (ew, W - lpcOrder, maxLag, residualDiff.data());
    normaliseDifference (residualDiff.data(), maxLag, rn);

    std::array<int, maxCandidates> candidates {};
    int numCandidates = 0;
    std::array<double, maxCandidates> depths {};
    double vmin = 1e9;
    int deepest = 0;
    for (int tau = std::max (2, lagLo); tau <= lagHi && numCandidates < maxCandidates; ++tau)
    {
        const double dm = dn[tau - 1], d0 = dn[tau], dp = dn[tau + 1];
        if (d0 <= dm && d0 < dp && d0 < theta)
        {
            const double den = dm - 2.0 * d0 + dp;
            const double v = den > 1e-12 ? d0 - 0.125 * (dm - dp) * (dm - dp) / den : d0;
            candidates[(size_t) numCandidates] = tau;
            depths[(size_t) numCandidates] = v;
            if (v < vmin)
            {
                vmin = v;
                deepest = tau;
            }
            ++numCandidates;
        }
    }
    if (numCandidates == 0)
    {
        writeUnvoiced();
        return;
    }

    // The shortest period that is nearly as good as the best one: longer lags repeat
    // every multiple of the true period and would give octave-down errors. A parabola
    // through a steep dip can dip below zero; below -0.133 the bound 1.3 vmin + 0.04
    // lies under vmin itself, and the deepest candidate is taken.
    int K0 = deepest;
    for (int c = 0; c < numCandidates; ++c)
    {
        if (depths[(size_t) c] <= 1.3 * vmin + 0.04)
        {
            K0 = candidates[(size_t) c];
            break;
        }
    }
    int K = K0;
    double current = rn[K0];

    // A shallow first choice whose multiple is far deeper in the residual is an
    // octave-up error on a voice with a dominant second (or higher) harmonic.
    for (int m = 2; m <= 6 && m * K0 <= lagHi; ++m)
    {
        const int L = m * K0;
        const int q = std::max (2, (int) std::trunc (0.04 * L));
        double best = 1e9;
        int N = 0;
        for (int tau = std::max (L - q, lagLo); tau <= std::min (L + q, lagHi); ++tau)
        {
            if (dn[tau] < theta && rn[tau] < best)
            {
                best = rn[tau];
                N = tau;
            }
        }
        if (N > 0 && rn[N] < 0.5 && dn[K0] > 0.12 && rn[N] + 0.25 < current)
        {
            K = N;
            current = rn[N];
        }
    }

    // Shortly after a voiced analysis, prefer a candidate near the previous pitch over
    // a jump of more than 0.4 octave.
    if (unvoicedRun < 3)
    {
        const double p = previousLog2Hz;
        if (std::fabs (std::log2 (Fd / K) - p) > 0.4)
        {
            const double depthLimit = 1.5 * dn[K] + 0.05;
            double bestDistance = 0.15;
            int found = 0;
            for (int c = 0; c < numCandidates; ++c)
            {
                const int tau = candidates[(size_t) c];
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
                K = found;
        }
    }

    const double dm = d[K - 1], d0 = d[K], dp = d[K + 1];
    const double den = dm - 2.0 * d0 + dp;
    const double delta = den > 1e-20 ? std::clamp (0.5 * (dm - dp) / den, -1.0, 1.0) : 0.0;
    double period = (K + delta) * D;
    period = refineAtFullRate (frameStart, period);

    writeMark ((int64_t) std::trunc ((double) frameStart + 0.5 * (D * W + period)),
               (float) std::log2 (sampleRate / period), true);
    previousLog2Hz = std::log2 (sampleRate / period);
    previousVoiced = true;
    unvoicedRun = 0;
}

double PitchDetector::refineAtFullRate (int64_t frameStart, double period) noexcept
{
    // The decimated lag is only good to about one input sample per D; the full-rate
    // correlation around it gives the fraction of a sample.
    const int D = sizes.decimation;
    const int n = D * sizes.window;
    const long centre = std::lround (period);
    const int firstLag = (int) std::max (2L, centre - D - 2);
    const int lastLag = (int) centre + D + 2;
    int count = std::min (lastLag - firstLag + 1, maxRefineLags);
    count = std::min (count, (int) correlationScratch.size() - n - firstLag + 1);
    if (count < 1)
        return period;

    // A contiguous copy of the frame and everything the lags reach.
    double* scratch = correlationScratch.data();
    const int span = firstLag + count - 1 + n;
    for (int j = 0; j < span; ++j)
        scratch[j] = inputAt (frameStart + j);

    double refEnergy = 0.0;
    for (int j = 0; j < n; ++j)
        refEnergy += scratch[j] * scratch[j];

    std::array<double, maxRefineLags> rho {};
    normalisedCorrelations (scratch, scratch, n, firstLag, count, refEnergy, rho.data());

    const int bestIndex = indexOfLargest (rho.data(), count);
    if (bestIndex == 0 || bestIndex == count - 1)
        return period;

    const auto k = (size_t) bestIndex;
    const double delta = std::clamp (parabolicPeakOffset (rho[k - 1], rho[k], rho[k + 1]), -1.0, 1.0);
    const double refined = firstLag + bestIndex + delta;
    return std::fabs (refined - period) <= D + 1.5 ? refined : period;
}

PitchEstimate PitchDetector::pitchAt (int64_t time) const noexcept
{
    const int64_t n = markCount;
    if (n == 0)
        return {};
    const int64_t windowStart = std::max<int64_t> (0, n - 1020);
    auto slot = [] (int64_t i) { return (size_t) ((uint64_t) i & (markRingSize - 1)); };
    auto inWindow = [&] (int64_t i) { return i >= windowStart && i < n; };

    int64_t i = n - 1;
    while (i > windowStart && markTimes[slot (i)] > time)
        --i;
    if (i + 1 < n && markTimes[slot (i + 1)] - time < time - markTimes[slot (i)])
        ++i;

    // A lone voiced analysis between unvoiced ones is not trusted.
    int voicedNeighbours = 0;
    for (int64_t k = i - 1; k <= i + 1; ++k)
        if (inWindow (k) && markVoiced[slot (k)])
            ++voicedNeighbours;
    if (voicedNeighbours < 2)
        return {};

    std::array<float, 5> values {};
    int count = 0;
    for (int64_t k = i - 2; k <= i + 2; ++k)
        if (inWindow (k) && markVoiced[slot (k)])
            values[(size_t) count++] = markLog2Hz[slot (k)];

    insertionSort (values.begin(), values.begin() + count);

    return { true, std::exp2 ((double) values[(size_t) (count / 2)]) };
}
