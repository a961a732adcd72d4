#pragma once

// Voice-like test signals for the pitch corrector, and a pitch estimator of their own
// that shares no code with the corrector (so the corrector is never judged by itself).
//
// The voice is a source-filter model: a Rosenberg glottal flow pulse, differentiated
// for the lip radiation (+6 dB/octave), with a little pulse-gated aspiration noise,
// through a cascade of four formant resonators. Its pitch follows a list of sung notes
// with raised-cosine glides between them, a delayed vibrato and a slow random wander.

#include "Filters.h"
#include "VoiceModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace pitchvoices
{
    struct FormantSet
    {
        std::array<double, 4> hz;
        std::array<double, 4> bandwidthHz;
    };

    // The four formants of the test voice: the speaker's averages for F1 ... F3, an F4
    // near 3.4 kHz (a man's) or 15 % higher (a woman's shorter vocal tract), and typical
    // bandwidths.
    inline FormantSet formantsOf (Vowel v, Speaker speaker = Speaker::man)
    {
        const auto f = vowelFormantsHz (v, speaker);
        const double f4 = speaker == Speaker::man ? 1.0 : 1.15;
        switch (v)
        {
            case Vowel::e: return { { f[0], f[1], f[2], 3500 * f4 }, { 70, 100, 160, 250 } };
            case Vowel::i: return { { f[0], f[1], f[2], 3500 * f4 }, { 60, 100, 170, 250 } };
            case Vowel::o: return { { f[0], f[1], f[2], 3300 * f4 }, { 80, 90, 160, 250 } };
            case Vowel::u: return { { f[0], f[1], f[2], 3300 * f4 }, { 60, 90, 150, 250 } };
            case Vowel::a:
            default: return { { f[0], f[1], f[2], 3400 * f4 }, { 90, 110, 170, 250 } };
        }
    }

    // The formant resonator's coefficients as a Biquad section (b1 = b2 = 0).
    inline Biquad formantResonator (double f, double bw, double sampleRate)
    {
        FormantResonator resonator;
        resonator.set (f, bw, sampleRate);
        Biquad section;
        section.b0 = resonator.a;
        section.a1 = -resonator.b;
        section.a2 = -resonator.c;
        return section;
    }

    struct SungNote
    {
        double cents = 6900.0;         // pitch centre in midiCents (detuning included)
        double seconds = 0.5;          // duration, the glide into the note included
        double glideSeconds = 0.0;     // raised-cosine glide from the previous pitch
        double restAfterSeconds = 0.0; // silence after the note
    };

    struct VoiceStyle
    {
        Vowel vowel = Vowel::a;
        Speaker speaker = Speaker::man; // whose formants
        double vibratoDepthCents = 0.0; // peak deviation
        double vibratoRateHz = 5.5;
        double vibratoDelaySeconds = 0.25; // vibrato fades in over 0.2 s after this
        double wanderCents = 0.0;          // peak of a slow random drift
        double breathNoise = 0.0;          // aspiration level relative to the pulse
        double attackSeconds = 0.03;       // linear rise of a note after a rest
        float peak = 0.3f;                 // output peak level
        uint32_t seed = 1;
    };

    struct VoiceRender
    {
        std::vector<float> samples;
        std::vector<float> f0Hz;      // instantaneous fundamental, 0 where the voice rests
        std::vector<uint8_t> gliding; // 1 inside a glide between notes
    };

    inline VoiceRender renderPhrase (const std::vector<SungNote>& notes, const VoiceStyle& style, double sampleRate)
    {
        double total = 0.0;
        for (const auto& n : notes)
            total += n.seconds + n.restAfterSeconds;
        const auto length = (size_t) std::ceil (total * sampleRate);

        VoiceRender out;
        out.samples.assign (length, 0.0f);
        out.f0Hz.assign (length, 0.0f);
        out.gliding.assign (length, 0);

        std::mt19937 rng (style.seed);
        std::uniform_real_distribution<double> uniform (0.0, 1.0);
        std::normal_distribution<double> gauss (0.0, 1.0);
        const double wanderRate1 = 0.4 + 0.5 * uniform (rng), wanderRate2 = 1.1 + 0.8 * uniform (rng);
        const double wanderPhase1 = 2.0 * pi * uniform (rng), wanderPhase2 = 2.0 * pi * uniform (rng);

        const FormantSet formants = formantsOf (style.vowel, style.speaker);
        std::array<FormantResonator, 4> resonators;
        for (size_t k = 0; k < 4; ++k)
            resonators[k].set (formants.hz[k], formants.bandwidthHz[k], sampleRate);

        const double attack = std::max (1e-4, style.attackSeconds);
        constexpr double release = 0.04;
        double phase = 0.0, previousFlow = 0.0;
        double previousCents = notes.empty() ? 6900.0 : notes.front().cents;
        size_t position = 0;
        for (const auto& note : notes)
        {
            const auto noteLength = (size_t) std::llround (note.seconds * sampleRate);
            const auto restLength = (size_t) std::llround (note.restAfterSeconds * sampleRate);
            const bool startsAfterRest = position == 0 || out.f0Hz[position - 1] == 0.0f;
            for (size_t k = 0; k < noteLength && position < length; ++k, ++position)
            {
                const double tNote = (double) k / sampleRate;
                const double tAll = (double) position / sampleRate;
                double cents = note.cents;
                if (note.glideSeconds > 0.0 && tNote < note.glideSeconds)
                {
                    cents = previousCents + (note.cents - previousCents) * (0.5 - 0.5 * std::cos (pi * tNote / note.glideSeconds));
                    out.gliding[position] = 1;
                }
                const double vibratoFade = std::clamp ((tNote - style.vibratoDelaySeconds) / 0.2, 0.0, 1.0);
                cents += style.vibratoDepthCents * vibratoFade * std::sin (2.0 * pi * style.vibratoRateHz * tAll);
                cents += style.wanderCents * 0.5 * (std::sin (2.0 * pi * wanderRate1 * tAll + wanderPhase1) + std::sin (2.0 * pi * wanderRate2 * tAll + wanderPhase2));
                const double f0 = hzFromCents (cents);

                double envelope = 1.0;
                if (startsAfterRest)
                    envelope = std::min (envelope, tNote / attack);
                if (restLength > 0)
                    envelope = std::min (envelope, (note.seconds - tNote) / release);
                envelope = std::clamp (envelope, 0.0, 1.0);

                phase += f0 / sampleRate;
                phase -= std::floor (phase);
                const double flow = glottalFlow (phase);
                double source = flow - previousFlow;
                previousFlow = flow;
                // Noise scaled to the steepest slope of the opening flow.
                source += style.breathNoise * flow * gauss (rng) * pi * f0 / (0.8 * sampleRate);

                double y = source * envelope;
                for (auto& r : resonators)
                    y = r.process (y);
                out.samples[position] = (float) y;
                out.f0Hz[position] = envelope > 0.0 ? (float) f0 : 0.0f;
            }
            for (size_t k = 0; k < restLength && position < length; ++k, ++position)
            {
                double y = 0.0;
                for (auto& r : resonators)
                    y = r.process (y);
                out.samples[position] = (float) y;
            }
            previousCents = note.cents;
        }

        float peak = 0.0f;
        for (float v : out.samples)
            peak = std::max (peak, std::fabs (v));
        if (peak > 0.0f)
            for (auto& v : out.samples)
                v *= style.peak / peak;
        return out;
    }

    enum class ToneShape
    {
        sine,
        sawtooth,    // band-limited: every harmonic below 0.45 sr at 1/k
        glottalPulse // the voice model on one steady pitch, vowel /a/
    };

    inline std::vector<float> harmonicTone (ToneShape shape, double f0, double sampleRate, int numSamples, float peak = 0.3f)
    {
        std::vector<float> out ((size_t) numSamples, 0.0f);
        if (shape == ToneShape::glottalPulse)
        {
            VoiceStyle style;
            style.peak = peak;
            SungNote note;
            note.cents = centsFromHz (f0);
            note.seconds = (numSamples + 1) / sampleRate;
            auto voice = renderPhrase ({ note }, style, sampleRate);
            std::copy (voice.samples.begin(), voice.samples.begin() + numSamples, out.begin());
            return out;
        }

        const int harmonics = shape == ToneShape::sine ? 1 : std::max (1, (int) std::floor (0.45 * sampleRate / f0));
        float maxAbs = 0.0f;
        for (int i = 0; i < numSamples; ++i)
        {
            double v = 0.0;
            for (int k = 1; k <= harmonics; ++k)
                v += std::sin (2.0 * pi * k * f0 * i / sampleRate) / k;
            out[(size_t) i] = (float) v;
            maxAbs = std::max (maxAbs, std::fabs ((float) v));
        }
        for (auto& v : out)
            v *= peak / maxAbs;
        return out;
    }

    // Reference estimator: the YIN difference at the full sample rate over a window of
    // one longest period, the first cumulative-mean-normalised dip below 0.1 (else the
    // deepest dip, if below 0.35), and a parabola through the raw difference around it.
    // Returns 0 when the frame has no period. Reads x[0 ... 2 ceil(sr / minHz) + 1].
    inline double referencePitchHz (const float* x, double sampleRate, double minHz, double maxHz)
    {
        constexpr double firstDipThreshold = 0.1, aperiodicLimit = 0.35;
        const int maxLag = (int) std::ceil (sampleRate / minHz);
        const int minLag = std::max (2, (int) std::floor (sampleRate / maxHz));
        const int window = maxLag;
        std::vector<double> d ((size_t) maxLag + 2, 0.0), dn ((size_t) maxLag + 2, 1.0);
        double running = 0.0;
        for (int tau = 1; tau <= maxLag + 1; ++tau)
        {
            double s = 0.0;
            for (int j = 0; j < window; ++j)
            {
                const double e = (double) x[j] - (double) x[j + tau];
                s += e * e;
            }
            d[(size_t) tau] = s;
            running += s;
            dn[(size_t) tau] = running > 0.0 ? tau * s / running : 1.0;
        }

        int chosen = 0;
        for (int tau = minLag; tau <= maxLag && chosen == 0; ++tau)
        {
            if (dn[(size_t) tau] < firstDipThreshold)
            {
                while (tau < maxLag && dn[(size_t) tau + 1] < dn[(size_t) tau])
                    ++tau;
                chosen = tau;
            }
        }
        if (chosen == 0)
        {
            double deepest = aperiodicLimit;
            for (int tau = minLag; tau <= maxLag; ++tau)
            {
                if (dn[(size_t) tau] < deepest)
                {
                    deepest = dn[(size_t) tau];
                    chosen = tau;
                }
            }
            if (chosen == 0)
                return 0.0;
        }

        const double a = d[(size_t) chosen - 1], b = d[(size_t) chosen], c = d[(size_t) chosen + 1];
        const double den = a - 2.0 * b + c;
        const double delta = den > 0.0 ? std::clamp (0.5 * (a - c) / den, -0.5, 0.5) : 0.0;
        return sampleRate / (chosen + delta);
    }

    // Samples the reference estimator reads for one estimate.
    inline int referenceSpan (double sampleRate, double minHz)
    {
        return 2 * (int) std::ceil (sampleRate / minHz) + 2;
    }
}
