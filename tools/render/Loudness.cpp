#include "Loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    // The compiler's own vector types: two 64-bit lanes (the two channels side by side)
    // and four 32-bit lanes (four neighbouring samples of one channel). Each lane rounds
    // as the same scalar expression would; x86-64 runs them as SSE2, other targets as
    // their own vectors.
    using Lanes2 = double __attribute__ ((vector_size (16)));
    using Lanes4 = float __attribute__ ((vector_size (16)));

    constexpr double pi = 3.141592653589793;

    // A block's mean square at -70 LUFS: quieter blocks never count.
    const double absoluteGateEnergy = std::pow (10.0, (-70.0 + 0.691) / 10.0);

    double loudnessOf (double energy) { return -0.691 + 10.0 * std::log10 (energy); }

    // The true-peak interpolator: the signal at a quarter, a half and three quarters of
    // the way to the next sample below 96 kHz (4x oversampling), half way below 192 kHz
    // (2x), the samples alone above (BS.1770 asks for 4x at 48 kHz: the same density of
    // points against the audio band). Each point comes from the 16 samples around it (7
    // before, the sample itself and 8 after) through a Kaiser-windowed sinc (beta 5,
    // half-width 8 samples), each phase scaled to unity gain at DC. Its error against
    // the exact band-limited value stays within 0.005 of the amplitude (0.04 dB) up to
    // 0.4 x the rate.
    constexpr int taps = 16;
    constexpr int tapsBefore = 7;
    constexpr int maxPhases = 3;
    // Outputs are found four at a time, in chunks short enough that a quiet chunk is
    // skipped where it cannot raise the peak.
    constexpr int chunk = 64;

    double besselI0 (double x)
    {
        double sum = 1.0, term = 1.0;
        for (int k = 1; k < 40; ++k)
        {
            const double half = x / (2.0 * k);
            term *= half * half;
            sum += term;
        }
        return sum;
    }

    struct Interpolator
    {
        int phases = 0;
        std::array<std::array<Lanes4, taps>, maxPhases> coefficients {};
        // No output of a window can exceed its largest sample by more than this factor:
        // the largest sum of a phase's absolute coefficients, with room for the
        // rounding of 16 products and sums in 32 bits.
        double gainBound = 1.0;

        explicit Interpolator (int factor) : phases (factor - 1)
        {
            constexpr double beta = 5.0, halfWidth = taps / 2.0;
            for (int p = 0; p < phases; ++p)
            {
                const double fraction = (p + 1) / (double) factor;
                std::array<double, taps> c {};
                double sum = 0.0;
                for (int j = 0; j < taps; ++j)
                {
                    const double t = (j - tapsBefore) - fraction;
                    const double r = t / halfWidth;
                    const double window = std::fabs (r) >= 1.0 ? 0.0 : besselI0 (beta * std::sqrt (1.0 - r * r)) / besselI0 (beta);
                    c[(size_t) j] = std::sin (pi * t) / (pi * t) * window;
                    sum += c[(size_t) j];
                }
                double absoluteSum = 0.0;
                for (int j = 0; j < taps; ++j)
                {
                    const auto h = (float) (c[(size_t) j] / sum);
                    coefficients[(size_t) p][(size_t) j] = Lanes4 { h, h, h, h };
                    absoluteSum += std::fabs ((double) h);
                }
                gainBound = std::max (gainBound, absoluteSum * (1.0 + 1e-5));
            }
        }
    };

    const Interpolator& interpolatorFor (double sampleRate)
    {
        static const Interpolator fourTimes (4), twice (2), samplesAlone (1);
        return sampleRate < 96000.0 ? fourTimes : sampleRate < 192000.0 ? twice
                                                                        : samplesAlone;
    }

    Lanes4 load4 (const float* p)
    {
        Lanes4 v;
        std::memcpy (&v, p, sizeof (v));
        return v;
    }

    Lanes4 larger (Lanes4 a, Lanes4 b) { return a > b ? a : b; }
    Lanes4 magnitude (Lanes4 v) { return larger (v, -v); }

    float largestOf (Lanes4 v) { return std::max (std::max (v[0], v[1]), std::max (v[2], v[3])); }

    float largestMagnitude (const float* x, int n)
    {
        Lanes4 peak {};
        int i = 0;
        for (; i + 4 <= n; i += 4)
            peak = larger (peak, magnitude (load4 (x + i)));
        float m = largestOf (peak);
        for (; i < n; ++i)
            m = std::max (m, std::fabs (x[i]));
        return m;
    }

    // The largest magnitude among the samples and the interpolated points after them,
    // for `count` samples (a multiple of 4) starting at x[tapsBefore]; x holds
    // tapsBefore samples before them and taps - tapsBefore - 1 after.
    template <int phases>
    float interpolatedPeak (const Interpolator& f, const float* x, int count)
    {
        Lanes4 peak {};
        for (int i = 0; i < count; i += 4)
        {
            peak = larger (peak, magnitude (load4 (x + i + tapsBefore)));
            if constexpr (phases > 0)
            {
                Lanes4 sum[phases] {};
                for (int j = 0; j < taps; ++j)
                {
                    const Lanes4 v = load4 (x + i + j);
                    for (int p = 0; p < phases; ++p)
                        sum[p] = sum[p] + f.coefficients[(size_t) p][(size_t) j] * v;
                }
                for (const Lanes4& s : sum)
                    peak = larger (peak, magnitude (s));
            }
        }
        return largestOf (peak);
    }

    float interpolatedPeak (const Interpolator& f, const float* x, int count)
    {
        switch (f.phases)
        {
            case 3: return interpolatedPeak<3> (f, x, count);
            case 1: return interpolatedPeak<1> (f, x, count);
            default: return interpolatedPeak<0> (f, x, count);
        }
    }

    // One channel's true peak so far. `pending` holds the samples whose interpolated
    // points are not found yet, after the tapsBefore samples before them (silence
    // before the start).
    struct PeakChannel
    {
        std::vector<float> pending = std::vector<float> ((size_t) tapsBefore, 0.0f);
        float peak = 0.0f;

        // Finds the points of every pending sample whose window is complete, four at a
        // time, and keeps the rest.
        void consume (const Interpolator& f)
        {
            const int ready = ((int) pending.size() - (taps - 1)) / 4 * 4;
            if (ready <= 0)
                return;
            for (int start = 0; start < ready; start += chunk)
            {
                const int count = std::min (chunk, ready - start);
                const float* x = pending.data() + start;
                // A chunk whose loudest sample cannot lift any point above the peak
                // found so far changes nothing: skipping it gives the same peak.
                if ((double) largestMagnitude (x, count + taps - 1) * f.gainBound <= (double) peak)
                    continue;
                peak = std::max (peak, interpolatedPeak (f, x, count));
            }
            pending.erase (pending.begin(), pending.begin() + ready);
        }

        // The peak with the signal followed by silence.
        float finalPeak (const Interpolator& f) const
        {
            PeakChannel rest = *this;
            rest.pending.resize (rest.pending.size() + (size_t) (taps + 3), 0.0f);
            rest.consume (f);
            return rest.peak;
        }
    };
}

struct LoudnessMeter::State
{
    int channels = 1;
    int samplesPer100ms = 4800;

    // K-weighting: two sections per channel, both channels in the lanes.
    struct Section
    {
        Lanes2 b0 {}, b1 {}, b2 {}, a1 {}, a2 {}, s1 {}, s2 {};
    };
    std::array<Section, 2> sections;

    // The current 100 ms: samples so far and their K-weighted sum of squares per lane.
    int filled = 0;
    Lanes2 sumOfSquares {};
    // Mean square of every finished 100 ms, summed over the channels (BS.1770's channel
    // weights are 1 for left and right; a mono signal counts twice).
    std::vector<double> subBlocks;

    const Interpolator* interpolator = nullptr;
    std::array<PeakChannel, 2> peaks;

    void weigh (const float* left, const float* right, int n)
    {
        auto s0 = sections[0], s1 = sections[1];
        Lanes2 sum = sumOfSquares;
        for (int i = 0; i < n;)
        {
            const int run = std::min (n - i, samplesPer100ms - filled);
            for (int k = i; k < i + run; ++k)
            {
                const Lanes2 x { (double) left[k], (double) right[k] };
                const Lanes2 y0 = s0.b0 * x + s0.s1;
                s0.s1 = s0.b1 * x - s0.a1 * y0 + s0.s2;
                s0.s2 = s0.b2 * x - s0.a2 * y0;
                const Lanes2 y = s1.b0 * y0 + s1.s1;
                s1.s1 = s1.b1 * y0 - s1.a1 * y + s1.s2;
                s1.s2 = s1.b2 * y0 - s1.a2 * y;
                sum = sum + y * y;
            }
            i += run;
            filled += run;
            if (filled == samplesPer100ms)
            {
                subBlocks.push_back ((sum[0] + sum[1]) / samplesPer100ms);
                sum = Lanes2 {};
                filled = 0;
            }
        }
        sections[0].s1 = s0.s1;
        sections[0].s2 = s0.s2;
        sections[1].s1 = s1.s1;
        sections[1].s2 = s1.s2;
        sumOfSquares = sum;
    }
};

namespace loudness
{
    std::array<KWeightingSection, 2> kWeighting (double sampleRate)
    {
        // The analogue shelf and high-pass whose bilinear transforms give BS.1770's
        // published 48 kHz coefficients: the shelf +4 dB (3.99984) above 1681.97 Hz
        // with Q 0.70718 and its mid-point gain at Vh^0.49967, the high-pass at 38.135 Hz
        // with Q 0.50033.
        KWeightingSection shelf {}, highPass {};
        {
            const double k = std::tan (pi * 1681.974450955533 / sampleRate);
            const double q = 0.7071752369554196;
            const double vh = std::pow (10.0, 3.999843853973347 / 20.0);
            const double vb = std::pow (vh, 0.4996667741545416);
            const double a0 = 1.0 + k / q + k * k;
            shelf = { (vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
                      2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }
        {
            const double k = std::tan (pi * 38.13547087602444 / sampleRate);
            const double q = 0.5003270373238773;
            const double a0 = 1.0 + k / q + k * k;
            highPass = { 1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0 };
        }
        return { shelf, highPass };
    }
}

LoudnessMeter::LoudnessMeter (int numChannels, double sampleRate) : state (std::make_unique<State>())
{
    state->channels = juce::jlimit (1, 2, numChannels);
    state->samplesPer100ms = std::max (1, (int) ((std::lround (sampleRate) + 5) / 10));
    state->interpolator = &interpolatorFor (sampleRate);
    const auto designs = loudness::kWeighting (sampleRate);
    for (size_t s = 0; s < 2; ++s)
    {
        const auto& d = designs[s];
        auto& lanes = state->sections[s];
        lanes.b0 = Lanes2 { d.b0, d.b0 };
        lanes.b1 = Lanes2 { d.b1, d.b1 };
        lanes.b2 = Lanes2 { d.b2, d.b2 };
        lanes.a1 = Lanes2 { d.a1, d.a1 };
        lanes.a2 = Lanes2 { d.a2, d.a2 };
    }
}

LoudnessMeter::~LoudnessMeter() = default;

void LoudnessMeter::add (const juce::AudioBuffer<float>& block, int startSample, int numSamples)
{
    if (numSamples <= 0 || block.getNumChannels() < 1)
        return;
    const float* fresh[2] {};
    for (int ch = 0; ch < state->channels; ++ch)
    {
        const float* src = block.getReadPointer (std::min (ch, block.getNumChannels() - 1), startSample);
        auto& pending = state->peaks[(size_t) ch].pending;
        const size_t at = pending.size();
        pending.resize (at + (size_t) numSamples);
        float* dst = pending.data() + at;
        for (int i = 0; i < numSamples; ++i)
        {
            const float v = src[i];
            dst[i] = v - v == 0.0f ? v : 0.0f; // infinities and NaN count as silence
        }
        fresh[ch] = dst;
    }
    state->weigh (fresh[0], state->channels == 2 ? fresh[1] : fresh[0], numSamples);
    const auto& f = *state->interpolator;
    for (int ch = 0; ch < state->channels; ++ch)
        state->peaks[(size_t) ch].consume (f);
}

LoudnessMeter::Result LoudnessMeter::result() const
{
    Result r;

    // Integrated loudness (BS.1770): blocks of 400 ms every 100 ms, gated at -70 LUFS,
    // then at 10 LU below the loudness of the blocks that passed.
    const auto& sub = state->subBlocks;
    std::vector<double> blocks;
    for (size_t k = 3; k < sub.size(); ++k)
        blocks.push_back ((sub[k - 3] + sub[k - 2] + sub[k - 1] + sub[k]) / 4.0);

    auto gatedMean = [] (const std::vector<double>& energies, double relativeLu, std::vector<double>* kept) {
        double sum = 0.0;
        size_t count = 0;
        for (double e : energies)
            if (e > absoluteGateEnergy)
            {
                sum += e;
                ++count;
            }
        if (count == 0)
            return 0.0;
        const double gate = sum / (double) count * std::pow (10.0, relativeLu / 10.0);
        sum = 0.0;
        count = 0;
        for (double e : energies)
            if (e > absoluteGateEnergy && e > gate)
            {
                sum += e;
                ++count;
                if (kept != nullptr)
                    kept->push_back (e);
            }
        return count == 0 ? 0.0 : sum / (double) count;
    };

    if (const double integrated = gatedMean (blocks, -10.0, nullptr); integrated > 0.0)
        r.integratedLufs = loudnessOf (integrated);

    // Loudness range (EBU Tech 3342): short-term loudness over 3 s every second (the
    // windows overlap by 2 s), gated at -70 LUFS and 20 LU below their mean; the spread
    // from the 10th to the 95th percentile (nearest rank).
    std::vector<double> shortTerm;
    for (size_t k = 30; k <= sub.size(); k += 10)
    {
        double sum = 0.0;
        for (size_t i = k - 30; i < k; ++i)
            sum += sub[i];
        shortTerm.push_back (sum / 30.0);
    }
    std::vector<double> kept;
    gatedMean (shortTerm, -20.0, &kept);
    if (kept.size() >= 2)
    {
        std::sort (kept.begin(), kept.end());
        auto percentile = [&kept] (double p) { return kept[(size_t) std::lround ((double) (kept.size() - 1) * p)]; };
        r.rangeLu = loudnessOf (percentile (0.95)) - loudnessOf (percentile (0.10));
    }

    const auto& f = *state->interpolator;
    float peak = 0.0f;
    for (int ch = 0; ch < state->channels; ++ch)
        peak = std::max (peak, state->peaks[(size_t) ch].finalPeak (f));
    r.truePeakDbtp = peak > 0.0f ? 20.0 * std::log10 ((double) peak) : -HUGE_VAL;
    return r;
}

juce::String formatLevel (double value, const char* unit)
{
    return (std::isfinite (value) ? juce::String (value, 1) : juce::String ("-inf")) + " " + unit;
}
