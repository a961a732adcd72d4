#pragma once

// Generated voices where pitch correction is easiest to catch out: note starts (hard
// and breathy), breath before and after the voice, syllables with pitch jumps and fast
// runs, at any rate; and the measures that score a corrector's output against the
// generator's own f0, which the generator knows exactly. Each measure looks for the
// output's period only near the period the truth asks for, so an estimator's own
// octave errors cannot enter the score.

#include "Filters.h"
#include "PitchTestVoices.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace onsetvoices
{
    using namespace pitchvoices;

    enum class Onset
    {
        hard,   // 3 ms rise from silence
        breathy // 150 ms of breath into a 40 ms rise, the breath carried on under it
    };

    inline const char* onsetName (Onset o) { return o == Onset::hard ? "hard" : "breathy"; }

    struct OnsetVoice
    {
        std::string name;
        VoiceRender voice;           // samples, true f0 (0 where no voice), glide flags
        std::vector<uint8_t> breath; // 1: only breath sounds here, over 10 ms from the voice
        std::vector<size_t> onsets;  // first voiced sample after each rest
        std::vector<size_t> changes; // start of each note change inside a phrase
        // The note the output should land on at each sample (Hz); empty: the nearest
        // equal-tempered note to the true f0.
        std::vector<float> targetHz;
    };

    // Breath: white noise through a band-pass around 1.5 kHz and a 6 kHz low-pass, with
    // a raised-cosine envelope, added to `into` from `from` for `length` samples.
    inline void addBreath (std::vector<float>& into, size_t from, size_t length, float level, double sr, uint32_t seed)
    {
        std::mt19937 rng (seed);
        std::normal_distribution<double> gauss (0.0, 1.0);
        Biquad band, low;
        designBiquad (band, BiquadType::Peak, sr, 1500.0, 0.7, 9.0);
        designBiquad (low, BiquadType::LowPass, sr, 6000.0, 0.7071, 0.0);
        for (size_t k = 0; k < length && from + k < into.size(); ++k)
        {
            const double env = 0.5 - 0.5 * std::cos (2.0 * pi * (double) k / (double) length);
            const double y = low.process (band.process (gauss (rng)));
            into[from + k] += (float) (level * 0.25 * env * y);
        }
    }

    // Marks as breath the samples in [from, to) that lie more than 10 ms from voice.
    inline void markBreath (OnsetVoice& v, size_t from, size_t to, double sr)
    {
        const auto guard = (size_t) std::lround (0.010 * sr);
        const auto& f0 = v.voice.f0Hz;
        v.breath.resize (f0.size(), 0);
        if (to <= from)
            return;
        for (size_t n = from; n < to && n < f0.size(); ++n)
        {
            bool nearVoice = false;
            for (size_t k = n > guard ? n - guard : 0; k <= std::min (f0.size() - 1, n + guard) && ! nearVoice; ++k)
                nearVoice = f0[k] > 0.0f;
            v.breath[n] = nearVoice ? v.breath[n] : 1;
        }
    }

    inline void findOnsetsAndChanges (OnsetVoice& v)
    {
        const auto& f0 = v.voice.f0Hz;
        for (size_t n = 0; n < f0.size(); ++n)
        {
            if (f0[n] > 0.0f && (n == 0 || f0[n - 1] == 0.0f))
                v.onsets.push_back (n);
            if (n > 0 && v.voice.gliding[n] != 0 && v.voice.gliding[n - 1] == 0)
                v.changes.push_back (n);
        }
    }

    // One held note after `leadSeconds` of silence, a rest after it. Plain: the same
    // pulses without aspiration noise or breath, so that only what the corrector itself
    // adds (period doubling) shows between the harmonics.
    inline OnsetVoice heldNote (double f0Hz, Vowel vowel, Onset onset, double sr, double leadSeconds = 0.2,
                                bool plain = false)
    {
        VoiceStyle style;
        style.vowel = vowel;
        style.breathNoise = plain ? 0.0 : onset == Onset::breathy ? 0.3
                                                                  : 0.05;
        style.attackSeconds = onset == Onset::breathy ? 0.04 : 0.003;
        style.seed = (uint32_t) f0Hz;
        SungNote rest;
        rest.cents = centsFromHz (f0Hz);
        rest.seconds = 0.0;
        rest.restAfterSeconds = leadSeconds;
        SungNote note = rest;
        note.seconds = 0.45;
        note.restAfterSeconds = 0.2;

        OnsetVoice v;
        v.name = std::to_string ((int) std::lround (f0Hz)) + " Hz " + onsetName (onset);
        v.voice = renderPhrase ({ rest, note }, style, sr);
        const auto start = (size_t) std::llround (leadSeconds * sr);
        if (onset == Onset::breathy && ! plain)
        {
            const auto breathLength = (size_t) std::llround (0.19 * sr);
            addBreath (v.voice.samples, start - (size_t) std::llround (0.15 * sr), breathLength, 0.08f, sr, 7);
            // An exhale at the end of the phrase.
            const auto exhale = start + (size_t) std::llround (0.455 * sr);
            addBreath (v.voice.samples, exhale, (size_t) std::llround (0.12 * sr), 0.05f, sr, 8);
            markBreath (v, start - (size_t) std::llround (0.15 * sr), start, sr);
            markBreath (v, exhale, exhale + (size_t) std::llround (0.12 * sr), sr);
        }
        markBreath (v, 0, 0, sr);
        findOnsetsAndChanges (v);
        return v;
    }

    // Speech-like syllables of 110 ... 220 ms around a spoken pitch, with rests of 40 ...
    // 90 ms and, inside some syllables, a jump of 2 ... 4 semitones within 10 ms. With
    // snapped, the same phrase as an ideal hard-tuned render would sing it: every note
    // on its semitone, jumps without glide, no wander.
    inline OnsetVoice syllables (double spokenHz, double sr, uint32_t seed, bool snapped = false)
    {
        auto onSemitone = [snapped] (double cents) { return snapped ? std::round (cents / 100.0) * 100.0 : cents; };
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        VoiceStyle style;
        style.vowel = Vowel::e;
        style.breathNoise = 0.1;
        style.attackSeconds = 0.01;
        style.wanderCents = snapped ? 0.0 : 10.0;
        style.seed = seed;
        std::vector<SungNote> notes;
        SungNote lead;
        lead.cents = centsFromHz (spokenHz);
        lead.seconds = 0.0;
        lead.restAfterSeconds = 0.15;
        notes.push_back (lead);
        for (int s = 0; s < 6; ++s)
        {
            SungNote a;
            a.cents = centsFromHz (spokenHz) + std::round (4.0 * unit (rng) - 2.0) * 100.0 + 20.0 * (unit (rng) - 0.5);
            a.seconds = 0.11 + 0.11 * unit (rng);
            a.restAfterSeconds = 0.04 + 0.05 * unit (rng);
            if (s % 2 == 1)
            {
                // The jump: the first part unchanged, the rest 2 ... 4 semitones up.
                a.seconds *= 0.5;
                a.restAfterSeconds = 0.0;
                SungNote b = a;
                b.cents = onSemitone (a.cents + std::round (2.0 + 2.0 * unit (rng)) * 100.0);
                b.glideSeconds = snapped ? 0.0 : 0.01;
                b.restAfterSeconds = 0.04 + 0.05 * unit (rng);
                a.cents = onSemitone (a.cents);
                notes.push_back (a);
                notes.push_back (b);
                continue;
            }
            a.cents = onSemitone (a.cents);
            notes.push_back (a);
        }
        OnsetVoice v;
        v.name = "syllables " + std::to_string ((int) std::lround (spokenHz)) + " Hz";
        v.voice = renderPhrase (notes, style, sr);
        markBreath (v, 0, 0, sr);
        findOnsetsAndChanges (v);
        return v;
    }

    // A sung run: legato notes of 80 ... 120 ms a scale step apart, with 15 ms glides.
    inline OnsetVoice fastRun (double startHz, double sr, uint32_t seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        VoiceStyle style;
        style.vowel = Vowel::a;
        style.breathNoise = 0.05;
        style.attackSeconds = 0.01;
        style.seed = seed;
        std::vector<SungNote> notes;
        SungNote lead;
        lead.cents = centsFromHz (startHz);
        lead.seconds = 0.0;
        lead.restAfterSeconds = 0.15;
        notes.push_back (lead);
        double cents = std::round (centsFromHz (startHz) / 100.0) * 100.0;
        const int steps[] { 2, 2, 1, 2, -2, -1, -2, 2, 2, 1, -1, -2 };
        for (size_t k = 0; k < std::size (steps); ++k)
        {
            SungNote n;
            n.cents = cents + 25.0 * (unit (rng) - 0.5);
            n.seconds = 0.08 + 0.04 * unit (rng);
            n.glideSeconds = k == 0 ? 0.0 : 0.015;
            notes.push_back (n);
            cents += 100.0 * steps[k];
        }
        notes.back().restAfterSeconds = 0.15;
        OnsetVoice v;
        v.name = "run from " + std::to_string ((int) std::lround (startHz)) + " Hz";
        v.voice = renderPhrase (notes, style, sr);
        markBreath (v, 0, 0, sr);
        findOnsetsAndChanges (v);
        return v;
    }

    // The phrases the onset measures read: speech-like syllables and sung runs, each low
    // and high.
    inline std::vector<OnsetVoice> onsetPhrases (double sr)
    {
        return { syllables (98.0, sr, 3), syllables (210.0, sr, 4), fastRun (150.0, sr, 5), fastRun (440.0, sr, 6) };
    }

    // ---- Measures ---------------------------------------------------------------------

    // Whether the voice has held its pitch (voiced, no glide) over the 50 ms up to
    // sample t: where a detector mark at t should read the true f0.
    inline bool heldSteadyUntil (const OnsetVoice& v, int64_t t, double sr)
    {
        const auto settle = (int64_t) std::lround (0.05 * sr);
        const auto& f0 = v.voice.f0Hz;
        if (t < settle || t >= (int64_t) f0.size())
            return false;
        for (auto k = (size_t) (t - settle); k <= (size_t) t; ++k)
            if (! (f0[k] > 0.0f && v.voice.gliding[k] == 0))
                return false;
        return true;
    }

    // The nearest equal-tempered note (A4 = 440 Hz) to a frequency, as a frequency.
    inline double nearestNoteHz (double hz) { return hzFromCents (std::round (centsFromHz (hz) / 100.0) * 100.0); }

    inline double targetHzAt (const OnsetVoice& v, size_t n)
    {
        return v.targetHz.empty() ? nearestNoteHz (v.voice.f0Hz[n]) : (double) v.targetHz[n];
    }

    struct LocalPeriod
    {
        double samples = 0.0;     // 0 when the output has no period near the expected one
        double correlation = 0.0; // normalised, at the best lag
    };

    // The output's period around y[at], searched only within +-fraction of `expected`:
    // the lag that best repeats `periods` expected periods starting at `at`, refined by
    // a parabola. A period at the edge of the search counts as none.
    inline LocalPeriod periodNear (const std::vector<float>& y, size_t at, double expected, double fraction,
                                   int periods = 1)
    {
        const auto n = (size_t) std::ceil (periods * expected);
        const int lo = std::max (2, (int) std::floor (expected * (1.0 - fraction)));
        const int hi = (int) std::ceil (expected * (1.0 + fraction));
        if (at + n + (size_t) hi + 2 > y.size())
            return {};
        std::vector<double> rho ((size_t) (hi - lo + 1), -1.0);
        double e0 = 0.0;
        for (size_t j = 0; j < n; ++j)
            e0 += (double) y[at + j] * y[at + j];
        for (int lag = lo; lag <= hi; ++lag)
        {
            double c = 0.0, e = 0.0;
            for (size_t j = 0; j < n; ++j)
            {
                const double b = y[at + j + (size_t) lag];
                c += y[at + j] * b;
                e += b * b;
            }
            rho[(size_t) (lag - lo)] = c / std::sqrt (e0 * e + 1e-30);
        }
        const auto best = (size_t) (std::max_element (rho.begin(), rho.end()) - rho.begin());
        if (best == 0 || best + 1 == rho.size())
            return { 0.0, rho[best] };
        const double a = rho[best - 1], b = rho[best], c = rho[best + 1];
        const double den = a - 2.0 * b + c;
        const double delta = den < 0.0 ? 0.5 * (a - c) / den : 0.0;
        return { lo + (double) best + delta, b };
    }

    // Cents of the output against a target note (Hz) at sample `at`, read from a span
    // centred on it: a reading stands for the middle of what it measures. The
    // span repeats one target period (or as many as fill about 5 ms, for high voices,
    // whose single periods under breath vary by +-10 cents even where the grains are
    // laid exactly at the target period) against the same shifted by a period. +-1e9
    // when the output has no period within +-7 % (about a semitone) of the target.
    inline double centsOffNote (const std::vector<float>& y, size_t at, double target, double sr)
    {
        const double period = sr / target;
        const int periods = std::max (1, (int) std::lround (0.005 * target));
        const auto back = (size_t) std::lround (0.5 * (periods + 1) * period);
        if (at < back)
            return 1e9;
        const LocalPeriod p = periodNear (y, at - back, period, 0.07, periods);
        if (p.samples <= 0.0 || p.correlation < 0.5)
            return 1e9;
        return 1200.0 * std::log2 ((sr / p.samples) / target);
    }

    // The same against the note nearest the true f0 there.
    inline double centsOffTarget (const std::vector<float>& y, size_t at, float trueHz, double sr)
    {
        return centsOffNote (y, at, nearestNoteHz (trueHz), sr);
    }

    // Time from an onset until the output stays within +-10 cents of its target for 20 ms
    // (checked every 0.5 ms), in ms; 1e9 when it never does within the note.
    inline double settleMs (const std::vector<float>& y, const OnsetVoice& v, size_t onset, double sr)
    {
        const auto step = std::max<size_t> (1, (size_t) std::lround (0.0005 * sr));
        const auto hold = (size_t) std::lround (0.020 * sr);
        const auto& f0 = v.voice.f0Hz;
        size_t runStart = onset;
        for (size_t n = onset; n < f0.size() && f0[n] > 0.0f; n += step)
        {
            if (std::fabs (centsOffTarget (y, n, f0[n], sr)) > 10.0)
            {
                runStart = n + step;
                continue;
            }
            if (n - runStart >= hold)
                return 1000.0 * (double) (runStart - onset) / sr;
        }
        return 1e9;
    }

    // Largest deviation of a single output period from its target period, in percent,
    // over the first 60 ms after an onset or a note change; 100 where the output has no
    // period within 30 % of the target. A reading spans more than two periods, and
    // across a jump the true pitch passes every semitone in between: the target is
    // whichever note the truth passes over the span that the output's period is
    // nearest (against the note at the span's start, an ideal hard-tuned render read
    // 11 ... 20 % off at the syllables' jumps). y is the output, x the aligned input. Two kinds
    // of reading are the singer's, not the corrector's, and are left out: where the
    // output over the span read is still the input (their difference at least 30 dB
    // down), and where neither repeats clearly (normalised correlation under 0.7 at
    // every lag searched), as in the first milliseconds of a voice rising under breath.
    inline double worstPeriodPercent (const std::vector<float>& y, const std::vector<float>& x, const OnsetVoice& v,
                                      size_t from, double sr)
    {
        constexpr double untouchedRatio = 1e-3;
        constexpr double clearRepeat = 0.7;
        const auto& f0 = v.voice.f0Hz;
        const auto end = std::min (f0.size(), from + (size_t) std::lround (0.060 * sr));
        double worst = 0.0;
        for (size_t n = from; n < end && f0[n] > 0.0f; n += std::max<size_t> (1, (size_t) (0.25 * sr / f0[n])))
        {
            const double target = sr / nearestNoteHz (f0[n]);
            if (n + (size_t) (2.5 * target) >= end)
                break;
            // periodNear reads one period from n and the lags up to 1.3 periods after it.
            const size_t spanEnd = n + (size_t) std::ceil (2.3 * target) + 2;
            double ex = 0.0, ed = 0.0;
            double lowestNote = 1e9, highestNote = -1e9; // in semitones
            for (size_t k = n; k < spanEnd; ++k)
            {
                ex += (double) x[k] * x[k];
                ed += ((double) y[k] - x[k]) * ((double) y[k] - x[k]);
                if (f0[k] > 0.0f)
                {
                    const double note = std::round (centsFromHz (f0[k]) / 100.0);
                    lowestNote = std::min (lowestNote, note);
                    highestNote = std::max (highestNote, note);
                }
            }
            if (ed <= untouchedRatio * ex)
                continue;
            const LocalPeriod p = periodNear (y, n, target, 0.3);
            if (std::max (p.correlation, periodNear (x, n, target, 0.3).correlation) < clearRepeat)
                continue;
            double deviation = 100.0;
            for (double note = lowestNote; p.samples > 0.0 && note <= highestNote; note += 1.0)
                deviation = std::min (deviation, 100.0 * std::fabs (p.samples / (sr / hzFromCents (100.0 * note)) - 1.0));
            worst = std::max (worst, deviation);
        }
        return worst;
    }

    // Amplitude of the component at `hz` in y[from, from + length), Blackman-windowed
    // least-squares fit (side lobes below -58 dB, so the fundamental does not leak into
    // the half-pitch estimate once the window spans eight or more of its periods).
    inline double componentAmplitude (const std::vector<float>& y, size_t from, size_t length, double hz, double sr)
    {
        const double w = 2.0 * pi * hz / sr;
        double cs = 0.0, cc = 0.0, ss = 0.0, ys = 0.0, yc = 0.0;
        for (size_t k = 0; k < length && from + k < y.size(); ++k)
        {
            const double phase = 2.0 * pi * (k + 0.5) / (double) length;
            const double h = 0.42 - 0.5 * std::cos (phase) + 0.08 * std::cos (2.0 * phase); // Blackman
            const double s = std::sin (w * (double) k), c = std::cos (w * (double) k);
            ss += h * s * s;
            cc += h * c * c;
            cs += h * s * c;
            ys += h * y[from + k] * s;
            yc += h * y[from + k] * c;
        }
        const double det = ss * cc - cs * cs;
        if (det <= 0.0)
            return 0.0;
        return std::hypot ((ys * cc - yc * cs) / det, (yc * ss - ys * cs) / det);
    }

    // Worst level of the half and one-and-a-half pitch components against the
    // fundamental (dB) over windows of steady voice (80 ms, or 8 periods of the half
    // pitch if longer; no glide, onset or note end within 50 ms). The frequencies
    // follow the target note (targetHzAt), or with atTarget false the true f0 itself
    // (to measure the input).
    inline double worstSubharmonicDb (const std::vector<float>& y, const OnsetVoice& v, double sr, bool atTarget = true)
    {
        const auto& f0 = v.voice.f0Hz;
        float lowest = 1e9f;
        for (float f : f0)
            lowest = f > 0.0f ? std::min (lowest, f) : lowest;
        const auto length = (size_t) std::lround (std::max (0.080, 16.0 / lowest) * sr);
        const auto settle = (size_t) std::lround (0.050 * sr);
        double worst = -200.0;
        for (size_t from = 0; from + length < f0.size(); from += length / 2)
        {
            bool steady = true;
            const size_t end = std::min (f0.size(), from + length + settle);
            for (size_t k = (from > settle ? from - settle : 0); k < end && steady; ++k)
                steady = f0[k] > 0.0f && v.voice.gliding[k] == 0;
            if (! steady)
                continue;
            const double hz = atTarget ? targetHzAt (v, from + length / 2) : (double) f0[from + length / 2];
            const double fundamental = componentAmplitude (y, from, length, hz, sr);
            const double sub = std::max (componentAmplitude (y, from, length, 0.5 * hz, sr),
                                         componentAmplitude (y, from, length, 1.5 * hz, sr));
            worst = std::max (worst, 20.0 * std::log10 (sub / (fundamental + 1e-30) + 1e-30));
        }
        return worst;
    }

    // Worst difference between output and input in 10 ms windows of pure breath, in dB
    // against the breath's own level; -200 when every such window is unchanged.
    inline double worstBreathChangeDb (const std::vector<float>& y, const std::vector<float>& x, const OnsetVoice& v,
                                       double sr, int* alteredWindows = nullptr)
    {
        const auto length = (size_t) std::lround (0.010 * sr);
        double worst = -200.0;
        int altered = 0;
        for (size_t from = 0; from + length <= v.breath.size(); from += length)
        {
            bool breath = true;
            for (size_t k = from; k < from + length && breath; ++k)
                breath = v.breath[k] != 0;
            if (! breath)
                continue;
            double ex = 0.0, ed = 0.0;
            for (size_t k = from; k < from + length; ++k)
            {
                ex += (double) x[k] * x[k];
                ed += ((double) y[k] - x[k]) * ((double) y[k] - x[k]);
            }
            if (ex < 1e-16)
                continue;
            const double db = ed > 0.0 ? 10.0 * std::log10 (ed / ex) : -200.0;
            altered += db > -120.0 ? 1 : 0;
            worst = std::max (worst, db);
        }
        if (alteredWindows != nullptr)
            *alteredWindows = altered;
        return worst;
    }

    // Output level against the input over the steady voiced samples (dB).
    inline double voicedLevelDb (const std::vector<float>& y, const std::vector<float>& x, const OnsetVoice& v,
                                 double sr)
    {
        const auto settle = (size_t) std::lround (0.050 * sr);
        const auto& f0 = v.voice.f0Hz;
        double ex = 0.0, ey = 0.0;
        size_t voicedRun = 0;
        for (size_t n = 0; n < f0.size(); ++n)
        {
            voicedRun = f0[n] > 0.0f && v.voice.gliding[n] == 0 ? voicedRun + 1 : 0;
            // The release of a note is left out: its level falls within the window.
            const bool endsSoon = n + settle >= f0.size() || f0[n + settle] == 0.0f;
            if (voicedRun > settle && ! endsSoon)
            {
                ex += (double) x[n] * x[n];
                ey += (double) y[n] * y[n];
            }
        }
        return ex > 0.0 ? 10.0 * std::log10 (ey / ex) : 0.0;
    }

    // Energy above 12 kHz in the 40 ms around each note change and onset, output against
    // input (dB, the worst one); -200 when the rate leaves no band above 12 kHz. Both
    // energies get a floor of -100 dBFS: the generated voice has next to nothing up
    // there (about -130 dBFS), and a click that would stay below the floor of a 16-bit
    // file is not one a listener hears.
    inline double worstHighBandRiseDb (const std::vector<float>& y, const std::vector<float>& x, const OnsetVoice& v,
                                       double sr)
    {
        if (sr < 30000.0)
            return -200.0;
        auto highBand = [sr] (const std::vector<float>& s) {
            Biquad a, b;
            designBiquad (a, BiquadType::HighPass, sr, 12000.0, 0.5412, 0.0);
            designBiquad (b, BiquadType::HighPass, sr, 12000.0, 1.3066, 0.0);
            std::vector<double> out (s.size());
            for (size_t n = 0; n < s.size(); ++n)
                out[n] = b.process (a.process (s[n]));
            return out;
        };
        const auto hy = highBand (y), hx = highBand (x);
        const auto half = (size_t) std::lround (0.020 * sr);
        double worst = -200.0;
        std::vector<size_t> events = v.changes;
        events.insert (events.end(), v.onsets.begin(), v.onsets.end());
        for (size_t at : events)
        {
            const size_t from = at > half ? at - half : 0, to = std::min (hy.size(), at + half);
            const double floor = 1e-10 * (double) (to - from);
            double ex = floor, ey = floor;
            for (size_t n = from; n < to; ++n)
            {
                ex += hx[n] * hx[n];
                ey += hy[n] * hy[n];
            }
            worst = std::max (worst, 10.0 * std::log10 (ey / ex));
        }
        return worst;
    }
}
