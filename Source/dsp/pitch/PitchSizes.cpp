#include "PitchSizes.h"

#include <algorithm>
#include <cmath>

PitchSizes computePitchSizes (double sr, const CorrectorConfig& config)
{
    const DetectorConfig& detector = config.detector;
    PitchSizes s;
    s.decimation = std::max (1, (int) std::floor (sr / detector.lowestAnalysisRateHz));
    const double D = s.decimation;
    s.analysisRate = sr / D;
    s.firHalf = detector.filterHalfTapsPerFactor * s.decimation;
    const int longestLag = (int) std::ceil (s.analysisRate / detector.lowestPitchHz);
    s.maxLag = longestLag + detector.lagsPastLongestPeriod;
    s.minLag = std::max (2, (int) std::floor (s.analysisRate / detector.highestPitchHz));
    s.window = longestLag + detector.windowPastLongestPeriod;
    s.hop = std::max (s.decimation, (int) std::lround (sr * detector.analysisIntervalSeconds));
    s.maxPeriod = sr / detector.lowestPitchHz;
    s.longestPeriod = (int) std::ceil (s.maxPeriod);
    s.maxGrainHalf = s.longestPeriod + 1;

    // A: grains are laid up to maxGrainHalf ahead of the output and reach as far again
    // past their centre; a segment's first grain searches for its pulse, and every later
    // one aligns its source, around the position it reads from.
    s.readAhead = 2 * s.maxGrainHalf + (int) std::trunc (config.pulseSearchPeriods * s.maxPeriod)
                + config.alignReachAt (s.maxPeriod) + config.readAheadReserve;
    // B: a voiced mark lies up to D (W / 2 + maxLag) behind the newest decimated sample,
    // which lies firHalf behind the input; pitchAt's answer is final once the nearest mark
    // and medianReach marks after it are in; and grains ask about times up to a longest
    // period ahead of the output.
    s.analysisDelay = s.decimation * (s.window / 2 + s.maxLag) + s.firHalf + s.longestPeriod
                    + (DetectorConfig::medianReach + 1) * s.hop + detector.analysisDelayReserve;
    s.latency = std::max (s.readAhead, s.analysisDelay);
    return s;
}
