#pragma once

// Held sung notes with vibrato, each beside its ideal hard-tuned render (the same voice on
// the note exactly, no vibrato), and the measures that score a corrector's output on them
// against the note the generator aimed at: settle, the share of time on the note, octave
// errors and the log-spectral distance to the ideal render.

#include "OnsetVoices.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace heldnotes
{
    using namespace onsetvoices;

    struct HeldNote
    {
        std::string name;
        double noteHz = 440.0; // the note the output should land on
        OnsetVoice voice;      // what is sung: off the note, with vibrato
        OnsetVoice ideal;      // the same voice on the note exactly
        size_t onset = 0, end = 0;
    };

    struct HeldNoteRecipe
    {
        double noteHz = 220.0;
        double offsetCents = 30.0; // how far the sung pitch lies from the note
        double vibratoCents = 0.0; // peak deviation, full from 0.2 s after the onset
        Onset onset = Onset::hard;
        bool plain = false; // without aspiration noise or breath
        double seconds = 0.8;
    };

    inline OnsetVoice renderHeld (double cents, double vibratoCents, Vowel vowel, Onset onset, bool plain,
                                  double seconds, double sr)
    {
        constexpr double leadSeconds = 0.2;
        VoiceStyle style;
        style.vowel = vowel;
        style.breathNoise = plain ? 0.0 : onset == Onset::breathy ? 0.3
                                                                  : 0.05;
        style.attackSeconds = onset == Onset::breathy ? 0.04 : 0.003;
        style.vibratoDepthCents = vibratoCents;
        style.vibratoRateHz = 5.5;
        style.vibratoDelaySeconds = 0.0;
        style.seed = (uint32_t) std::lround (cents);
        SungNote rest;
        rest.cents = cents;
        rest.seconds = 0.0;
        rest.restAfterSeconds = leadSeconds;
        SungNote note = rest;
        note.seconds = seconds;
        note.restAfterSeconds = 0.2;

        OnsetVoice v;
        v.voice = renderPhrase ({ rest, note }, style, sr);
        const auto start = (size_t) std::llround (leadSeconds * sr);
        if (onset == Onset::breathy && ! plain)
        {
            addBreath (v.voice.samples, start - (size_t) std::llround (0.15 * sr), (size_t) std::llround (0.19 * sr), 0.08f, sr, 7);
            markBreath (v, start - (size_t) std::llround (0.15 * sr), start, sr);
        }
        markBreath (v, 0, 0, sr);
        findOnsetsAndChanges (v);
        return v;
    }

    inline HeldNote heldNote (const HeldNoteRecipe& r, double sr)
    {
        const Vowel vowel = r.noteHz > 500.0 ? Vowel::a : Vowel::o;
        const double noteCents = centsFromHz (r.noteHz);
        HeldNote h;
        h.noteHz = r.noteHz;
        h.voice = renderHeld (noteCents + r.offsetCents, r.vibratoCents, vowel, r.onset, r.plain, r.seconds, sr);
        h.ideal = renderHeld (noteCents, 0.0, vowel, r.onset, r.plain, r.seconds, sr);
        char name[96];
        std::snprintf (name, sizeof (name), "%.0f Hz %+.0f c vib %.0f %s%s", r.noteHz, r.offsetCents, r.vibratoCents,
                       onsetName (r.onset), r.plain ? " plain" : "");
        h.voice.name = name;
        h.name = name;
        h.onset = h.voice.onsets.empty() ? 0 : h.voice.onsets.front();
        h.end = h.onset;
        while (h.end < h.voice.voice.f0Hz.size() && h.voice.voice.f0Hz[h.end] > 0.0f)
            ++h.end;
        return h;
    }

    // Time from the onset until the output stays within +-tolerance cents of the note for
    // 20 ms (read every 0.5 ms), in ms; 1e9 when it never does before the note ends.
    inline double settleMs (const std::vector<float>& y, const HeldNote& h, double sr, double tolerance = 10.0)
    {
        const auto step = std::max<size_t> (1, (size_t) std::lround (0.0005 * sr));
        const auto hold = (size_t) std::lround (0.020 * sr);
        size_t runStart = h.onset;
        for (size_t n = h.onset; n < h.end; n += step)
        {
            if (std::fabs (centsOffTarget (y, n, (float) h.noteHz, sr)) > tolerance)
            {
                runStart = n + step;
                continue;
            }
            if (n - runStart >= hold)
                return 1000.0 * (double) (runStart - h.onset) / sr;
        }
        return 1e9;
    }

    struct OnNote
    {
        long readings = 0, within = 0, octaveOff = 0;
        double share() const { return readings > 0 ? (double) within / (double) readings : 0.0; }
    };

    // Readings every 5 ms from `from` (samples after the onset) to 50 ms before the
    // note's release: how many lie within +-tolerance cents of the note, and how many
    // have no period near the note's but repeat clearly at twice it (an octave low).
    // (An octave high repeats at the note's period too, and counts as off the note.)
    inline OnNote onNote (const std::vector<float>& y, const HeldNote& h, double sr, size_t from,
                          double tolerance = 10.0)
    {
        OnNote r;
        const auto step = (size_t) std::lround (0.005 * sr);
        const auto guard = (size_t) std::lround (0.05 * sr);
        const double period = sr / h.noteHz;
        for (size_t n = h.onset + from; n + guard < h.end; n += step)
        {
            ++r.readings;
            const double cents = centsOffTarget (y, n, (float) h.noteHz, sr);
            if (std::fabs (cents) <= tolerance)
                ++r.within;
            const auto back = (size_t) std::lround (2.0 * period);
            if (std::fabs (cents) < 1e8 || n < back)
                continue;
            const LocalPeriod twice = periodNear (y, n - back, 2.0 * period, 0.07);
            r.octaveOff += twice.samples > 0.0 && twice.correlation > 0.8 ? 1 : 0;
        }
        return r;
    }

    // In-place radix-2 FFT of a power-of-two length.
    inline void fft (std::vector<std::complex<double>>& a)
    {
        const size_t n = a.size();
        for (size_t i = 1, j = 0; i < n; ++i)
        {
            size_t bit = n >> 1;
            for (; j & bit; bit >>= 1)
                j ^= bit;
            j ^= bit;
            if (i < j)
                std::swap (a[i], a[j]);
        }
        for (size_t len = 2; len <= n; len <<= 1)
        {
            const double angle = -2.0 * pi / (double) len;
            const std::complex<double> w (std::cos (angle), std::sin (angle));
            for (size_t i = 0; i < n; i += len)
            {
                std::complex<double> wk (1.0, 0.0);
                for (size_t k = 0; k < len / 2; ++k)
                {
                    const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                    a[i + k] = u + v;
                    a[i + k + len / 2] = u - v;
                    wk *= w;
                }
            }
        }
    }

    // Mean log-spectral distance (dB) between y and the ideal render over 2048-point Hann
    // frames (hop 1024) that lie wholly inside the note, on the bins from 50 Hz to 8 kHz.
    // Each bin's power has a floor 60 dB under the ideal frame's strongest bin, so the
    // valleys between harmonics, where only noise lives, do not decide the score.
    inline double logSpectralDistanceDb (const std::vector<float>& y, const HeldNote& h, double sr)
    {
        constexpr size_t frame = 2048;
        const auto& ideal = h.ideal.voice.samples;
        const auto firstBin = (size_t) std::ceil (50.0 * frame / sr);
        const auto lastBin = std::min (frame / 2, (size_t) std::floor (8000.0 * frame / sr));
        std::vector<std::complex<double>> a (frame), b (frame);
        std::vector<double> window (frame);
        for (size_t k = 0; k < frame; ++k)
            window[k] = 0.5 - 0.5 * std::cos (2.0 * pi * ((double) k + 0.5) / frame);
        double sum = 0.0;
        int frames = 0;
        for (size_t from = h.onset; from + frame <= h.end && from + frame <= y.size(); from += frame / 2)
        {
            for (size_t k = 0; k < frame; ++k)
            {
                a[k] = window[k] * (double) y[from + k];
                b[k] = window[k] * (double) ideal[from + k];
            }
            fft (a);
            fft (b);
            double peak = 0.0;
            for (size_t k = firstBin; k <= lastBin; ++k)
                peak = std::max (peak, std::norm (b[k]));
            const double floor = 1e-6 * peak + 1e-30;
            double d2 = 0.0;
            for (size_t k = firstBin; k <= lastBin; ++k)
            {
                const double d = 10.0 * std::log10 ((std::norm (a[k]) + floor) / (std::norm (b[k]) + floor));
                d2 += d * d;
            }
            sum += std::sqrt (d2 / (double) (lastBin - firstBin + 1));
            ++frames;
        }
        return frames > 0 ? sum / frames : 0.0;
    }
}
