#include "PitchCorrector.h"

#include "Filters.h"
#include "GrainContent.h"
#include "PitchCorrelation.h"
#include "RaisedCosine.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
    // The share of the sung pitch that the correction amount leaves alone, 0 ... 1.
    double keptShare (const PitchParams& params) noexcept
    {
        return std::isfinite (params.amount) ? 1.0 - std::clamp ((double) params.amount, 0.0, 1.0) : 0.0;
    }
}

PitchCorrector::PitchCorrector (const CorrectorConfig& newConfig) : config (newConfig)
{
    prepare (sampleRate);
}

void PitchCorrector::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    sizes = computePitchSizes (sampleRate, config);
    detector.prepare (sizes, sampleRate, config.detector);

    const auto olaSize = (size_t) nextPowerOfTwo (4.0 * sizes.maxGrainHalf + 64.0);
    sumRing.assign (olaSize, 0.0f);
    weightRing.assign (olaSize, 0.0f);
    olaMask = olaSize - 1;

    alignReference.assign ((size_t) (2 * sizes.maxGrainHalf + 8), 0.0);
    grainWindow.assign ((size_t) (2 * sizes.maxGrainHalf + 3), 0.0);
    contentWindow.assign ((size_t) (2 * sizes.maxGrainHalf + 3), 0.0);
    grainInput.assign ((size_t) (2 * sizes.maxGrainHalf + 8), 0.0);
    grainContentOut.assign ((size_t) (2 * sizes.maxGrainHalf + 3), 0.0f);
    const int widestReach = config.alignReachAt (sizes.maxPeriod);
    alignTarget.assign ((size_t) (2 * sizes.maxGrainHalf + 2 * widestReach + 8), 0.0);
    alignRho.assign ((size_t) (2 * widestReach + 1), 0.0);
    // One period and the lags searched around it, at the longest period.
    const auto longest = (size_t) std::ceil (sizes.maxPeriod * (1.0 + config.localPeriodReach)) + 2;
    glideInput.assign (2 * longest + 16, 0.0);
    glideRho.assign (longest + 8, 0.0);

    targeting.prepare (config.targeting);

    // One-pole step of about voicingRampSeconds towards the voiced or unvoiced state.
    voicingCoefficient = (float) (1.0 / (config.voicingRampSeconds * sampleRate));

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
    sourcePeriod = 0.0;
    hopSourcePeriod = 0.0;
    havePreviousGrain = false;
    segmentStarted = false;
    lastGrainEnd = -1e18;
    onsetCoverFrom = 0.0;
    onsetCoverUntil = -1.0;
    voicingMix = 0.0f;
    voicingTarget = 0.0f;
    voicingSettled = false;
    restartsSeen = 0;
    synthesisRestart = -1;
    pollRestart = -1;
    pollOrigin = 0;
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

    const int64_t outputIndex = detector.getInputCount() - 1 - sizes.latency;
    if (outputIndex < 0)
        return 0.0f;

    // No grain reaches further than maxGrainHalf from its centre, so once every centre
    // up to outputIndex + maxGrainHalf is laid, that sample has all its grains.
    if (detector.getRestartCount() != restartsSeen)
    {
        // A sound after silence: synthesis clock and voicing poll restart at its first
        // sample once they reach it, so they fall on the same points of the sound
        // whatever came before it.
        restartsSeen = detector.getRestartCount();
        synthesisRestart = detector.getLastRestartTime();
        pollRestart = synthesisRestart;
    }
    if (pollRestart >= 0 && outputIndex >= pollRestart)
    {
        pollOrigin = pollRestart;
        pollRestart = -1;
        if (voicingTarget == 0.0f)
        {
            voicingMix = 0.0f;
            voicingSettled = false;
        }
    }

    while (nextSynthesisTime <= (double) (outputIndex + sizes.maxGrainHalf))
        placeGrain (outputIndex);

    const float dry = detector.inputAt (outputIndex);

    if ((outputIndex - pollOrigin) % config.voicingPollInterval == 0)
    {
        const bool covered = (double) outputIndex >= onsetCoverFrom && (double) outputIndex < onsetCoverUntil;
        const float target = covered || detector.voicedAt (outputIndex) ? 1.0f : 0.0f;
        voicingSettled = voicingSettled && target == voicingTarget;
        voicingTarget = target;
    }
    // The mix rises as a one-pole of about 2 ms and falls as a straight 2 ms ramp: the
    // one-pole's fall never ends, and would leave a trace of the corrected signal in the
    // breath after a phrase (-43 dB 10 ms on); the ramp returns to the dry input exactly.
    // Once a step leaves the mix where it is, every later step would too, until the
    // target moves.
    if (! voicingSettled)
    {
        const float next = voicingTarget < voicingMix
                             ? std::max (voicingTarget, voicingMix - voicingCoefficient)
                             : flushDenormal (voicingMix + (voicingTarget - voicingMix) * voicingCoefficient);
        voicingSettled = next == voicingMix;
        voicingMix = next;
    }

    const auto slot = (size_t) ((uint64_t) outputIndex & olaMask);
    // Where the grains' weights sum to less than half, only the tail of a segment's
    // first or last grain covers the sample: the wet signal fades into the dry one
    // there instead of switching to it where the weight runs out, which clicked.
    const float weight = weightRing[slot];
    const float grains = (double) weight > config.minWeight ? sumRing[slot] / weight : dry;
    const float cover = std::min (1.0f, weight * (1.0f / config.edgeWeight));
    const float wet = dry + (grains - dry) * cover;
    sumRing[slot] = 0.0f;
    weightRing[slot] = 0.0f;

    return dry + (wet - dry) * voicingMix;
}

void PitchCorrector::placeGrain (int64_t outputIndex)
{
    const double pollTime = nextSynthesisTime;
    double synthesisTime = nextSynthesisTime;
    const PitchEstimate pitch = pitchForGrain (synthesisTime);

    if (! pitch.voiced)
    {
        // Between segments the synthesis clock only polls the detector.
        havePreviousGrain = false;
        segmentStarted = false;
        pitchValid = false;
        nextSynthesisTime = nextPollPoint (synthesisTime, synthesisRestart);
        startSegmentAhead (outputIndex);
        return;
    }
    if (synthesisRestart >= 0 && synthesisTime >= (double) synthesisRestart)
        synthesisRestart = -1; // a segment ran across the sound's start: no restart

    const bool startsSegment = ! segmentStarted;
    segmentStarted = true;
    // With a slow retune the output glides through a note change with the voice, and
    // the detected pitch chooses the note; a fast one snaps, where a late switch is a
    // blip of the old note.
    const bool snaps = params.retuneMs < config.targeting.snapRetuneMs;
    const double noteHz = snaps && ! startsSegment ? noteChangeHz (synthesisTime, pitch) : 0.0;
    const GrainTarget target = targeting.target (pitch.frequencyHz, startsSegment, params, sampleRate, noteHz);
    const double period = target.periodSamples;

    // Source position: the whole number of input periods that best matches the
    // synthesis advance. Shifting up repeats periods (0), shifting down skips them.
    // A segment starts on a glottal pulse, read and laid at the same time, so grains
    // at ratio 1 rebuild the input in phase; alignGrain keeps every later grain on the
    // same point of the cycle, so each grain is centred on a pulse of the source and
    // drifts from the input's own phase only as far as the shift makes it.
    // A source period far from the detected one is a misalignment, or the voice has
    // moved on (a jump within a period): a search around its prediction would lock onto
    // the wrong point of the new cycle, so the detected period takes over.
    if (startsSegment || ! havePreviousGrain || ! (std::fabs (std::log2 (sourcePeriod / period)) < config.maxSourceOctaves))
        sourcePeriod = period;
    double analysisPosition = 0.0;
    if (! havePreviousGrain)
    {
        analysisPosition = centreOnPulse (synthesisTime, period);
        synthesisTime = analysisPosition;
    }
    else
    {
        const double previous = previousAnalysisPosition;
        // The source's own recent period predicts its next pulse better than the
        // detected one, which lags a glide by a few milliseconds.
        const double step = sourcePeriod > 0.0 ? sourcePeriod : period;
        const double periods = std::max (0.0, std::floor ((synthesisTime - previous) / step + 0.5));
        analysisPosition = previous + periods * step;
        if (periods > 0.0)
        {
            // The previous hop was set from the source period known then; the part of
            // the pitch that stays uncorrected moves this grain by what the source
            // did differently from that period, so at 0 % the grain lands exactly
            // where it was read (also where the step above was reset).
            const double hopStep = hopSourcePeriod > 0.0 ? hopSourcePeriod : step;
            const double predicted =
                previous + std::max (0.0, std::floor ((synthesisTime - previous) / hopStep + 0.5)) * hopStep;
            analysisPosition = alignGrain (previous, analysisPosition, step);
            sourcePeriod = (analysisPosition - previous) / periods;
            synthesisTime += keptShare (params) * (analysisPosition - predicted) / target.ratio;
        }
        if (std::fabs (analysisPosition - synthesisTime) > config.resyncPeriods * period)
        {
            analysisPosition = centreOnPulse (synthesisTime, period);
            sourcePeriod = period;
        }
    }

    // The synthesis period sets the output pitch, kept within 80 ... 1500 Hz. The
    // detected period l over the ratio is the target's period. The part of the pitch
    // that the correction amount leaves alone follows the source's own period as the
    // grains measured it, (source / l)^(1 - amount): at 100 % the output is the target
    // exactly, at 0 % the grains advance with the source, so they stay in its phase
    // even where the detected pitch lags the voice.
    double synthesisHop = period / target.ratio * std::pow (sourcePeriod / period, keptShare (params));
    synthesisHop = std::max (synthesisHop, sampleRate / config.highestOutputHz);
    synthesisHop = std::min (synthesisHop, sizes.maxPeriod);

    const double previousEnd = lastGrainEnd;
    addGrain (outputIndex, synthesisTime, analysisPosition, period, synthesisHop);
    hopSourcePeriod = sourcePeriod;
    // At ratio 1 (correction 0 %, or a retune glide that starts from no correction) the
    // grains only re-assemble the input: there is nothing to correct ahead of them.
    if (startsSegment && target.ratio != 1.0)
        layOnsetGrains (outputIndex,
                        { pollTime, synthesisTime, analysisPosition, period, synthesisHop, target.ratio, previousEnd });

    targeting.advance (synthesisHop, sampleRate);
    previousAnalysisPosition = analysisPosition;
    havePreviousGrain = true;
    detectedPitchCents = target.detectedCents;
    targetPitchCents = target.detectedCents + target.correctionCents;
    nextSynthesisTime = synthesisTime + synthesisHop;
    pitchValid = true;
}

double PitchCorrector::grainHalfWidth (double period, double synthesisHop) const noexcept
{
    return std::min (std::max (std::max (period, synthesisHop), config.minGrainHalfWidth), (double) sizes.maxGrainHalf);
}

void PitchCorrector::addGrain (int64_t outputIndex, double synthesisTime, double analysisPosition, double period,
                               double synthesisHop) noexcept
{
    // The weights span two periods of the longer of the analysis and synthesis period,
    // so neighbouring grains always overlap and the division by their sum leaves no
    // gap. The content spans two analysis periods only: one pulse with its decay. On a
    // downward shift a longer content window would carry the neighbouring source
    // pulses at half weight and, divided by the weight sum, rebuild the source's own
    // period instead of the lower one.
    const double halfWidth = grainHalfWidth (period, synthesisHop);
    const double contentHalf = std::min (std::max (period, config.minGrainHalfWidth), (double) sizes.maxGrainHalf);
    // Over time the content windows sum to contentHalf / halfWidth of the weights (their
    // areas against the same spacing); scaling the content by the inverse keeps the
    // voice's level where the narrower content window is used (downward shifts). Past
    // about four semitones down the gain stays at its limit: there the lower pulse rate
    // sets the level, and more gain would lift the peaks of full-scale input far over
    // full scale.
    const double contentGain = std::min (halfWidth / contentHalf, config.maxContentGain);
    lastGrainEnd = std::max (lastGrainEnd, synthesisTime + halfWidth);

    const double centreFloor = std::floor (synthesisTime);
    const auto centre = (int64_t) centreFloor;
    const double centreFraction = synthesisTime - centreFloor;
    const int extent = (int) std::ceil (halfWidth);
    const int windowLength = 2 * extent + 1;
    double* weights = grainWindow.data();
    double* contentWeights = contentHalf < halfWidth ? contentWindow.data() : weights;
    fillRaisedCosine (weights, windowLength, -extent - centreFraction, halfWidth);
    if (contentWeights != weights)
        fillRaisedCosine (contentWeights, windowLength, -extent - centreFraction, contentHalf);

    // Slots before the output index have been read already. The weights cover the i
    // whose offset lies within halfWidth, the content those within contentHalf: two
    // nested runs of i, since the offset grows with i.
    auto within = [&] (int i, double reach) { return std::fabs (i - centreFraction) < reach; };
    int first = (int) std::max<int64_t> (-extent, outputIndex - centre);
    int last = extent;
    while (first <= last && ! within (first, halfWidth))
        ++first;
    while (last >= first && ! within (last, halfWidth))
        --last;
    int contentFirst = first, contentLast = last;
    while (contentFirst <= contentLast && ! within (contentFirst, contentHalf))
        ++contentFirst;
    while (contentLast >= contentFirst && ! within (contentLast, contentHalf))
        --contentLast;

    // The input the content reads, as doubles in one run: from the sample before the
    // earliest position to the second after the latest (positions grow with i).
    const auto firstRead = (int64_t) std::floor (analysisPosition + (contentFirst - centreFraction)) - 1;
    const auto lastRead = (int64_t) std::floor (analysisPosition + (contentLast - centreFraction)) + 2;
    double* input = grainInput.data();
    if (contentFirst <= contentLast)
        detector.readInput (firstRead, (int) (lastRead - firstRead + 1), input);

    GrainRead read;
    read.input = input;
    read.firstRead = firstRead;
    read.analysisPosition = analysisPosition;
    read.centreFraction = centreFraction;
    read.firstIndex = contentFirst;
    read.count = contentLast - contentFirst + 1;
    read.scaled = contentWeights != weights;
    read.weights = contentWeights + (contentFirst + extent);
    read.gain = contentGain;
    float* content = grainContentOut.data();
    if (read.count > 0)
        grainContent (read, content);

    for (int i = first; i <= last; ++i)
    {
        const auto slot = (size_t) ((uint64_t) (centre + i) & olaMask);
        if (i >= contentFirst && i <= contentLast)
            sumRing[slot] += content[i - contentFirst];
        weightRing[slot] += (float) weights[i + extent];
    }
}

PitchEstimate PitchCorrector::pitchForGrain (double synthesisTime) const noexcept
{
    // The grain sets the output's period from its centre to the next grain, so its
    // pitch belongs to the middle of that span, half a period on. Read there only where
    // the pitch is changing (more than a quarter semitone), and only where the detector
    // holds about that pitch further on: elsewhere the pitch at the centre is as good,
    // and at the fading end of a note the marks ahead may be the ringing formants.
    const PitchEstimate here = detector.pitchAt ((int64_t) std::trunc (synthesisTime));
    if (! here.voiced)
        return here;
    const auto t = (int64_t) std::trunc (synthesisTime + config.pitchLeadPeriods * sampleRate / here.frequencyHz);
    const PitchEstimate ahead = detector.pitchAt (t);
    if (! ahead.voiced || std::fabs (std::log2 (ahead.frequencyHz / here.frequencyHz)) <= config.minLeadOctaves)
        return here;
    const PitchEstimate further = detector.pitchAt (t + config.heldCheckHops * sizes.hop);
    const bool held = further.voiced && std::fabs (std::log2 (further.frequencyHz / ahead.frequencyHz)) < config.heldOctaves;
    return held ? ahead : here;
}

double PitchCorrector::noteChangeHz (double synthesisTime, const PitchEstimate& pitch)
{
    // Where the detected pitch moves from one note to another within a few analyses, the
    // detector (which averages a window longer than a quick glide) crosses the boundary
    // between them a few milliseconds after the voice does. The input's own cycle from
    // the grain's pulse tells which side the voice is on; the note is chosen from it
    // where it names one of the notes the detector passes there, and at most the next
    // note on from the last grain's (a grain that skips one, on a jump, takes its source
    // far from where the period before it ends). 0: choose from the detected pitch.
    const auto t = (int64_t) std::trunc (synthesisTime);
    const double here = targeting.noteFor (pitch.frequencyHz, params, sampleRate);
    double lowest = here, highest = here;
    for (int k : { -config.changeBehindHops, config.changeAheadHops })
    {
        const PitchEstimate p = detector.pitchAt (t + k * sizes.hop);
        if (p.voiced)
        {
            const double note = targeting.noteFor (p.frequencyHz, params, sampleRate);
            lowest = std::min (lowest, note);
            highest = std::max (highest, note);
        }
    }
    if (lowest == highest)
        return 0.0;
    const double local = localSourceHz (synthesisTime, pitch.frequencyHz);
    if (local <= 0.0)
        return 0.0;
    const double note = targeting.noteFor (local, params, sampleRate);
    const double last = targeting.holdsNote() ? targeting.getHeldNote() : here;
    const double between = targeting.nearestNote (0.5 * (last + note));
    const bool passed = note >= lowest && note <= highest;
    return passed && (between == last || between == note) ? local : 0.0;
}

double PitchCorrector::localSourceHz (double time, double hz)
{
    // One period of input from `time` (a grain's pulse) against the same shifted by lags
    // around the detected period: the best lag is the length of the cycle that starts
    // there. 0 where the input does not repeat clearly, the best lag lies at the edge of
    // the search, or the input ahead is not in yet.
    const double period = std::min (sampleRate / hz, sizes.maxPeriod);
    const int length = std::max (config.minLocalPeriodLength, (int) std::lround (period));
    const int lo = (int) std::floor (period * (1.0 - config.localPeriodReach));
    const int hi = (int) std::ceil (period * (1.0 + config.localPeriodReach));
    const int count = hi - lo + 1;
    const auto start = (int64_t) std::floor (time);
    if (start + hi + length > detector.getInputCount() || (size_t) (2 * length + count - 1) > glideInput.size()
        || (size_t) count > glideRho.size())
        return 0.0;
    double* reference = glideInput.data();
    double* lagged = reference + length;
    detector.readInput (start, length, reference);
    detector.readInput (start + lo, length + count - 1, lagged);
    double* rho = glideRho.data();
    normalisedCorrelations (reference, lagged, length, 0, count, rho);
    const int best = indexOfLargest (rho, count);
    if (best == 0 || best == count - 1 || rho[best] < config.localPeriodCorrelation)
        return 0.0;
    const double lag = lo + best + parabolicPeakOffset (rho[best - 1], rho[best], rho[best + 1]);
    return sampleRate / lag;
}

double PitchCorrector::nextPollPoint (double time, int64_t& restart) const noexcept
{
    // Between segments the clock steps by a hop, and onto a pending sound start when the
    // step would pass it (once reached, the start is done with).
    double next = time + sizes.hop;
    if (restart >= 0 && next >= (double) restart)
    {
        if (time < (double) restart)
            next = (double) restart;
        restart = -1;
    }
    return next;
}

bool PitchCorrector::pitchSettledAt (double time) const noexcept
{
    // pitchAt reads the nearest mark and two on either side of it: once three marks lie
    // after the time, no later mark can change its answer.
    const int64_t n = detector.getMarkCount();
    constexpr int marksAfter = DetectorConfig::medianReach + 1;
    return n >= marksAfter && (double) detector.getMark (n - marksAfter).time > std::trunc (time);
}

void PitchCorrector::startSegmentAhead (int64_t outputIndex)
{
    // Between segments the clock steps through poll points, and the marks are final
    // well ahead of them. Where a coming poll point is already known to be voiced, the
    // segment starts now, exactly as it would once the clock got there (same point, same
    // marks, same input), which leaves room to lay grains ahead of its first one. Every
    // later grain is laid when it would have been.
    double t = nextSynthesisTime;
    int64_t restart = synthesisRestart;
    const double reach = (double) outputIndex + (double) (olaMask + 1) / 2.0 - sizes.maxGrainHalf;
    while (t <= reach && pitchSettledAt (t))
    {
        // The same question placeGrain asks, so the grain laid here is voiced.
        if (detector.pitchAt ((int64_t) std::trunc (t)).voiced)
        {
            nextSynthesisTime = t;
            synthesisRestart = restart;
            placeGrain (outputIndex);
            return;
        }
        // The unvoiced step of placeGrain, on a copy of the pending restart.
        t = nextPollPoint (t, restart);
    }
}

void PitchCorrector::layOnsetGrains (int64_t outputIndex, const OnsetGrain& first)
{
    // The detector confirms a voice only once a whole analysis window of it has been
    // heard, which for low voices puts a segment's first grain one or more periods after
    // the voice's start. Grains laid back from the first one, period by period at its
    // ratio, correct those first periods too. They stop where the source no longer
    // repeats (the breath or silence before the voice), at the sound's start after a
    // silence, before the previous segment's last grain and before samples already
    // output. Higher voices are confirmed within a few of their periods; there the grains
    // would only reach into the attack's first milliseconds, where breath and the rising
    // level blur the period.
    const double halfWidth = grainHalfWidth (first.period, first.synthesisHop);
    const double soundStart = (double) detector.getLastRestartTime();
    const int count = first.period >= config.onsetGrainMinPeriodSeconds * sampleRate ? config.maxOnsetGrains : 0;
    double synthesis = first.synthesisTime, analysis = first.analysisPosition;
    for (int k = 0; k < count; ++k)
    {
        const double predicted = analysis - first.period;
        const double aligned = alignGrain (analysis, predicted, first.period);
        // As for the grains after the first: the part of the pitch the correction amount
        // leaves alone follows the source.
        const double time = synthesis - first.synthesisHop + keptShare (params) * (aligned - predicted) / first.ratio;
        if (time < (double) outputIndex || time - halfWidth < first.previousEnd || time < soundStart
            || sourceRepeat (aligned, analysis, first.period) < config.onsetRepeatCorrelation)
            break;
        addGrain (outputIndex, time, aligned, first.period, first.synthesisHop);
        synthesis = time;
        analysis = aligned;
    }
    // The mix turns to the grains from three quarters of a half-width before the earliest
    // grain (its weight is 0.15 there, and the edge fade in processSample takes the
    // grains in from the dry input below half weight) up to the poll point where the
    // detector's own answer takes over; never before a sound's start. (From halfway up,
    // a 460 Hz hard onset at 44.1 kHz came out on its note 4.5 ms later; from the
    // window's very start, the band above 12 kHz rose 0.8 dB more at note starts.)
    onsetCoverFrom = std::max (synthesis - config.onsetCoverReach * halfWidth, soundStart);
    onsetCoverUntil = std::max (first.pollTime, first.synthesisTime);
}

double PitchCorrector::sourceRepeat (double earlier, double later, double period)
{
    // Normalised correlation of one period of input centred on each position.
    const int half = std::min ((int) std::trunc (0.5 * period), sizes.maxGrainHalf);
    const int length = 2 * half + 1;
    double* a = alignReference.data();
    double* b = alignTarget.data();
    detector.readInput ((int64_t) std::floor (earlier + 0.5) - half, length, a);
    detector.readInput ((int64_t) std::floor (later + 0.5) - half, length, b);
    double rho = 0.0;
    normalisedCorrelations (a, b, length, 0, 1, &rho);
    return rho;
}

double PitchCorrector::centreOnPulse (double position, double period) const
{
    // The strongest sample within half a period: the excitation at the glottal closure,
    // where the formant ringing of each cycle starts.
    const auto first = (int64_t) std::floor (position - config.pulseSearchPeriods * period);
    const auto last = (int64_t) std::ceil (position + config.pulseSearchPeriods * period);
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

double PitchCorrector::alignGrain (double previousPosition, double candidatePosition, double period)
{
    // Search a few percent of a period around the candidate for the position whose
    // waveform best continues the previous grain's source, so grains add in phase.
    const auto referenceCentre = (int64_t) std::floor (previousPosition + 0.5);
    const auto candidateCentre = (int64_t) std::floor (candidatePosition + 0.5);
    const int half = std::min (std::max (config.minAlignHalf, (int) std::trunc (config.alignHalfPeriods * period)),
                               sizes.maxGrainHalf);
    const int reach = config.alignReachAt (period);

    const int length = 2 * half + 1;
    double* reference = alignReference.data();
    double* target = alignTarget.data();
    detector.readInput (referenceCentre - half, length, reference);
    detector.readInput (candidateCentre - reach - half, length + 2 * reach, target);

    double* rho = alignRho.data();
    const int count = 2 * reach + 1;
    normalisedCorrelations (reference, target, length, 0, count, rho);

    const int bestIndex = indexOfLargest (rho, count);

    double delta = 0.0;
    if (bestIndex > 0 && bestIndex < count - 1)
    {
        const auto k = (size_t) bestIndex;
        delta = std::clamp (parabolicPeakOffset (rho[k - 1], rho[k], rho[k + 1]), -0.5, 0.5);
    }

    // The fractional part of the previous position carries over.
    return (double) (candidateCentre + bestIndex - reach) + delta + (previousPosition - (double) referenceCentre);
}
