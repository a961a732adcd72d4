#pragma once

#include "PitchConfig.h"
#include "PitchParams.h"

#include <vector>

// What one synthesis step of the corrector should do with a detected pitch.
struct GrainTarget
{
    double periodSamples = 0.0;   // analysis period l of the (range-limited) detected pitch
    double ratio = 1.0;           // pitch ratio of the grain, within one octave either way
    double detectedCents = 0.0;   // midiCents of the detected pitch
    double correctionCents = 0.0; // applied correction (before the ratio clamp)
};

// Note targeting: the set of allowed pitch classes from key, scale and note map, and the
// per-grain choice of the target note with stickiness, transpose, fine tune, the retune
// glide with humanize and the correction amount. State lives for one voiced segment.
class PitchTargeting
{
public:
    // Reserves room for 12 pitch classes so rebuilds on the audio thread never allocate.
    void prepare (const TargetingConfig& newConfig = {});

    // Segment state back to its reset values: no held note, no correction, no time.
    void reset() noexcept;

    void buildNoteSet (int key, int scale, const bool (&noteOn)[12], const float (&noteCents)[12]) noexcept;
    void forgetHeldNote() noexcept { segment.hasPreviousTarget = false; }

    // One synthesis step for the voiced frequency f; startsSegment for the first step
    // after a reset or an unvoiced step. The note is chosen for noteHz where it is
    // given (> 0), for f otherwise, or is the held one with keepHeldNote; the correction
    // is always taken from f.
    GrainTarget target (double frequencyHz, bool startsSegment, const PitchParams& params, double sampleRate,
                        double noteHz = 0.0, bool keepHeldNote = false) noexcept;

    // After a grain is laid: the retune glide and humanize run in real time on its hop.
    void advance (double hopSamples, double sampleRate) noexcept;

    // Nearest allowed pitch (midiCents) to t, searched over the neighbouring octaves too.
    double nearestNote (double cents) const noexcept;
    // The allowed note that target() would choose for f without a held note.
    double noteFor (double frequencyHz, const PitchParams& params, double sampleRate) const noexcept;
    // The note target() would choose for f now: the held one while f stays within its
    // stickiness.
    double heldNoteFor (double frequencyHz, const PitchParams& params, double sampleRate) const noexcept;
    // The same search over any set of pitch classes (cents above C, 0 ... 1200).
    static double nearestNoteIn (const std::vector<double>& pitchClasses, double cents) noexcept;

    const std::vector<double>& getNoteSet() const noexcept { return noteSet; }
    bool holdsNote() const noexcept { return segment.hasPreviousTarget; }
    double getHeldNote() const noexcept { return segment.previousTarget; }
    double getSmoothedCorrection() const noexcept { return segment.smoothedCorrection; }
    double getVoicedTime() const noexcept { return segment.voicedTime; }

private:
    // f within the pitch range (and a finite period), and its midiCents.
    double limitedHz (double frequencyHz, const PitchParams& params, double sampleRate) const noexcept;
    static double centsOf (double frequencyHz, const PitchParams& params) noexcept;
    double stickyNote (double cents, const PitchParams& params) const noexcept;
    void addPitchClass (double p, const float (&noteCents)[12]) noexcept;

    TargetingConfig config;
    double lowestRatio = 0.5, highestRatio = 2.0; // maxShiftOctaves either way
    std::vector<double> noteSet;
    // The state of one voiced segment.
    struct Segment
    {
        bool hasPreviousTarget = false;
        double previousTarget = 0.0;     // the held note, midiCents
        double smoothedCorrection = 0.0; // cents; no glide started yet while noCorrectionYet
        double voicedTime = 0.0;         // seconds since the segment began
        double previousHop = 0.0;        // the last synthesis hop, input samples
    };
    Segment segment;
};
