#pragma once

#include <cstdint>
#include <vector>

// The live modes' pitch shifter: a delay line read at the pitch ratio. Reading faster
// than the input (shifting up) the delay shrinks, reading slower it grows; once it has
// moved half an input period from its centre, the read jumps one period the other way
// under a short crossfade, the jump refined by correlation so both reads are in phase.
// The output is the input about getCentreDelay() samples late (exactly, at ratio 1 after
// recentre()); since it resamples, the formants move with the ratio, as a tape speed does.
class LiveShifter
{
public:
    // The longest input period it splices, in samples, sets the centre delay: half of it
    // on either side, plus the interpolation's reach and a little room for the drift
    // during a crossfade.
    void prepare (double sampleRate, double longestPeriodSamples);
    void reset();

    int getCentreDelay() const noexcept { return centreDelay; }
    static int centreDelayFor (double longestPeriodSamples) noexcept;
    double getDelay() const noexcept { return delay; }
    bool isSplicing() const noexcept { return fadeRemaining > 0; }
    int64_t getSpliceCount() const noexcept { return splices; }

    // Stores the newest input sample; once per sample, before shift() and dry().
    void push (float x) noexcept;
    // The output sample for a pitch ratio (output over input frequency) and the input's
    // period in samples (the splice length before refinement).
    float shift (double ratio, double periodSamples) noexcept;
    // The input centreDelay samples back.
    float dry() const noexcept;
    // Puts the read back at the centre delay: only where the output is not heard, or
    // equals dry() anyway.
    void recentre() noexcept;

private:
    float readAt (double delaySamples) const noexcept;
    void startSplice (bool backwards, double periodSamples) noexcept;
    double refinedJump (bool backwards, double periodSamples) noexcept;
    double crossfadeLength (double periodSamples) const noexcept;

    double sampleRate = 48000.0;
    double longestPeriod = 600.0;
    int centreDelay = 0;
    double maxDelay = 0.0;
    std::vector<float> ring;
    uint64_t mask = 0;
    int64_t count = 0; // samples pushed

    double delay = 0.0;     // the heard read, samples behind the newest input
    double fadeDelay = 0.0; // the read being faded in during a splice
    int fadeLength = 0, fadeRemaining = 0;
    int64_t splices = 0;

    std::vector<double> reference, lagged, rho;
};
