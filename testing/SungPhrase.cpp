#include "SungPhrase.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace pitchvoices;

namespace
{
    // Five formants of a light adult voice: the women's averages for F1 ... F3, F4 and
    // F5 fixed, one bandwidth per formant.
    struct FiveFormants
    {
        std::array<double, 5> frequency;
        std::array<double, 5> bandwidth;
    };

    FiveFormants formantsOf (Vowel v)
    {
        const auto f = vowelFormantsHz (v, Speaker::woman);
        return { { f[0], f[1], f[2], 3900.0, 4950.0 }, { 80.0, 100.0, 140.0, 200.0, 260.0 } };
    }

    double smoothStep (double x)
    {
        x = std::clamp (x, 0.0, 1.0);
        return x * x * (3.0 - 2.0 * x);
    }

    struct Random
    {
        uint32_t state;

        double uniform() // -1 ... 1
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (double) state / 2147483648.0 - 1.0;
        }
    };

    // Correction for a step of the given height at phase 0 of a ramp advancing by dt
    // per sample (polyBLEP): removes most of the aliasing of the glottal closure.
    double polyBlep (double t, double dt)
    {
        if (t < dt)
        {
            const double x = t / dt;
            return x + x - x * x - 1.0;
        }
        if (t > 1.0 - dt)
        {
            const double x = (t - 1.0) / dt;
            return x * x + x + x + 1.0;
        }
        return 0.0;
    }

    struct NoteState
    {
        int index = -1;        // note sounding, -1 in a rest
        double intoNote = 0.0; // seconds since its start
    };

    NoteState noteAt (const Phrase& phrase, double t)
    {
        for (size_t i = 0; i < phrase.notes.size(); ++i)
        {
            const auto& n = phrase.notes[i];
            if (t >= n.startSeconds && t < n.startSeconds + n.lengthSeconds)
                return { (int) i, t - n.startSeconds };
        }
        return {};
    }

    double notePitch (const PhraseNote& n)
    {
        return n.midiNote * 100.0 + n.offCents;
    }
}

double pitchvoices::sungPitchAt (const Phrase& phrase, double t)
{
    const auto state = noteAt (phrase, t);
    if (state.index < 0)
        return 0.0;

    const auto& notes = phrase.notes;
    const auto& n = notes[(size_t) state.index];
    double pitch = notePitch (n);

    // Legato: the glide to a note starts 30 ms before it and lasts 100 ms.
    constexpr double glideLead = 0.03, glideLength = 0.10;
    if (! n.phraseStart && state.intoNote < glideLength - glideLead)
    {
        const double previous = notePitch (notes[(size_t) state.index - 1]);
        pitch = previous + (pitch - previous) * smoothStep ((state.intoNote + glideLead) / glideLength);
    }
    const double left = n.lengthSeconds - state.intoNote;
    if (! n.phraseEnd && left < glideLead)
    {
        const double next = notePitch (notes[(size_t) state.index + 1]);
        pitch += (next - pitch) * smoothStep ((glideLead - left) / glideLength);
    }

    // A scoop up into the first note of a line and a small fall off the last.
    if (n.phraseStart)
        pitch -= 90.0 * (1.0 - smoothStep (state.intoNote / 0.14));
    if (n.phraseEnd)
        pitch -= 60.0 * smoothStep ((0.12 - left) / 0.12);

    return pitch;
}

std::vector<float> pitchvoices::singPhrase (const Phrase& phrase, double sampleRate, uint32_t seed)
{
    const auto total = (size_t) std::ceil (phrase.lengthSeconds * sampleRate);
    std::vector<double> out (total, 0.0);
    Random random { seed == 0 ? 1u : seed };

    std::array<FormantResonator, 5> formants;
    std::array<FormantResonator, 2> breathFilter;
    breathFilter[0].set (1800.0, 1400.0, sampleRate);
    breathFilter[1].set (4200.0, 2500.0, sampleRate);

    double phase = 0.0, vibratoPhase = 0.0;
    double drift = 0.0, driftTarget = 0.0;
    double jitter = 1.0, shimmer = 1.0;
    double aspirationState = 0.0;
    const double driftCoefficient = 1.0 - std::exp (-2.0 * pi * 2.0 / sampleRate);

    for (size_t i = 0; i < total; ++i)
    {
        const double t = (double) i / sampleRate;
        const auto state = noteAt (phrase, t);

        // Breath: a soft inhale in the 0.3 s before each line.
        double breath = 0.0;
        for (const auto& n : phrase.notes)
        {
            const double before = n.startSeconds - t;
            if (n.phraseStart && before > 0.0 && before < 0.3)
                breath = 0.05 * std::sin (pi * before / 0.3);
        }
        double breathSample = 0.0;
        if (breath > 0.0)
        {
            const double noise = random.uniform();
            breathSample += breath * (breathFilter[0].process (noise) * 0.6 + breathFilter[1].process (noise) * 0.4);
        }

        if (state.index < 0)
        {
            for (auto& f : formants)
                f.clear();
            phase = 0.0;
            out[i] = breathSample;
            continue;
        }

        const auto& notes = phrase.notes;
        const auto& n = notes[(size_t) state.index];
        const double left = n.lengthSeconds - state.intoNote;

        // Slow wander of a few cents (low-passed random targets), and vibrato that
        // blooms on long notes after the first 0.3 s.
        if (i % 2205 == 0)
            driftTarget = 6.0 * random.uniform();
        drift += (driftTarget - drift) * driftCoefficient;
        double vibratoDepth = 0.0;
        if (n.lengthSeconds >= 0.9)
            vibratoDepth = 22.0 * smoothStep ((state.intoNote - 0.3) / 0.5) * (1.0 - smoothStep ((0.1 - left) / 0.1));
        vibratoPhase += 2.0 * pi * 5.3 / sampleRate;
        const double cents = sungPitchAt (phrase, t) + drift + vibratoDepth * std::sin (vibratoPhase);
        const double f0 = hzFromCents (cents) * jitter;

        // Loudness: fade in and out at the ends of a line, a slight swell inside
        // each note and a dip where notes change.
        double amplitude = 0.85 + 0.15 * std::sin (pi * state.intoNote / n.lengthSeconds);
        if (n.phraseStart)
            amplitude *= smoothStep (state.intoNote / 0.07);
        if (n.phraseEnd)
            amplitude *= 1.0 - smoothStep ((0.18 - left) / 0.18);
        if (! n.phraseStart)
            amplitude *= 1.0 - 0.3 * (1.0 - smoothStep (state.intoNote / 0.04));

        // Vowel: glide from the previous note's formants over the first 80 ms.
        auto target = formantsOf (n.vowel);
        if (! n.phraseStart)
        {
            const auto from = formantsOf (notes[(size_t) state.index - 1].vowel);
            const double u = smoothStep (state.intoNote / 0.08);
            for (size_t k = 0; k < 5; ++k)
                target.frequency[k] = from.frequency[k] + (target.frequency[k] - from.frequency[k]) * u;
        }
        for (size_t k = 0; k < 5; ++k)
            formants[k].set (target.frequency[k], target.bandwidth[k], sampleRate);

        // Glottal source with the closure step band-limited.
        const double dt = f0 / sampleRate;
        double source = glottalFlowSlope (phase);
        const double closure = glottalOpeningShare + glottalClosingShare;
        double sinceClosure = phase - closure;
        if (sinceClosure < 0.0)
            sinceClosure += 1.0;
        source += 0.5 * (pi / (2.0 * glottalClosingShare)) * polyBlep (sinceClosure, dt);

        // Aspiration: noise that passes mostly while the glottis is open, stronger
        // at the start and end of a line.
        const bool open = phase < closure;
        double breathiness = 0.05;
        if (n.phraseStart)
            breathiness += 0.25 * (1.0 - smoothStep (state.intoNote / 0.15));
        if (n.phraseEnd)
            breathiness += 0.2 * smoothStep ((0.2 - left) / 0.2);
        aspirationState += (random.uniform() - aspirationState) * 0.7;
        const double aspiration = aspirationState * breathiness * (open ? 1.0 : 0.3) * 6.0;

        double y = (source * 0.05 * shimmer + aspiration * 0.05) * amplitude;
        for (auto& f : formants)
            y = f.process (y);
        out[i] = breathSample + y;

        phase += dt;
        if (phase >= 1.0)
        {
            phase -= 1.0;
            // A new cycle: fresh jitter (0.3 %) and shimmer (4 %).
            jitter = 1.0 + 0.003 * random.uniform();
            shimmer = 1.0 + 0.04 * random.uniform();
        }
    }

    // Remove DC and rumble (one-pole high-pass at 50 Hz), then normalise.
    const double hp = std::exp (-2.0 * pi * 50.0 / sampleRate);
    double x1 = 0.0, y1 = 0.0, peak = 0.0;
    for (auto& s : out)
    {
        const double y = hp * (y1 + s - x1);
        x1 = s;
        y1 = y;
        s = y;
        peak = std::max (peak, std::abs (y));
    }

    std::vector<float> samples (total);
    const double gain = peak > 0.0 ? std::pow (10.0, -3.0 / 20.0) / peak : 0.0;
    for (size_t i = 0; i < total; ++i)
        samples[i] = (float) (out[i] * gain);
    return samples;
}
