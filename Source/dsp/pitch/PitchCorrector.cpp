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
    state = State {};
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

void PitchCorrector::process (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        samples[i] = processSample (samples[i]);
}

float PitchCorrector::processSample (float x) noexcept
{
    detector.pushSample (x, params);

    const int64_t outputIndex = detector.getInputCount() - 1 - sizes.latency;
    if (outputIndex < 0)
        return 0.0f;

    takeInRestarts (outputIndex);
    // No grain reaches further than maxGrainHalf from its centre, so once every centre
    // up to outputIndex + maxGrainHalf is laid, that sample has all its grains.
    while (state.clock.next <= (double) (outputIndex + sizes.maxGrainHalf))
        synthesisStep (outputIndex);

    const float dry = detector.inputAt (outputIndex);

    VoicingMix& voicing = state.voicing;
    if ((outputIndex - voicing.pollOrigin) % config.voicingPollInterval == 0)
        voicing.setTarget (voicing.covers (outputIndex) || detector.voicedAt (outputIndex));
    const float mix = voicing.step (voicingCoefficient);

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

    return dry + (wet - dry) * mix;
}

void PitchCorrector::GrainClock::poll (int hop) noexcept
{
    double stepped = next + hop;
    if (pendingRestart >= 0 && stepped >= (double) pendingRestart)
    {
        if (next < (double) pendingRestart)
            stepped = (double) pendingRestart;
        pendingRestart = -1;
    }
    next = stepped;
}

void PitchCorrector::synthesisStep (int64_t outputIndex)
{
    const PitchEstimate pitch = pitchForGrain (state.clock.next);
    if (pitch.voiced)
    {
        placeGrain (outputIndex, pitch);
        return;
    }

    // Between segments the synthesis clock only polls the detector. Where a coming poll
    // point is already known to be voiced, the segment starts there now.
    state.segment = Segment {};
    state.readings.valid = false;
    state.clock.poll (sizes.hop);
    GrainClock ahead;
    if (voicedPollAhead (outputIndex, ahead))
    {
        state.clock = ahead;
        placeGrain (outputIndex, pitchForGrain (ahead.next));
    }
}

bool PitchCorrector::voicedPollAhead (int64_t outputIndex, GrainClock& ahead) const noexcept
{
    // Between segments the clock steps through poll points, and the marks are final
    // well ahead of them. Where a coming poll point is already known to be voiced, the
    // segment starts now, exactly as it would once the clock got there (same point, same
    // marks, same input), which leaves room to lay grains ahead of its first one. Every
    // later grain is laid when it would have been. The question is the one pitchForGrain
    // asks first, so the grain laid there is voiced.
    ahead = state.clock;
    const double reach = (double) outputIndex + (double) (olaMask + 1) / 2.0 - sizes.maxGrainHalf;
    while (ahead.next <= reach && pitchSettledAt (ahead.next))
    {
        if (detector.pitchAt ((int64_t) std::trunc (ahead.next)).voiced)
            return true;
        ahead.poll (sizes.hop);
    }
    return false;
}

bool PitchCorrector::pitchSettledAt (double time) const noexcept
{
    // pitchAt reads the nearest mark and medianReach on either side of it: once that
    // many and one more lie after the time, no later mark changes its median.
    const int64_t n = detector.getMarkCount();
    constexpr int marksAfter = DetectorConfig::medianReach + 1;
    return n >= marksAfter && (double) detector.getMark (n - marksAfter).time > std::trunc (time);
}

void PitchCorrector::placeGrain (int64_t outputIndex, const PitchEstimate& pitch)
{
    GrainClock& clock = state.clock;
    const double pollTime = clock.next;
    if (clock.pendingRestart >= 0 && pollTime >= (double) clock.pendingRestart)
        clock.pendingRestart = -1; // a segment ran across the sound's start: no restart

    const bool startsSegment = ! state.segment.active;
    // With a slow retune the output glides through a note change with the voice, and
    // the detected pitch chooses the note; a fast one snaps, where a late switch is a
    // blip of the old note.
    const bool snaps = params.retuneMs < config.targeting.snapRetuneMs;
    // The held note stays through a segment's attack and through a note's release.
    const bool attack = snaps && targeting.getVoicedTime() < config.attackHoldSeconds;
    const bool keepNote = ! startsSegment && (attack || releasing (pollTime, pitch.frequencyHz));
    const double noteHz = snaps && ! startsSegment && ! keepNote ? noteChangeHz (pollTime, pitch) : 0.0;
    const GrainTarget target = targeting.target (pitch.frequencyHz, startsSegment, params, sampleRate, noteHz, keepNote);
    const double period = target.periodSamples;

    const GrainPlace place = startsSegment ? firstGrainPlace (pollTime, period)
                                           : nextGrainPlace (pollTime, period, target.ratio);
    const double synthesisHop = synthesisHopFor (period, target.ratio, place.sourcePeriod);

    const double previousEnd = state.lastGrainEnd;
    addGrain (outputIndex, place.synthesisTime, place.analysisPosition, period, synthesisHop);
    // At ratio 1 (correction 0 %, or a retune glide that starts from no correction) the
    // grains only re-assemble the input: there is nothing to correct ahead of them.
    if (startsSegment && target.ratio != 1.0)
        layOnsetGrains (outputIndex, { pollTime, place.synthesisTime, place.analysisPosition, period, synthesisHop,
                                       target.ratio, previousEnd });

    targeting.advance (synthesisHop, sampleRate);
    state.segment = { true, place.analysisPosition, place.sourcePeriod, place.sourcePeriod };
    state.readings = { target.detectedCents, target.detectedCents + target.correctionCents, true };
    clock.next = place.synthesisTime + synthesisHop;
}

PitchCorrector::GrainPlace PitchCorrector::firstGrainPlace (double time, double period) const
{
    // A segment starts on a glottal pulse, read and laid at the same time, so grains at
    // ratio 1 rebuild the input in phase.
    const double pulse = centreOnPulse (time, period);
    return { pulse, pulse, period };
}

PitchCorrector::GrainPlace PitchCorrector::nextGrainPlace (double time, double period, double ratio)
{
    // Source position: the whole number of input periods that best matches the
    // synthesis advance. Shifting up repeats periods (0), shifting down skips them.
    // alignGrain keeps every grain on the same point of the cycle as the segment's
    // first, so each grain is centred on a pulse of the source and drifts from the
    // input's own phase only as far as the shift makes it.
    const Segment& segment = state.segment;
    const double previous = segment.previousAnalysisPosition;
    // A source period far from the detected one is a misalignment, or the voice has
    // moved on (a jump within a period): a search around its prediction would lock onto
    // the wrong point of the new cycle, so the detected period takes over. The source's
    // own recent period predicts its next pulse better than the detected one, which
    // lags a glide by a few milliseconds.
    const double trusted = std::fabs (std::log2 (segment.sourcePeriod / period)) < config.maxSourceOctaves
                             ? segment.sourcePeriod
                             : period;
    const double step = trusted > 0.0 ? trusted : period;
    const double periods = std::max (0.0, std::floor ((time - previous) / step + 0.5));
    const bool moves = periods > 0.0;
    const double source = moves ? alignGrain (previous, previous + periods * step, step) : previous + periods * step;

    // The previous hop was set from the source period known then; the part of the pitch
    // that stays uncorrected moves this grain by what the source did differently from
    // that period, so at 0 % the grain lands exactly where it was read (also where the
    // step above was reset).
    auto predictedSource = [&] {
        const double hopStep = segment.hopSourcePeriod > 0.0 ? segment.hopSourcePeriod : step;
        return previous + std::max (0.0, std::floor ((time - previous) / hopStep + 0.5)) * hopStep;
    };
    const double synthesisTime = moves ? time + keptShare (params) * (source - predictedSource()) / ratio : time;

    // Source positions that drift more than resyncPeriods from the synthesis time are
    // a lost alignment: the grain starts again from the pulse at its time.
    const bool lost = std::fabs (source - synthesisTime) > config.resyncPeriods * period;
    return { synthesisTime, lost ? centreOnPulse (synthesisTime, period) : source,
             lost ? period : moves ? (source - previous) / periods
                                   : trusted };
}

double PitchCorrector::synthesisHopFor (double period, double ratio, double sourcePeriod) const noexcept
{
    // The synthesis period sets the output pitch, kept within the detector's lowest
    // pitch ... highestOutputHz. The detected period l over the ratio is the target's
    // period. The part of the pitch that the correction amount leaves alone follows the
    // source's own period as the grains measured it, (source / l)^(1 - amount): at 100 %
    // the output is the target exactly, at 0 % the grains advance with the source, so
    // they stay in its phase even where the detected pitch lags the voice.
    double hop = period / ratio * std::pow (sourcePeriod / period, keptShare (params));
    hop = std::max (hop, sampleRate / config.highestOutputHz);
    return std::min (hop, sizes.maxPeriod);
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
    state.lastGrainEnd = std::max (state.lastGrainEnd, synthesisTime + halfWidth);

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
    // The notes around the grain are read with the held note's stickiness, as target()
    // chooses: a voice that hovers at the half-way point to the neighbour (a note sung
    // 45 cents off, with vibrato) is no change, where its single cycle would flip the
    // output to the neighbour for tens of milliseconds.
    const auto t = (int64_t) std::trunc (synthesisTime);
    const double here = targeting.heldNoteFor (pitch.frequencyHz, params, sampleRate);
    double lowest = here, highest = here;
    for (int k : { -config.changeBehindHops, config.changeAheadHops })
    {
        const PitchEstimate p = detector.pitchAt (t + k * sizes.hop);
        if (p.voiced)
        {
            const double note = targeting.heldNoteFor (p.frequencyHz, params, sampleRate);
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

bool PitchCorrector::releasing (double synthesisTime, double hz) const noexcept
{
    // The input is in up to about 28 ms ahead of a grain (the latency less the grains'
    // reach). Where the newest of it, at least releaseAheadSeconds on, carries
    // releaseEnergyRatio of the voice's energy at the grain or less, the voice fades far
    // faster than any sung diminuendo: it is releasing its note, and a pitch that falls
    // or scoops away as it fades is no new note.
    const double period = std::min (sampleRate / hz, sizes.maxPeriod);
    const double newest = (double) detector.getInputCount() - 2.0 - 0.5 * period;
    if (newest < synthesisTime + config.releaseAheadSeconds * sampleRate)
        return false;
    auto energyAround = [&] (double centre) {
        const auto first = (int64_t) std::floor (centre - 0.5 * period);
        const auto count = (int64_t) period;
        double e = 0.0;
        for (int64_t k = first; k < first + count; ++k)
            e += (double) detector.inputAt (k) * detector.inputAt (k);
        return e;
    };
    return energyAround (newest) < config.releaseEnergyRatio * energyAround (synthesisTime);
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
    state.voicing.coverFrom = std::max (synthesis - config.onsetCoverReach * halfWidth, soundStart);
    state.voicing.coverUntil = std::max (first.pollTime, first.synthesisTime);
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
