#pragma once

// The parts of the source-filter singing voice that every generated voice shares: the
// pitch scale, the Rosenberg glottal pulse, measured vowel formants and the formant
// resonator. The steady test voices (PitchTestVoices.h) and the expressive demo singer
// (SungPhrase.h) are both built from these.

#include <array>
#include <cmath>

namespace pitchvoices
{
    constexpr double pi = 3.141592653589793;

    inline double hzFromCents (double midiCents, double referenceHz = 440.0)
    {
        return referenceHz * std::exp2 ((midiCents - 6900.0) / 1200.0);
    }

    inline double centsFromHz (double hz, double referenceHz = 440.0)
    {
        return 1200.0 * std::log2 (hz / referenceHz) + 6900.0;
    }

    enum class Vowel
    {
        a,
        e,
        i,
        o,
        u
    };

    enum class Speaker
    {
        man,
        woman
    };

    // F1 ... F3 (Hz) of a vowel: the averages of Peterson and Barney (1952) for men and
    // for women (/a/ as in "father", /e/ "bed", /i/ "beet", /o/ "bought", /u/ "boot").
    std::array<double, 3> vowelFormantsHz (Vowel vowel, Speaker speaker);

    // Rosenberg glottal flow over one period (phase 0 ... 1): a raised-cosine opening
    // over 40 % of the period, a quarter-cosine closing over 16 %, closed for the rest.
    // The flow is continuous with a kink at the closure, so its harmonics fall as 1/k^2.
    constexpr double glottalOpeningShare = 0.40;
    constexpr double glottalClosingShare = 0.16;

    inline double glottalFlow (double phase)
    {
        if (phase < glottalOpeningShare)
            return 0.5 * (1.0 - std::cos (pi * phase / glottalOpeningShare));
        if (phase < glottalOpeningShare + glottalClosingShare)
            return std::cos (0.5 * pi * (phase - glottalOpeningShare) / glottalClosingShare);
        return 0.0;
    }

    // The flow's slope per unit of phase (the radiation at the lips differentiates the
    // flow). It jumps from -pi / (2 closing share) back to 0 at the closure.
    inline double glottalFlowSlope (double phase)
    {
        if (phase < glottalOpeningShare)
            return 0.5 * (pi / glottalOpeningShare) * std::sin (pi * phase / glottalOpeningShare);
        if (phase < glottalOpeningShare + glottalClosingShare)
            return -(pi / (2.0 * glottalClosingShare)) * std::sin (pi * (phase - glottalOpeningShare) / (2.0 * glottalClosingShare));
        return 0.0;
    }

    // Two-pole formant resonator with unity gain at DC (Klatt 1980), so a cascade of them
    // shapes the spectrum without moving the overall level much between vowels:
    // y[n] = a x[n] + b y[n-1] + c y[n-2], r = exp(-pi bw / sr), b = 2 r cos(2 pi f / sr),
    // c = -r^2, a = 1 - b - c. Setting new coefficients keeps the state, so a formant
    // can glide.
    struct FormantResonator
    {
        double a = 1.0, b = 0.0, c = 0.0;
        double y1 = 0.0, y2 = 0.0;

        void set (double frequencyHz, double bandwidthHz, double sampleRate)
        {
            const double r = std::exp (-pi * bandwidthHz / sampleRate);
            c = -r * r;
            b = 2.0 * r * std::cos (2.0 * pi * frequencyHz / sampleRate);
            a = 1.0 - b - c;
        }

        double process (double x)
        {
            const double y = a * x + (b * y1 + c * y2);
            y2 = y1;
            y1 = y;
            return y;
        }

        void clear()
        {
            y1 = 0.0;
            y2 = 0.0;
        }
    };
}
