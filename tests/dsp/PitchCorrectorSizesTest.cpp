#include "PitchCorrector.h"
#include "PitchSizes.h"
#include "ReportedLatency.h"
#include "VocalEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>

namespace
{
    struct SizeRow
    {
        double sampleRate;
        int D;
        double Fd;
        int firHalf, maxLag, minLag, W, hop;
        double maxPeriod;
        int maxGrainHalf, latency;
    };

    // The 44.1, 48 and 96 kHz rows are the sizes the corrector is tuned at (its latency of
    // 1908 samples at 44.1 kHz is what hosts see). The others follow from the formulas, worked by hand:
    //  16 kHz:  D = 1, Fd = 16000, maxLag = 200 + 2, minLag = floor(13.3), W = 200 + 10,
    //           hop = 40; A = 400 + 20 + 100 + 66 = 586, B = 105 + 202 + 4 + 200 + 120 + 65 = 696.
    //  22.05:   D = 2, Fd = 11025, hop = lround(55.125) = 55, ceil(sr/80) = 276;
    //           A = 552 + 27 + 137 + 66 = 782, B = 2 (74 + 140) + 8 + 276 + 165 + 65 = 942.
    //  192 kHz: D = 17, Fd = 11294.1, maxLag = ceil(141.2) + 2 = 144, minLag = 9, W = 152,
    //           hop = 480; A = 4800 + 240 + 1200 + 66 = 6306,
    //           B = 17 (76 + 144) + 68 + 2400 + 1440 + 65 = 7713.
    const SizeRow sizeRows[] {
        { 16000.0, 1, 16000.0, 4, 202, 13, 210, 40, 200.0, 201, 696 },
        { 22050.0, 2, 11025.0, 8, 140, 9, 148, 55, 275.625, 277, 942 },
        { 44100.0, 4, 11025.0, 16, 140, 9, 148, 110, 551.25, 553, 1819 },
        { 48000.0, 4, 12000.0, 16, 152, 10, 160, 120, 600.0, 601, 1969 },
        { 96000.0, 8, 12000.0, 32, 152, 10, 160, 240, 1200.0, 1201, 3873 },
        { 192000.0, 17, 192000.0 / 17.0, 68, 144, 9, 152, 480, 2400.0, 2401, 7713 },
    };

    std::complex<double> filterResponse (const std::vector<float>& taps, double frequencyHz, double sampleRate)
    {
        const int half = (int) taps.size() / 2;
        std::complex<double> h = 0.0;
        for (int i = -half; i <= half; ++i)
            h += (double) taps[(size_t) (i + half)] * std::polar (1.0, -2.0 * 3.141592653589793 * frequencyHz * i / sampleRate);
        return h;
    }
}

TEST (PitchCorrectorSizes, FollowFromTheSampleRateAsDesigned)
{
    for (const auto& row : sizeRows)
    {
        SCOPED_TRACE (row.sampleRate);
        const PitchSizes s = computePitchSizes (row.sampleRate);
        EXPECT_EQ (s.decimation, row.D);
        EXPECT_DOUBLE_EQ (s.analysisRate, row.Fd);
        EXPECT_EQ (s.firHalf, row.firHalf);
        EXPECT_EQ (s.maxLag, row.maxLag);
        EXPECT_EQ (s.minLag, row.minLag);
        EXPECT_EQ (s.window, row.W);
        EXPECT_EQ (s.hop, row.hop);
        EXPECT_DOUBLE_EQ (s.maxPeriod, row.maxPeriod);
        EXPECT_EQ (s.maxGrainHalf, row.maxGrainHalf);
        EXPECT_EQ (s.latency, row.latency);

        PitchCorrector corrector;
        corrector.prepare (row.sampleRate);
        EXPECT_EQ (corrector.getLatency(), row.latency);
    }
}

TEST (PitchCorrectorSizes, LatencyStaysBetween40And43MsAtUsualRates)
{
    for (double sr : { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 })
    {
        SCOPED_TRACE (sr);
        const double ms = 1000.0 * computePitchSizes (sr).latency / sr;
        EXPECT_GE (ms, 40.0);
        EXPECT_LE (ms, 43.0);
    }
}

TEST (PitchCorrectorSizes, ReportedLatencyIsFrozenAtEveryRateFrom8To384Kilohertz)
{
    for (const auto& row : reportedlatency::table)
    {
        SCOPED_TRACE (row.sampleRate);
        VocalEngine engine;
        engine.prepare (row.sampleRate, 256);
        EXPECT_EQ (engine.getReportedLatency(), row.samples);

        PitchCorrector corrector;
        corrector.prepare (row.sampleRate);
        EXPECT_EQ (engine.getPitchLatency(), corrector.getLatency());
    }
}

TEST (PitchCorrectorSizes, EachLatencyBoundGrowsWithTheSearchesItPaysFor)
{
    // The latency is the larger of the resynthesis' read-ahead and the analysis delay;
    // widening a search in the configuration widens the bound that pays for it, and a
    // bound that outgrows the other becomes the latency the corrector reports. (At 96 kHz
    // and above the alignment reach is held at its 60-sample cap.)
    const struct
    {
        const char* change;
        void (*apply) (CorrectorConfig&);
        bool readAheadGrows, analysisDelayGrows, latencyGrows;
    } rows[] {
        { "alignment reach 0.08 -> 0.12 periods", [] (CorrectorConfig& c) { c.alignReachPeriods = 0.12; }, true, false, false },
        { "alignment reach a whole period", [] (CorrectorConfig& c) { c.alignReachPeriods = 1.0; c.maxAlignReach = 2000; }, true, false, true },
        { "pulse search a whole period either side", [] (CorrectorConfig& c) { c.pulseSearchPeriods = 1.0; }, true, false, false },
        { "lowest pitch 60 Hz", [] (CorrectorConfig& c) { c.detector.lowestPitchHz = 60.0; }, true, true, true },
        { "analyses every 5 ms", [] (CorrectorConfig& c) { c.detector.analysisIntervalSeconds = 0.005; }, false, true, true },
    };
    for (double sr : { 44100.0, 48000.0 })
    {
        const PitchSizes plain = computePitchSizes (sr);
        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (row.change) + " at " + std::to_string ((int) sr) + " Hz");
            CorrectorConfig config;
            row.apply (config);
            const PitchSizes s = computePitchSizes (sr, config);
            EXPECT_EQ (s.readAhead > plain.readAhead, row.readAheadGrows);
            EXPECT_EQ (s.analysisDelay > plain.analysisDelay, row.analysisDelayGrows);
            EXPECT_EQ (s.latency > plain.latency, row.latencyGrows);
            EXPECT_EQ (s.latency, std::max (s.readAhead, s.analysisDelay));

            PitchCorrector corrector (config);
            corrector.prepare (sr);
            EXPECT_EQ (corrector.getLatency(), s.latency);
        }
    }
}

TEST (PitchCorrectorSizes, DecimatorIsASymmetricUnityGainLowPassAtPoint17OfTheAnalysisRate)
{
    for (const auto& row : sizeRows)
    {
        SCOPED_TRACE (row.sampleRate);
        PitchCorrector corrector;
        corrector.prepare (row.sampleRate);
        const auto& taps = corrector.getDetector().getFilterTaps();
        ASSERT_EQ ((int) taps.size(), 8 * row.D + 1);

        double sum = 0.0;
        for (size_t i = 0; i < taps.size(); ++i)
        {
            sum += taps[i];
            EXPECT_FLOAT_EQ (taps[i], taps[taps.size() - 1 - i]);
        }
        EXPECT_NEAR (sum, 1.0, 1e-6);

        // A windowed sinc passes half the amplitude at its cutoff; at the folding
        // frequency of the decimated rate it must be down by 40 dB or more.
        EXPECT_NEAR (std::abs (filterResponse (taps, 0.17 * row.Fd, row.sampleRate)), 0.5, 0.05);
        EXPECT_LT (std::abs (filterResponse (taps, 0.5 * row.Fd, row.sampleRate)), 0.01);
    }
}
