#include "VocalEngine.h"

#include "PitchCorrelation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // A switch's phase offset goes once the paths with and without it correlate this well
    // over the last period, or once the voice is this quiet (RMS, -60 dBFS) or unvoiced.
    constexpr double offsetDropCorrelation = 0.8;
    constexpr double quietRms = 1e-3;

    // The saturation stage's delay, the same for every instance and rate, for the latency
    // of a mode and rate without a prepared engine.
    int saturationLatency()
    {
        static const int samples = SaturationStage().getLatencySamples();
        return samples;
    }
}

void VocalEngine::prepare (double newSampleRate, int maxBlockSize)
{
    const auto capacity = (size_t) std::max (maxBlockSize, 64);
    for (auto* buffer : { &wetLeft, &wetRight, &dryLeft, &dryRight, &correctedMid, &incomingMid })
    {
        buffer->clear();
        buffer->reserve (capacity);
    }

    sampleRate = newSampleRate;
    pitchCorrector.prepare (sampleRate);
    liveCorrector.prepare (sampleRate, liveLowestVoiceHz);
    liveHighCorrector.prepare (sampleRate, liveHighLowestVoiceHz);
    eq.prepare (sampleRate, maxBlockSize);
    compressor.prepare (sampleRate, maxBlockSize);
    deEsser.prepare (sampleRate, maxBlockSize);
    doubler.prepare (sampleRate, maxBlockSize);
    delay.prepare (sampleRate, maxBlockSize);
    reverb.prepare (sampleRate, maxBlockSize);
    limiter.prepare (sampleRate, maxBlockSize);
    saturation.prepare (sampleRate, maxBlockSize);

    // The dry copy waits for the saturation stage's constant delay as well, so dry and
    // wet meet aligned at the mix; the limiter then delays both.
    pitchLatencies = { pitchCorrector.getLatency(), liveCorrector.getLatency(), liveHighCorrector.getLatency() };
    latencySwitch.prepare (sampleRate, requestedMode);
    pitchLatency = pitchLatencies[(size_t) requestedMode];
    dryExtraDelay = saturation.getLatencySamples();
    reportedLatency = pitchLatency + dryExtraDelay + limiter.getLatencySamples();

    // Long enough for the longest mode and a phase offset, so a switch allocates nothing.
    phaseWindow = pitchCorrector.getSizes().longestPeriod;
    maxPhaseOffset = phaseWindow;
    phaseReference.assign ((size_t) phaseWindow, 0.0);
    phaseCandidates.assign ((size_t) (phaseWindow + maxPhaseOffset), 0.0);
    phaseRho.assign ((size_t) maxPhaseOffset + 1, 0.0);
    const auto correctedSize = (size_t) nextPowerOfTwo ((double) (phaseWindow + 2 * maxPhaseOffset + 64));
    for (auto& ring : correctedRings)
        ring.assign (correctedSize, 0.0f);
    correctedMask = correctedSize - 1;
    const int longest = *std::max_element (pitchLatencies.begin(), pitchLatencies.end());
    const auto ringSize = nextPowerOfTwo ((double) (longest + maxPhaseOffset + dryExtraDelay + 64));
    midRing.assign ((size_t) ringSize, 0.0f);
    sideRing.assign ((size_t) ringSize, 0.0f);
    ringMask = ringSize - 1;
    ringWritePos = 0;

    inGainState = 1.0f;
    outGainState = 1.0f;
    smoothingBlockLength = -1;
    tuneCrossfade.prepare (sampleRate, pitchLatency);
    inputGap = false;
    for (int i = 0; i < numParams; ++i)
        smoothFlags[(size_t) i] = isSmoothedParam (paramTable[(size_t) i]);
    snapshotSeen = false;
}

void VocalEngine::setLatencyMode (LatencyMode mode) noexcept
{
    requestedMode = mode;
    // Known for every mode since prepare: the host can be told at once.
    reportedLatency = pitchLatencies[(size_t) mode] + dryExtraDelay + limiter.getLatencySamples();
}

int VocalEngine::reportedLatencyFor (double rate, LatencyMode mode)
{
    const int pitch = mode == LatencyMode::studio ? computePitchSizes (rate).latency
                                                  : LiveCorrector::latencyFor (rate, mode == LatencyMode::live ? liveLowestVoiceHz : liveHighLowestVoiceHz);
    return pitch + saturationLatency() + LimiterStage::lookaheadFor (rate) - 1;
}

void VocalEngine::process (float* left, float* right, int numSamples, const ParamSnapshot& snapshot, double bpm)
{
    const int n = numSamples;
    sanitiseInput (left, n);
    sanitiseInput (right, n);
    smoothParameters (snapshot, n);

    const float gIn = inGain.linear (smoothed[Param::inGain]);
    const float gOut = outGain.linear (smoothed[Param::outGain]);
    const float mix = smoothed[Param::mix] * 0.01f;

    updatePitchSettings();
    updateStageSettings (bpm);

    for (auto* buffer : { &wetLeft, &wetRight, &dryLeft, &dryRight, &correctedMid, &incomingMid })
        buffer->resize ((size_t) n);

    splitAndCorrect (left, right, n, gIn);

    float* wl = wetLeft.data();
    float* wr = wetRight.data();
    eq.process (wl, wr, n);
    deEsser.process (wl, wr, n);
    compressor.process (wl, wr, n);
    saturation.process (wl, wr, n);
    doubler.process (wl, wr, n);
    delay.process (wl, wr, n);
    reverb.process (wl, wr, n);

    mixToOutput (left, right, n, mix, gOut);
    limiter.process (left, right, n);
}

void VocalEngine::smoothParameters (const ParamSnapshot& snapshot, int numSamples)
{
    // The first snapshot after prepare is taken over whole, so nothing glides in from old values;
    // the comparison below then finds both equal and returns.
    if (! snapshotSeen)
    {
        smoothed = snapshot;
        snapshotSeen = true;
    }

    // Settled on unchanged values, a smoothing step would leave every value as it is.
    if (std::memcmp (smoothed.data(), snapshot.data(), sizeof (float) * (size_t) numParams) == 0)
        return;

    // One-pole with a 25 ms time constant, stepped once per block; hosts mostly keep
    // one block length, so the step is computed again only when the length changes.
    if (numSamples != smoothingBlockLength)
    {
        smoothingBlockLength = numSamples;
        // The exponential makes the glide independent of block length. At 48 kHz the time constant
        // is 1200 samples: a block of 480 keeps exp(-0.4), about 0.67, of the remaining distance,
        // the same as two blocks of 240.
        smoothingKeep = std::exp (-(float) numSamples / ((float) sampleRate * 0.025f));
    }
    const float step = 1.0f - smoothingKeep;
    for (size_t i = 0; i < (size_t) numParams; ++i)
    {
        // Written as a select so the loop runs without branches.
        const float moved = smoothed[i] + (snapshot[i] - smoothed[i]) * step;
        smoothed[i] = smoothFlags[i] ? moved : snapshot[i];
    }
}

PitchParams VocalEngine::pitchParams (const ParamSnapshot& s)
{
    PitchParams p;
    // The casts drop any fraction, so key and scale rely on arriving as whole numbers.
    p.key = (int32_t) s[Param::key];
    p.scale = (int32_t) s[Param::scale];
    for (int n = 0; n < 12; ++n)
    {
        // Adding n to the first index requires the twelve note switches, and likewise the twelve
        // cents values, to be consecutive parameters.
        p.noteOn[n] = s[(size_t) (Param::nOn0 + n)] > 0.5f;
        p.noteCents[n] = s[(size_t) (Param::nCt0 + n)];
    }
    p.amount = s[Param::tuneAmt] * 0.01f;
    p.retuneMs = s[Param::retune];
    p.humanize = s[Param::humanize] * 0.01f;
    p.stickinessCents = s[Param::hyst];
    p.transposeSemitones = s[Param::transpose];
    p.fineCents = s[Param::fine];
    p.referenceHz = s[Param::refA];
    p.rangeLowHz = s[Param::rangeLow];
    // Keeps the range at least 50 Hz wide even if the limits cross: low 200 with high 180 gives
    // 250.
    p.rangeHighHz = std::max (s[Param::rangeHigh], s[Param::rangeLow] + 50.0f);
    p.sensitivity = s[Param::sens] * 0.01f;
    p.gateDb = s[Param::gateDb];
    return p;
}

void VocalEngine::updatePitchSettings()
{
    const auto& s = smoothed;
    const PitchParams p = pitchParams (s);
    pitchCorrector.setParams (p, false);
    liveCorrector.setParams (p, false);
    liveHighCorrector.setParams (p, false);

    // A latency switch keeps tuning as it found it until it has crossfaded (a few tens
    // of milliseconds): the two paths start and stop their correctors together.
    const bool tuneOn = latencySwitch.isSwitching() ? tuneOnAtSwitch : s[Param::tuneOn] > 0.5f;
    if (inputGap)
    {
        // The corrector's memory no longer joins the input: whatever switch was under
        // way, the requested mode starts afresh (the caller fades the gap in).
        latencySwitch.jumpTo ({ requestedMode, 0 });
        pitchLatency = pitchLatencies[(size_t) requestedMode];
        tuneCrossfade.setWarmUp (pitchLatency);
    }
    if (tuneCrossfade.beginBlock (tuneOn, inputGap))
        resetCorrector (latencySwitch.heard().mode);
    inputGap = false;
    tuneOnAtSwitch = tuneOn;
    updateLatencySwitch();
}

void VocalEngine::updateLatencySwitch()
{
    const auto heard = latencySwitch.heard();
    const bool correcting = tuneCrossfade.isRunning();
    if (latencySwitch.readyToFade())
    {
        const auto to = latencySwitch.incoming().mode;
        latencySwitch.startFade ({ to, phaseMatchingOffset (heard, to) });
        return;
    }
    if (! latencySwitch.isSteady())
        return;
    if (requestedMode != heard.mode && (tuneCrossfade.isSettled() || ! tuneCrossfade.isRunning()))
    {
        // A switch starts once tuning is wholly on or off, and warms the incoming
        // corrector up only where one runs.
        latencySwitch.startSwitch (requestedMode, correcting ? warmUpSamples (requestedMode) : 0);
        if (correcting)
            resetCorrector (requestedMode);
        return;
    }
    if (heard.offset != 0 && mayDropOffset (heard))
        latencySwitch.startFade ({ heard.mode, 0 });
}

void VocalEngine::resetCorrector (LatencyMode mode)
{
    switch (mode)
    {
        case LatencyMode::live: liveCorrector.reset(); break;
        case LatencyMode::liveHigh: liveHighCorrector.reset(); break;
        case LatencyMode::studio:
        default: pitchCorrector.reset(); break;
    }
}

int VocalEngine::warmUpSamples (LatencyMode mode) const noexcept
{
    // Until its first output is heard, and then long enough for a voice to be found.
    switch (mode)
    {
        case LatencyMode::live: return liveCorrector.getWarmUp();
        case LatencyMode::liveHigh: return liveHighCorrector.getWarmUp();
        case LatencyMode::studio:
        default: return pitchCorrector.getLatency() + pitchCorrector.getSizes().hop;
    }
}

double VocalEngine::getDetectedPitchCents() const noexcept
{
    switch (latencySwitch.heard().mode)
    {
        case LatencyMode::live: return liveCorrector.getDetectedPitchCents();
        case LatencyMode::liveHigh: return liveHighCorrector.getDetectedPitchCents();
        case LatencyMode::studio:
        default: return pitchCorrector.getDetectedPitchCents();
    }
}

double VocalEngine::getTargetPitchCents() const noexcept
{
    switch (latencySwitch.heard().mode)
    {
        case LatencyMode::live: return liveCorrector.getTargetPitchCents();
        case LatencyMode::liveHigh: return liveHighCorrector.getTargetPitchCents();
        case LatencyMode::studio:
        default: return pitchCorrector.getTargetPitchCents();
    }
}

bool VocalEngine::isPitchValid() const noexcept
{
    switch (latencySwitch.heard().mode)
    {
        case LatencyMode::live: return liveCorrector.isPitchValid();
        case LatencyMode::liveHigh: return liveHighCorrector.isPitchValid();
        case LatencyMode::studio:
        default: return pitchCorrector.isPitchValid();
    }
}

void VocalEngine::sanitiseInput (float* samples, int numSamples) noexcept
{
    // A NaN or an infinity would stay in every filter and feedback line for good; the
    // limit keeps absurd finite levels (1e30) from pinning the delay and reverb at the
    // ceiling for minutes, while the limiter still bounds what leaves.
    for (int i = 0; i < numSamples; ++i)
        samples[i] = sanitisedSample (samples[i]);
}

float VocalEngine::delayTimeMs (const ParamSnapshot& s, double bpm)
{
    double time = s[Param::dlTime];
    if (s[Param::dlSync] > 0.5f)
    {
        // A tempo of zero or below becomes 20, which keeps the division below finite.
        const double beatsPerMinute = std::max (std::min (bpm, 400.0), 20.0);
        const int division = std::clamp ((int) s[Param::dlDiv], 0, 7);
        // 60000 / tempo is the length of a beat in milliseconds: 500 at 120 bpm, so half a beat
        // would be 250.
        time = 60000.0 / beatsPerMinute * delayDivisionBeats[(size_t) division];
    }
    // Caps free and synced times alike; one beat at 20 bpm would be 3000 ms and is cut to 2000.
    return (float) std::min (time, 2000.0);
}

void VocalEngine::updateStageSettings (double bpm)
{
    const auto& s = smoothed;

    // Each stage designs its filters again only when a value it designs from changed
    // (the values glide while the smoothing runs).
    EqStage::Settings eqs;
    eqs.on = s[Param::eqOn] > 0.5f;
    eqs.lowCutHz = s[Param::hpFreq];
    eqs.lowShelfHz = s[Param::lsFreq];
    eqs.lowShelfDb = s[Param::lsGain];
    eqs.highShelfHz = s[Param::hsFreq];
    eqs.highShelfDb = s[Param::hsGain];
    eqs.highCutHz = s[Param::lpFreq];
    const int bellRows[3][3] { { Param::b1f, Param::b1g, Param::b1q },
                               { Param::b2f, Param::b2g, Param::b2q },
                               { Param::b3f, Param::b3g, Param::b3q } };
    for (int b = 0; b < 3; ++b)
    {
        eqs.bellHz[b] = s[(size_t) bellRows[b][0]];
        eqs.bellDb[b] = s[(size_t) bellRows[b][1]];
        eqs.bellQ[b] = s[(size_t) bellRows[b][2]];
    }
    eq.setSettings (eqs);

    DeEsserStage::Settings ds;
    ds.on = s[Param::dsOn] > 0.5f;
    ds.frequencyHz = s[Param::dsFreq];
    ds.thresholdDb = s[Param::dsThr];
    ds.amount01 = s[Param::dsAmt] * 0.01f;
    deEsser.setSettings (ds);

    CompressorStage::Settings cp;
    cp.on = s[Param::cpOn] > 0.5f;
    cp.thresholdDb = s[Param::cpThr];
    cp.ratio = s[Param::cpRatio];
    cp.attackMs = s[Param::cpAtk];
    cp.releaseMs = s[Param::cpRel];
    cp.kneeDb = s[Param::cpKnee];
    cp.makeupDb = s[Param::cpMake];
    cp.mix01 = s[Param::cpMix] * 0.01f;
    compressor.setSettings (cp);

    SaturationStage::Settings sat;
    sat.on = s[Param::satOn] > 0.5f;
    sat.drive01 = s[Param::satDrive] * 0.01f;
    sat.mix01 = s[Param::satMix] * 0.01f;
    saturation.setSettings (sat);

    DoublerStage::Settings dbl;
    dbl.amount01 = s[Param::dbl] * 0.01f;
    dbl.voices = (int) std::lround (s[Param::dblVoices]);
    dbl.delayMs = s[Param::dblDelay];
    dbl.detuneCents = s[Param::dblDetune];
    dbl.width01 = s[Param::dblWidth] * 0.01f;
    dbl.toneHz = s[Param::dblTone];
    dbl.octaveMix01 = s[Param::dblOct] * 0.01f;
    doubler.setSettings (dbl);

    DelayStage::Settings dl;
    dl.on = s[Param::dlOn] > 0.5f;
    dl.timeMs = delayTimeMs (s, bpm);
    dl.feedback01 = s[Param::dlFb] * 0.01f;
    dl.mix01 = s[Param::dlMix] * 0.01f;
    dl.toneHz = s[Param::dlTone];
    dl.lowCutHz = s[Param::dlHp];
    dl.pingPong = s[Param::dlPing] > 0.5f;
    delay.setSettings (dl);

    ReverbStage::Settings rv;
    rv.on = s[Param::rvOn] > 0.5f;
    rv.size01 = s[Param::rvSize] * 0.01f;
    rv.damping01 = s[Param::rvDamp] * 0.01f;
    rv.preDelayMs = s[Param::rvPre];
    rv.width01 = s[Param::rvWidth] * 0.01f;
    rv.lowCutHz = s[Param::rvLow];
    rv.highCutHz = s[Param::rvHigh];
    rv.mix01 = s[Param::rvMix] * 0.01f;
    reverb.setSettings (rv);

    LimiterStage::Settings lim;
    lim.on = s[Param::limOn] > 0.5f;
    lim.ceilingDb = s[Param::limCeil];
    limiter.setSettings (lim);
}

void VocalEngine::splitAndCorrect (const float* left, const float* right, int n, float gIn)
{
    if (latencySwitch.isSwitching() || latencySwitch.heard().offset != 0)
    {
        splitAndCorrectPaths (left, right, n, gIn);
        return;
    }

    const float gainStep = (gIn - inGainState) / (float) std::max (n, 1);
    float g = inGainState;

    for (int k = 0; k < n; ++k)
    {
        g += gainStep;
        const float l = g * left[k];
        const float r = g * right[k];
        const float mid = (l + r) * 0.5f;
        const float side = (l - r) * 0.5f;

        midRing[ringWritePos & ringMask] = mid;
        sideRing[ringWritePos & ringMask] = side;
        const uint64_t wetPos = (ringWritePos - (uint64_t) pitchLatency) & ringMask;
        const uint64_t dryPos = (ringWritePos - (uint64_t) (pitchLatency + dryExtraDelay)) & ringMask;
        const float dryMid = midRing[dryPos];
        const float drySide = sideRing[dryPos];
        ++ringWritePos;

        // Mid and side latency-aligned for now; left and right once the mid is corrected.
        wetLeft[(size_t) k] = midRing[wetPos];
        wetRight[(size_t) k] = sideRing[wetPos];
        correctedMid[(size_t) k] = mid;
        dryLeft[(size_t) k] = dryMid + drySide;
        dryRight[(size_t) k] = dryMid - drySide;
    }
    inGainState = gIn;

    // The corrector delays by pitchLatency itself, so it lines up with the aligned side.
    if (tuneCrossfade.isRunning())
    {
        correctMid (latencySwitch.heard().mode, correctedMid.data(), n);
        for (int k = 0; k < n; ++k)
            wetLeft[(size_t) k] = tuneCrossfade.mix (wetLeft[(size_t) k], correctedMid[(size_t) k]);
    }
    for (int k = 0; k < n; ++k)
    {
        const float wetMid = wetLeft[(size_t) k], wetSide = wetRight[(size_t) k];
        wetLeft[(size_t) k] = wetMid + wetSide;
        wetRight[(size_t) k] = wetMid - wetSide;
    }
}

void VocalEngine::correctMid (LatencyMode mode, float* samples, int n) noexcept
{
    switch (mode)
    {
        case LatencyMode::live: liveCorrector.process (samples, n); break;
        case LatencyMode::liveHigh: liveHighCorrector.process (samples, n); break;
        case LatencyMode::studio:
        default: pitchCorrector.process (samples, n); break;
    }
}

VocalEngine::PathSample VocalEngine::readPath (const LatencySwitch::Path& path, uint64_t position, float tuneShare) const noexcept
{
    // The mode's aligned input, side and dry copy, and its corrector's output as the
    // tuning blends it, all `offset` samples later than the mode's own delay. Position is
    // the newest sample's.
    const uint64_t wetPos = (position - (uint64_t) (pitchLatencies[(size_t) path.mode] + path.offset)) & ringMask;
    const uint64_t dryPos = (wetPos - (uint64_t) dryExtraDelay) & ringMask;
    PathSample p { midRing[wetPos], sideRing[wetPos], midRing[dryPos], sideRing[dryPos] };
    if (tuneCrossfade.isRunning())
    {
        const float corrected = correctedRings[(size_t) path.mode][(position - (uint64_t) path.offset) & correctedMask];
        p.wetMid = AlignedCrossfade::blend (p.wetMid, corrected, tuneShare);
    }
    return p;
}

void VocalEngine::splitAndCorrectPaths (const float* left, const float* right, int n, float gIn)
{
    // A latency switch, or a path that still carries a switch's phase offset: the heard
    // path and, while a switch runs, the incoming one, each at its own delay with its own
    // corrector, whose outputs go through rings so a path can read them later than they
    // are made.
    const float gainStep = (gIn - inGainState) / (float) std::max (n, 1);
    float g = inGainState;
    const uint64_t first = ringWritePos;
    for (int k = 0; k < n; ++k)
    {
        g += gainStep;
        const float l = g * left[k];
        const float r = g * right[k];
        const float mid = (l + r) * 0.5f;
        midRing[ringWritePos & ringMask] = mid;
        sideRing[ringWritePos & ringMask] = (l - r) * 0.5f;
        ++ringWritePos;
        correctedMid[(size_t) k] = mid;
        incomingMid[(size_t) k] = mid;
    }
    inGainState = gIn;

    const bool correcting = tuneCrossfade.isRunning();
    if (correcting)
    {
        const auto from = latencySwitch.heard().mode, to = latencySwitch.incoming().mode;
        correctMid (from, correctedMid.data(), n);
        for (int k = 0; k < n; ++k)
            correctedRings[(size_t) from][(first + (uint64_t) k) & correctedMask] = correctedMid[(size_t) k];
        if (latencySwitch.isSwitching() && to != from)
        {
            correctMid (to, incomingMid.data(), n);
            for (int k = 0; k < n; ++k)
                correctedRings[(size_t) to][(first + (uint64_t) k) & correctedMask] = incomingMid[(size_t) k];
        }
    }

    for (int k = 0; k < n; ++k)
    {
        const uint64_t position = first + (uint64_t) k;
        const float tune = correcting ? tuneCrossfade.nextShare() : 0.0f;
        const bool fading = latencySwitch.isFading();
        const PathSample a = readPath (latencySwitch.heard(), position, tune);
        const PathSample b = fading ? readPath (latencySwitch.incoming(), position, tune) : a;
        const float w = latencySwitch.nextShare();

        const float wetMid = a.wetMid + w * (b.wetMid - a.wetMid);
        const float wetSide = a.wetSide + w * (b.wetSide - a.wetSide);
        const float dryMid = a.dryMid + w * (b.dryMid - a.dryMid);
        const float drySide = a.drySide + w * (b.drySide - a.drySide);
        wetLeft[(size_t) k] = wetMid + wetSide;
        wetRight[(size_t) k] = wetMid - wetSide;
        dryLeft[(size_t) k] = dryMid + drySide;
        dryRight[(size_t) k] = dryMid - drySide;
    }
    if (latencySwitch.isSteady())
    {
        pitchLatency = pitchLatencies[(size_t) latencySwitch.heard().mode];
        tuneCrossfade.setWarmUp (pitchLatency);
    }
}

void VocalEngine::readPathHistory (const LatencySwitch::Path& path, int count, double* out) const noexcept
{
    // The path's wet mid over the newest `count` samples, oldest first, as heard with
    // tuning wholly on or off (a switch starts only then).
    const uint64_t newest = ringWritePos - 1;
    const bool correcting = tuneCrossfade.isRunning();
    for (int j = 0; j < count; ++j)
    {
        const uint64_t position = newest - (uint64_t) (count - 1 - j);
        out[j] = correcting ? correctedRings[(size_t) path.mode][(position - (uint64_t) path.offset) & correctedMask]
                            : midRing[(position - (uint64_t) (pitchLatencies[(size_t) path.mode] + path.offset)) & ringMask];
    }
}

int VocalEngine::phaseMatchingOffset (const LatencySwitch::Path& heard, LatencyMode to) noexcept
{
    // The delay, up to a longest period, by which the incoming path's last period of
    // output best matches the heard one's: the two then meet in phase in the crossfade.
    const int m = phaseWindow;
    readPathHistory (heard, m, phaseReference.data());
    readPathHistory ({ to, 0 }, m + maxPhaseOffset, phaseCandidates.data());
    // phaseCandidates[k ... k + m - 1] is the incoming path delayed by maxPhaseOffset - k.
    normalisedCorrelations (phaseReference.data(), phaseCandidates.data(), m, 0, maxPhaseOffset + 1, phaseRho.data());
    return maxPhaseOffset - indexOfLargest (phaseRho.data(), maxPhaseOffset + 1);
}

bool VocalEngine::mayDropOffset (const LatencySwitch::Path& heard) noexcept
{
    // The offset can go where the path with it and the path without it meet in phase (the
    // voice's pitch has moved since the switch), or where no voice sounds: two copies of
    // breath or silence a few milliseconds apart crossfade without a trace. Until then it
    // stays: the output is late by up to a period more than the host is told, which no
    // one hears, where a crossfade out of phase would leave a hole in a held note.
    if (tuneCrossfade.isRunning() && ! isPitchValid())
        return true;
    const int m = phaseWindow;
    readPathHistory (heard, m, phaseReference.data());
    readPathHistory ({ heard.mode, 0 }, m, phaseCandidates.data());
    double rho = 0.0;
    normalisedCorrelations (phaseReference.data(), phaseCandidates.data(), m, 0, 1, &rho);
    double energy = 0.0;
    for (int j = 0; j < m; ++j)
        energy += phaseCandidates[(size_t) j] * phaseCandidates[(size_t) j];
    return rho >= offsetDropCorrelation || energy < quietRms * quietRms * m;
}

void VocalEngine::mixToOutput (float* left, float* right, int n, float mix, float gOut)
{
    const float gainStep = (gOut - outGainState) / (float) std::max (n, 1);
    float g = outGainState;

    for (int k = 0; k < n; ++k)
    {
        g += gainStep;
        const auto i = (size_t) k;
        // The dry pair carries the input gain but neither pitch correction nor effects. Output
        // gain is applied here, ahead of the limiter, so raising it drives the limiter harder.
        left[k] = ((1.0f - mix) * dryLeft[i] + mix * wetLeft[i]) * g;
        right[k] = ((1.0f - mix) * dryRight[i] + mix * wetRight[i]) * g;
    }
    outGainState = gOut;
}
