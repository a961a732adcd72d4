/*
 * Turns a measured frequency into the pitch ratio that moves it towards a note of the chosen
 * scale. prepare empties the note set, so buildNoteSet has to fill it before notes are looked up.
 * For each grain, target limits the frequency, picks a note with some hysteresis, and lets the
 * correction in cents glide towards it. advance then records the hop, which sets the next glide
 * step and the time the humanize ramp has run. The held note, the glide and that time live in
 * segment, which target renews at a segment start.
 */
#include "PitchTargeting.h"

#include "InsertionSort.h"
#include "Scales.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Smoothed-correction value that marks "no glide started yet in this segment".
    constexpr double noCorrectionYet = 1e9;

    // x mod 1200 in [0, 1200); values that round up to a full octave count as 0.
    double wrapOctave (double x) noexcept
    {
        double p = std::fmod (x, 1200.0);
        if (p < 0.0)
            p += 1200.0;
        // Adding 1200 to a tiny negative remainder can round to exactly 1200, which would lie
        // outside the range.
        if (p >= 1199.999999999)
            p = 0.0;
        return p;
    }
}

void PitchTargeting::prepare (const TargetingConfig& newConfig)
{
    config = newConfig;
    lowestRatio = std::exp2 (-config.maxShiftOctaves);
    highestRatio = std::exp2 (config.maxShiftOctaves);
    noteSet.clear();
    // addPitchClass stops at 12 entries, so refilling the set stays within this capacity and does
    // not allocate.
    noteSet.reserve (12);
}

void PitchTargeting::reset() noexcept
{
    segment = Segment {};
}

void PitchTargeting::addPitchClass (double p, const float (&noteCents)[12]) noexcept
{
    // The detune belongs to the nearest semitone, so 1150 takes C's and 350 takes E's.
    int j = (int) std::floor (p / 100.0 + 0.5) % 12;
    if (j < 0)
        j += 12;
    const double detune = std::isfinite (noteCents[j]) ? (double) noteCents[j] : 0.0;
    if (noteSet.size() < 12)
        noteSet.push_back (wrapOctave (p + detune));
}

void PitchTargeting::buildNoteSet (int key, int scale, const bool (&noteOn)[12], const float (&noteCents)[12]) noexcept
{
    noteSet.clear();
    // The unsigned cast turns a negative scale into a huge value, so one test catches both ends.
    if ((unsigned) scale >= (unsigned) numScales)
        scale = 0;

    if (scale == customScaleIndex)
    {
        for (int i = 0; i < 12; ++i)
            if (noteOn[i])
                addPitchClass (i * 100.0, noteCents);
    }
    else
    {
        int k = key % 12;
        if (k < 0)
            k += 12;
        const auto& row = scaleTable[(size_t) scale];
        for (int i = 0; i < row.numNotes; ++i)
            addPitchClass (wrapOctave (k * 100.0 + row.intervals[(size_t) i]), noteCents);
    }

    // A custom scale with every note off falls back to all twelve semitones, so the search has
    // something to find.
    if (noteSet.empty())
        for (int i = 0; i < 12; ++i)
            addPitchClass (i * 100.0, noteCents);

    // The pass below compares each entry only with the last one kept, so it needs ascending order.
    insertionSort (noteSet.begin(), noteSet.end());

    // Detuned neighbours may land on the same pitch class; keep one of them.
    size_t kept = 0;
    for (size_t i = 0; i < noteSet.size(); ++i)
        if (kept == 0 || std::fabs (noteSet[i] - noteSet[kept - 1]) > 1e-6)
            noteSet[kept++] = noteSet[i];
    noteSet.resize (kept);
}

double PitchTargeting::nearestNote (double t) const noexcept
{
    return nearestNoteIn (noteSet, t);
}

double PitchTargeting::nearestNoteIn (const std::vector<double>& pitchClasses, double t) noexcept
{
    const double octave = std::floor (t / 1200.0) * 1200.0;
    const double r = t - octave;
    double best = 0.0;
    double bestDistance = 1e18;
    for (double n : pitchClasses)
    {
        // The nearest note may lie across the octave boundary. With classes 0 and 700, t = 7190
        // gives octave 6000 and r = 1190; candidate 1200 wins at distance 10, and the result is
        // 7200.
        for (double candidate : { n - 1200.0, n, n + 1200.0 })
        {
            const double distance = std::fabs (r - candidate);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = candidate;
            }
        }
    }
    return octave + best;
}

double PitchTargeting::limitedHz (double f, const PitchParams& params, double sr) const noexcept
{
    f = std::min (std::max (f, config.rangeLowMargin * (double) params.rangeLowHz),
                  config.rangeHighMargin * (double) params.rangeHighHz);
    // Only nonsensical ranges reach these limits; they keep the period finite.
    return std::min (std::max (f, 40.0), 0.5 * sr);
}

double PitchTargeting::centsOf (double f, const PitchParams& params) noexcept
{
    const double reference = params.referenceHz > 0.0f && std::isfinite (params.referenceHz) ? (double) params.referenceHz : 440.0;
    return 1200.0 * std::log2 (f / reference) + 6900.0;
}

double PitchTargeting::noteFor (double f, const PitchParams& params, double sr) const noexcept
{
    return nearestNote (centsOf (limitedHz (f, params, sr), params));
}

// With 6900 held, 7000 next and a stickiness of 10, a voice at 6954 stays (54 <= 46 + 10), while
// at 6956 it moves on (56 > 44 + 10).
double PitchTargeting::stickyNote (double cents, const PitchParams& params) const noexcept
{
    // The held note keeps its place until the voice is closer to another note by more
    // than the stickiness.
    const double u = nearestNote (cents);
    const double stickiness = params.stickinessCents;
    if (segment.hasPreviousTarget && segment.previousTarget != u && stickiness > 0.0
        && std::fabs (cents - segment.previousTarget) <= std::fabs (cents - u) + stickiness)
        return segment.previousTarget;
    return u;
}

// Applies the same choice as target does within a segment, but leaves the segment unchanged.
double PitchTargeting::heldNoteFor (double f, const PitchParams& params, double sr) const noexcept
{
    return stickyNote (centsOf (limitedHz (f, params, sr), params), params);
}

GrainTarget PitchTargeting::target (double f, bool startsSegment, const PitchParams& params, double sr,
                                    double noteHz, bool keepHeldNote) noexcept
{
    f = limitedHz (f, params, sr);
    const double l = sr / f;
    const double t = centsOf (f, params);
    const double noteFrom = noteHz > 0.0 ? centsOf (limitedHz (noteHz, params, sr), params) : t;

    if (startsSegment)
    {
        // This also drops the held note, so a segment's first note is the plain nearest one, even
        // with keepHeldNote.
        segment = Segment {};
        segment.previousHop = l;
        segment.smoothedCorrection = noCorrectionYet;
    }

    const double u = keepHeldNote && segment.hasPreviousTarget ? segment.previousTarget : stickyNote (noteFrom, params);
    segment.previousTarget = u;
    segment.hasPreviousTarget = true;

    // The note may be chosen from noteHz, but the distance is measured from the grain's own pitch
    // t. For t = 6870, u = 6900 and a transposition of 2, it is 230 cents.
    const double desired = (double) params.transposeSemitones * 100.0 + u + (double) params.fineCents - t;

    const double tau = (double) params.retuneMs * 0.001
                     * (1.0 + config.humanizeSlowdown * (double) params.humanize * std::min (1.0, segment.voicedTime / config.humanizeRampSeconds));

    if (segment.smoothedCorrection == noCorrectionYet)
    {
        // Slow retune: the phrase starts unshifted and glides in. Fast retune: the very
        // first grain already lands on the note.
        segment.smoothedCorrection = tau >= config.snapRetuneMs * 0.001 ? 0.0 : desired;
    }
    else
    {
        // One-pole step over the time since the previous grain: a hop of 10 ms with tau = 15 ms
        // covers about 49 % of the remaining distance.
        const double alpha = tau > config.immediateRetuneSeconds ? 1.0 - std::exp (-(segment.previousHop / sr) / tau) : 1.0;
        segment.smoothedCorrection += (desired - segment.smoothedCorrection) * alpha;
    }

    // The amount scales the smoothed value, so changing it takes effect at once instead of
    // gliding.
    const double e = (double) params.amount * segment.smoothedCorrection;
    double ratio = std::exp2 (e / 1200.0);
    // std::clamp would pass a NaN through, so it is tested first and gives no shift.
    ratio = std::isnan (ratio) ? 1.0 : std::clamp (ratio, lowestRatio, highestRatio);

    return { l, ratio, t, e };
}

void PitchTargeting::advance (double hopSamples, double sr) noexcept
{
    segment.voicedTime += hopSamples / sr;
    segment.previousHop = hopSamples;
}
