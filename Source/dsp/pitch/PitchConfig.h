#pragma once

#include <cstdint>

// The tuning of the pitch corrector, one record per component: the detector, the note
// targeting and the resynthesis (CorrectorConfig holds the other two, as the corrector
// holds their components). Every threshold a decision compares against and every
// tuning value is a field here, with its unit and what it guards against; the sizes and
// the latency (PitchSizes) are computed from the same fields as the searches they pay
// for. The defaults are the corrector's tuning: the product never changes them, tests
// do, to show what a value is for.

// The rules of the detector's decision, in the order an analysis meets them, and then
// the rules that read the marks. Every mark records which rules fired on its analysis
// and which of them changed its answer; every pitchAt answer names the reading rule
// that decided it. Each rule can be switched off (DetectorConfig::without) to measure
// what it is there for.
enum class DetectorRule : uint8_t
{
    none,
    // A frame's level says unvoiced before any period is looked for.
    levelGate, // the window's level is below the gate (or below any measurable period)
    fadeOut,   // the samples after the window hold a small share of its energy: a decay
    voiceEnd,  // the window is far below the loudest recent voiced frame: the voice ended
    // The period.
    noDip,              // no dip of the normalised difference is deeper than the threshold
    heldThreshold,      // a voiced state is held with a shallower dip than entering it takes
    shortestGoodPeriod, // the shortest period nearly as good as the best: the first choice
    shorterAtFullRate,  // a shorter candidate, badly sampled at the decimated rate, confirmed
    octaveUpUndo,       // a multiple of a shallow first choice, far deeper in the residual
    continuity,         // a jump replaced by the candidate nearest the previous pitch
    continuityDoubled,  // a jump replaced by twice its lag, if that is no jump
    continuityOctave,   // continuity's answer a multiple of the choice: the full rate decides
    ringingLevel,       // a jump far below the voice's level: its formants ringing on
    unclearJump,        // a jump less clear than entering the voiced state: the note's tail
    // Reading the marks (pitchAt).
    median,     // the median of the voiced marks around the time
    loneVoiced, // a voiced mark without a voiced neighbour is not trusted
    gapFill,    // one unvoiced mark between voiced ones: the pitch glides across it
    flicker,    // ... unless both neighbours are lone voiced marks
    bridgedRun, // a short unvoiced run between voiced runs: the pitch glides across it
    count
};

constexpr int numDetectorRules = (int) DetectorRule::count;

constexpr uint32_t ruleBit (DetectorRule rule) noexcept
{
    return uint32_t { 1 } << (unsigned) rule;
}

// The rule's name for tables ("octave-up undo").
const char* detectorRuleName (DetectorRule rule) noexcept;

// The period detector (its sizes, its analysis and the reading of its marks).
struct DetectorConfig
{
    // ---- Sizes ------------------------------------------------------------------------
    // The decimation factor D = max(1, floor(sr / lowestAnalysisRateHz)) keeps the
    // analysis rate Fd = sr / D at 11 ... 16.5 kHz from 22 kHz up: enough for the low
    // harmonics the difference function reads, at a fraction of the full rate's cost.
    double lowestAnalysisRateHz = 11000.0;
    // The decimating low-pass has 2 firHalf + 1 taps, firHalf = this times D, and its
    // cut-off at this share of Fd keeps the voice's harmonics up to about 1.9 kHz with
    // little aliasing.
    int filterHalfTapsPerFactor = 4;
    double filterCutoff = 0.17;
    // The lowest pitch anything is looked for at (Hz): the longest lag, the window, the
    // low end of the pitch range, the longest grain and synthesis hop all follow from it.
    double lowestPitchHz = 80.0;
    // minLag = max(2, floor(Fd / highestPitchHz)) (decimated samples): shorter lags are
    // formant ripple, not a voice's period.
    double highestPitchHz = 1200.0;
    // The range's high limit is taken as at least this (Hz).
    double lowestHighLimitHz = 100.0;
    // maxLag = ceil(Fd / lowestPitchHz) + this: the dip test and the parabolic fits read
    // one lag past the longest period searched.
    int lagsPastLongestPeriod = 2;
    // W = ceil(Fd / lowestPitchHz) + this (decimated samples): the residual's window,
    // lpcOrder shorter, still spans the longest period.
    int windowPastLongestPeriod = 10;
    // One analysis every this many seconds (at least one every D samples).
    double analysisIntervalSeconds = 0.0025;
    // The analysis delay's reserve (input samples), on top of its terms (PitchSizes):
    // the rounding of mark times and of the decimation grid, with slack.
    int analysisDelayReserve = 65;

    // ---- Level ------------------------------------------------------------------------
    // Frames quieter than this RMS (about -180 dBFS) hold no measurable period at all.
    double silentFrameRms = 1e-9;
    // Mean power after the window below this share of the window's own (-30 dB): a
    // decaying frame, whose formant ringing would pass for a pitch.
    double fadedOutEnergyRatio = 1e-3;
    // Window energy below this share (-20 dB) of the loudest recent voiced frame: the
    // voice has ended and what sounds is its ringing and breath, whose chance dips near
    // the old pitch would otherwise hold the voiced state 15 ms into the breath. The
    // reference falls by referenceFallDbPerSecond, so only a level that drops far faster
    // than a diminuendo, or a soft phrase after a loud one, ends the voice.
    double voiceEndEnergyRatio = 0.01;
    double referenceFallDbPerSecond = 40.0;

    // ---- Voicing threshold on the normalised difference --------------------------------
    // A dip must be deeper than the threshold to count as a period: sensitivity 0 ... 1
    // moves it from thresholdAtNoSensitivity (only clean tones) by thresholdSpan (to
    // breathy voices too). Holding a voiced state takes a dip heldThresholdFactor times
    // shallower than entering it.
    double thresholdAtNoSensitivity = 0.08;
    double thresholdSpan = 0.32;
    double heldThresholdFactor = 1.25;

    // ---- Linear prediction -------------------------------------------------------------
    // Order of the predictor whose residual (the formants removed) tells a glottal period
    // from a strong formant harmonic.
    static constexpr int lpcOrder = 10;
    // Gaussian lag window (Hz): widens the formant peaks of the envelope so the predictor
    // does not lock onto a single strong harmonic.
    double lagWindowHz = 40.0;
    // R[0] is raised by this factor (white-noise correction: a floor of -40 dB under the
    // envelope keeps the recursion well conditioned).
    double whiteNoiseCorrection = 1.0001;

    // ---- Candidates and the first choice ----------------------------------------------
    static constexpr int maxCandidates = 96;
    // The first choice is the shortest candidate nearly as deep as the deepest: depth at
    // most nearlyDeepestFactor times the deepest plus nearlyDeepestMargin. Longer lags
    // repeat at every multiple of the true period and would give octave-down errors.
    double nearlyDeepestFactor = 1.3;
    double nearlyDeepestMargin = 0.04;

    // ---- Shorter period at the full rate ------------------------------------------------
    // A shorter candidate whose multiple is the first choice may be the period, its dip
    // missed by the decimated sampling, when it is at most this much shallower than
    // "nearly as deep"; the full rate decides: it must repeat there at most
    // fullRateTolerance less well than the first choice.
    double sampledDipAllowance = 0.1;
    double fullRateTolerance = 0.02;
    // Multiples match within this share of the lag (and at least multipleMatchMinLags).
    double multipleTolerance = 0.04;
    int multipleMatchMinLags = 1;

    // ---- Octave-up check on the residual -------------------------------------------------
    // Multiples 2 ... maxMultiple of a first choice shallower than firstChoiceMayBeHarmonic
    // are searched within multipleTolerance of their lag (at least octaveSearchMinLags).
    // A multiple replaces the first choice when it is a clear period of the residual
    // (below residualMultipleMaxDepth), residualMultipleGain deeper there than the
    // choice, and the full rate agrees (fullRateTolerance).
    int maxMultiple = 6;
    int octaveSearchMinLags = 2;
    double firstChoiceMayBeHarmonic = 0.12;
    double residualMultipleMaxDepth = 0.5;
    double residualMultipleGain = 0.25;

    // ---- Continuity and jumps -----------------------------------------------------------
    // For continuityRuns unvoiced analyses after a voiced one the previous pitch still
    // counts: a jump of more than jumpOctaves is replaced by the candidate within
    // nearPreviousOctaves of it whose depth is at most continuityDepthFactor times the
    // chosen one's plus continuityDepthMargin.
    int continuityRuns = 3;
    double jumpOctaves = 0.4;
    double nearPreviousOctaves = 0.15;
    double continuityDepthFactor = 1.5;
    double continuityDepthMargin = 0.05;
    // Where the continuity's answer and the lag it replaced are a multiple of one another,
    // the longer stands if the frame's component at its own frequency is at least this
    // share of the shorter's (-28 dB: the weak fundamental of a voice whose third harmonic
    // took over reads -26 dB); else the full rate decides (fullRateTolerance).
    double ownFundamentalRatio = 0.04;
    // Within ringingRuns analyses of the last voiced one, a jump in a frame below this
    // share of the voice's reference energy is the voice fading: its formants ringing.
    int ringingRuns = 8;
    double fadingEnergyRatio = 0.2;
    // A residual that does no better than average at a lag (r' above this) does not
    // repeat there: the frame repeats at that lag only through its formants.
    double residualAperiodic = 1.0;

    // ---- Full-rate refinement -------------------------------------------------------------
    // Lags within D + refineReachPastFactor input samples of the decimated period are
    // correlated at the full rate (at most maxRefineLags of them); the refined period is
    // taken when it lies within D + refineAcceptPastFactor of the decimated one.
    static constexpr int maxRefineLags = 64;
    int refineReachPastFactor = 2;
    double refineAcceptPastFactor = 1.5;

    // ---- Reading the marks ---------------------------------------------------------------
    // pitchAt reads the nearest mark and medianReach marks on either side of it.
    static constexpr int medianReach = 2;
    // Marks pitchAt may read, counted back from the newest.
    static constexpr int markWindow = 1020;
    // Unvoiced marks between two voiced runs that still count as voice.
    int maxBridgedMarks = 3;

    // ---- Rules ---------------------------------------------------------------------------
    // Rules switched off (ruleBit of each); the rules that decide no period (noDip,
    // shortestGoodPeriod, median) always apply.
    uint32_t rulesOff = 0;

    bool uses (DetectorRule rule) const noexcept { return (rulesOff & ruleBit (rule)) == 0; }
    DetectorConfig without (DetectorRule rule) const noexcept
    {
        DetectorConfig c = *this;
        c.rulesOff |= ruleBit (rule);
        return c;
    }
};

// The note targeting.
struct TargetingConfig
{
    // The detected frequency is held within rangeLowMargin times the range's low end and
    // rangeHighMargin times its high end, so a stray estimate outside the range is not
    // corrected from a pitch the singer never sang.
    double rangeLowMargin = 0.8;
    double rangeHighMargin = 1.2;
    // A retune time under this (ms) snaps: the first grain of a phrase lands on the note
    // (a slower one starts unshifted and glides in), and at a note change the note is
    // chosen from the voice's own cycle.
    double snapRetuneMs = 5.0;
    // Humanize h slows the retune by a factor up to 1 + humanizeSlowdown h, reached
    // after humanizeRampSeconds of voicing.
    double humanizeSlowdown = 3.0;
    double humanizeRampSeconds = 0.35;
    // Time constants at or below this (s) correct at once instead of dividing by ~0.
    double immediateRetuneSeconds = 0.0001;
    // The pitch ratio stays within this many octaves either way.
    double maxShiftOctaves = 1.0;
};

// The resynthesis, with the configurations of the parts it owns.
struct CorrectorConfig
{
    DetectorConfig detector;
    TargetingConfig targeting;

    // ---- Output pitch and grains ------------------------------------------------------------
    // The synthesis hop keeps the output between the detector's lowest pitch and this (Hz).
    double highestOutputHz = 1500.0;
    // A grain's weights span at least this half-width (samples), however short the period.
    double minGrainHalfWidth = 16.0;
    // Narrower content windows (downward shifts) are scaled up to keep the level, by at
    // most this: past about four semitones down the lower pulse rate sets the level.
    double maxContentGain = 1.25;
    // Where the weights sum to less than this, only a segment's first or last grain tail
    // covers the sample: the wet signal fades into the dry one there.
    float edgeWeight = 0.5f;
    // A sample whose weights sum to no more than this is the dry input (no division by a
    // vanishing weight).
    double minWeight = 1e-4;

    // ---- Source positions ------------------------------------------------------------------
    // A segment's first grain is centred on the strongest sample within this many periods
    // either side of its time: the glottal closure, where each cycle's ringing starts.
    double pulseSearchPeriods = 0.5;
    // alignGrain searches alignReachPeriods of a period either side of the predicted
    // source position (minAlignReach ... maxAlignReach samples), comparing windows of
    // alignHalfPeriods of a period either side (at least minAlignHalf samples).
    double alignReachPeriods = 0.08;
    int minAlignReach = 2;
    int maxAlignReach = 60;
    double alignHalfPeriods = 0.5;
    int minAlignHalf = 8;
    // A source position further than this many periods from the synthesis time is a lost
    // alignment: the grain starts again from the pulse at its time.
    double resyncPeriods = 1.5;
    // A source period further than this from the detected one (octaves, about -13 ...
    // +15 %) is a misalignment or a jump within a period: the detected one takes over.
    double maxSourceOctaves = 0.2;

    // ---- A grain's pitch -----------------------------------------------------------------
    // Where the pitch changes by more than minLeadOctaves, a grain reads it
    // pitchLeadPeriods of its periods after its centre (the middle of the span it sets),
    // if the detector holds that pitch within heldOctaves heldCheckHops analyses on.
    double pitchLeadPeriods = 0.5;
    double minLeadOctaves = 0.25 / 12.0;
    double heldOctaves = 0.17;
    int heldCheckHops = 2;
    // At a quick note change (retune under the snap) the notes the detector passes are read
    // changeBehindHops analyses before and changeAheadHops after a grain; the input's own
    // cycle there is searched within localPeriodReach of the detected period over at least
    // minLocalPeriodLength samples, and trusted from localPeriodCorrelation.
    int changeBehindHops = 2;
    int changeAheadHops = 3;
    double localPeriodReach = 0.2;
    double localPeriodCorrelation = 0.9;
    int minLocalPeriodLength = 8;

    // ---- Note ends ---------------------------------------------------------------------------
    // Where the newest input, at least releaseAheadSeconds ahead of a grain, holds
    // releaseEnergyRatio of the voice's energy at the grain or less (one period each;
    // -6 dB, a fade faster than 200 dB/s, as at every note's end: about 20 dB over its
    // last 25 ms on real singers), the voice is releasing its note, and the held note
    // stays while the pitch falls or scoops away. 0 switches it off.
    double releaseAheadSeconds = 0.015;
    double releaseEnergyRatio = 0.25;

    // ---- Note starts -------------------------------------------------------------------------
    // At a retune that snaps, a segment's first note stays for its first attackHoldSeconds of
    // grains, whatever notes the voice passes meanwhile: singers scoop into a note (often two
    // to six semitones over its first 50 ms), and an output that follows the scoop note by
    // note holds each for a few milliseconds, too briefly to sound as a note. 0 switches it off.
    double attackHoldSeconds = 0.025;

    // ---- Onset grains ----------------------------------------------------------------------
    // Up to maxOnsetGrains grains are laid back from a segment's first one, each only
    // where its source period still repeats in the next (normalised correlation at least
    // onsetRepeatCorrelation), and only for periods of at least onsetGrainMinPeriodSeconds.
    // The voicing mix turns to them onsetCoverReach half-widths before the earliest.
    int maxOnsetGrains = 4;
    double onsetRepeatCorrelation = 0.8;
    double onsetGrainMinPeriodSeconds = 0.003;
    double onsetCoverReach = 0.75;

    // ---- Voicing mix -----------------------------------------------------------------------
    // The voiced state is asked every voicingPollInterval output samples; the mix between
    // the corrected and the plain delayed voice moves within voicingRampSeconds.
    int voicingPollInterval = 16;
    double voicingRampSeconds = 0.002;

    // The read-ahead's reserve (input samples), on top of its terms (PitchSizes): the
    // four-tap interpolation's two samples past the read position, the one sample of the
    // pulse search's rounding, and slack.
    int readAheadReserve = 64;

    // The alignment's reach (samples) at a period: what alignGrain searches either side.
    int alignReachAt (double period) const noexcept;
};
