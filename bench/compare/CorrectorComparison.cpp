// zg_corrector_compare SHIM.so [--cpu VOICE.wav [SECONDS [RUNS]]]
//
// Our pitch corrector in each latency mode beside x42's fat1 (LV2, hosted with lilv) and
// Autotalent (LADSPA), on the same input in one run:
//  - latency: the one each reports, and where an impulse after silence comes out;
//  - held generated notes (testing/HeldNotes.h), hard-tuned (retune 0, fat1 and
//    Autotalent at their fastest), scored on the note the generator aimed at: settle
//    after the onset, share of 5 ms readings within 10 cents from the settle on (notes
//    with no vibrato, +-20 and +-50 cents), readings an octave off, the half- and
//    1.5-pitch components, the level, and the log-spectral distance to the ideal render;
//  - sung phrases in a key (testing/KeyPhrases.h), every contender set to that key and
//    scale, retune 0: the share of 10 ms frames within 10 cents of a note of the scale,
//    read by the tests' own estimator; and the onset phrases (syllables with jumps, fast
//    runs), chromatic: settle after each onset, the worst single period after onsets and
//    changes;
//  - with --cpu and a voice file, only: the CPU time each takes per second of it (default
//    settings, every note allowed), in 512-sample blocks, median of RUNS (default 5) runs
//    taken in turn, against ours in Studio mode and against fat1, with the machine's load
//    before and after.

#include "Contenders.h"
#include "HeldNotes.h"
#include "KeyPhrases.h"
#include "Scales.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    using namespace heldnotes;

    // Reads little-endian numbers of up to four bytes on any machine, from the last byte down:
    // 0x10 0x27 gives 0x2710 = 10000.
    uint32_t readLe (const unsigned char* p, int bytes)
    {
        uint32_t v = 0;
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | p[i];
        return v;
    }

    // 16-bit PCM or 32-bit float WAV; the first channel, looped to the wanted length.
    bool readVoice (const char* path, double seconds, std::vector<float>& samples, double& sampleRate)
    {
        std::ifstream file (path, std::ios::binary);
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
        // A file that cannot be opened gives no bytes and fails here too. The size test comes
        // first because the comparisons read the first 12 bytes.
        if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
            return false;

        int format = 0, channels = 0, bits = 0;
        std::vector<float> first;
        // Walks the chunks, each a 4-byte name, a 4-byte size and a body. The loop condition
        // guarantees a full chunk header before it is read.
        for (size_t pos = 12; pos + 8 <= bytes.size();)
        {
            const auto size = (size_t) readLe (&bytes[pos + 4], 4);
            const unsigned char* body = &bytes[pos + 8];
            // A chunk that claims more bytes than the file holds fails the whole read, so the
            // loops below stay inside the buffer.
            if (pos + 8 + size > bytes.size())
                return false;
            // The format has to come before the data: a data chunk met while `channels` is still 0
            // is skipped, and the read then fails for lack of samples.
            if (std::memcmp (&bytes[pos], "fmt ", 4) == 0 && size >= 16)
            {
                format = (int) readLe (body, 2);
                channels = (int) readLe (body + 2, 2);
                sampleRate = readLe (body + 4, 4);
                bits = (int) readLe (body + 14, 2);
            }
            else if (std::memcmp (&bytes[pos], "data", 4) == 0 && channels > 0)
            {
                const int frameBytes = channels * bits / 8;
                // A 16-bit stereo frame takes 2 * 16 / 8 = 4 bytes, and an incomplete last frame
                // is dropped. The test for zero keeps a frame size of 0 from looping without end.
                for (size_t f = 0; frameBytes > 0 && (f + 1) * (size_t) frameBytes <= size; ++f)
                {
                    const unsigned char* s = body + f * (size_t) frameBytes;
                    // The cast to int16_t restores the sign: 0xFFFF becomes -1, not 65535. The
                    // result runs from -1 to just below 1.
                    if (format == 1 && bits == 16)
                        first.push_back ((float) (int16_t) readLe (s, 2) / 32768.0f);
                    else if (format == 3 && bits == 32)
                    {
                        float v;
                        // Copied, because a sample in the byte buffer need not be aligned for a
                        // float.
                        std::memcpy (&v, s, 4);
                        first.push_back (v);
                    }
                    else
                        return false;
                }
            }
            // Chunks start at even offsets, so an odd size is followed by a pad byte: a body of 5
            // bytes advances by 8 + 5 + 1 = 14.
            pos += 8 + size + (size & 1);
        }
        if (first.empty() || sampleRate <= 0.0)
            return false;

        // A 10 s voice asked for 60 s is repeated six times, and a longer voice is cut. The joins
        // are not smoothed.
        const auto n = (size_t) (seconds * sampleRate);
        samples.resize (n);
        for (size_t i = 0; i < n; ++i)
            samples[i] = first[i % first.size()];
        return true;
    }

    // The output with the reported latency removed: aligned[n] belongs to input[n].
    std::vector<float> aligned (const Processed& p, size_t length)
    {
        // With a latency of 100, y[0] is output[100]. Where the output ends early the rest stays
        // zero, so a contender that did not run, whose output is empty, is scored as silence.
        std::vector<float> y (length, 0.0f);
        for (size_t n = 0; n < length && n + (size_t) p.reportedLatency < p.output.size(); ++n)
            y[n] = p.output[n + (size_t) p.reportedLatency];
        return y;
    }

    // Where an impulse after 0.3 s of silence comes out, against where it went in.
    int impulseLatency (const Contender& c, double sr)
    {
        // At 48 kHz the impulse sits at sample 14400 of 28800, which leaves 0.3 s of input after
        // it, besides the tail, for it to come out.
        const auto at = (size_t) std::lround (0.3 * sr);
        std::vector<float> x ((size_t) std::lround (0.6 * sr), 0.0f);
        x[at] = 0.5f;
        const Processed p = c.process (x, sr, {});
        if (! p.ok)
            return -1;
        // The largest magnitude counts, of either sign, and the earliest wins a tie. The reported
        // latency is not taken off, so the result can be set beside it.
        size_t peak = 0;
        for (size_t n = 0; n < p.output.size(); ++n)
            if (std::fabs (p.output[n]) > std::fabs (p.output[peak]))
                peak = n;
        return (int) peak - (int) at;
    }

    // A sung pitch and the note it should be corrected to: 81 Hz lies about 30 cents below 82.407
    // Hz.
    struct Sung
    {
        double hz, noteHz;
    };

    // Sung pitches 20 ... 40 cents off their notes, from 81 Hz to 1 kHz.
    const Sung sungPitches[] { { 81.0, 82.407 }, { 100.0, 97.999 }, { 150.0, 146.832 }, { 200.0, 195.998 }, { 300.0, 293.665 }, { 450.0, 440.0 }, { 650.0, 659.255 }, { 1000.0, 987.767 } };

    // Fills a recipe for one held note; fields not set here keep the recipe's defaults. `plain`
    // asks for the voice that the subharmonic and level readings use.
    HeldNote noteFor (const Sung& s, double offsetCents, double vibratoCents, Onset onset, bool plain, double sr)
    {
        HeldNoteRecipe r;
        r.noteHz = s.noteHz;
        r.offsetCents = offsetCents;
        r.vibratoCents = vibratoCents;
        r.onset = onset;
        r.plain = plain;
        return heldNote (r, sr);
    }

    // Signed distance of the sung pitch from its note: 450 Hz against 440 Hz gives about +39
    // cents, 81 Hz against 82.407 Hz about -30.
    double offsetOf (const Sung& s) { return centsFromHz (s.hz) - centsFromHz (s.noteHz); }

    // The scores use a huge value for a note that never settles, and anything above 1e8 is printed
    // as such. Below that the text is at most 11 characters, which fits the buffer.
    std::string ms (double v)
    {
        char text[16];
        if (v > 1e8)
            std::snprintf (text, sizeof (text), "never");
        else
            std::snprintf (text, sizeof (text), "%.1f", v);
        return text;
    }

    // One contender's worst values over the held notes. The starting values let the first reading
    // win: shares start at 1 and can only fall, the subharmonic level starts at -200 dB and can
    // only rise. A settleAt81 of -1 means that voice was not counted.
    struct Summary
    {
        double worstSettleFrom150 = 0.0, settleAt81 = -1.0;
        double worstShare[3] { 1.0, 1.0, 1.0 };
        long octaveOff = 0;
        double worstSub = -200.0, worstLevel = 0.0, meanLsd = 0.0;
        int lsdCount = 0;
    };

    // Renders five versions of each sung pitch once and gives every contender the same ones,
    // printing a row for each and folding it into a summary with the contender's index.
    void scoreHeldNotes (const std::vector<Contender>& contenders, double sr)
    {
        std::printf ("%.0f Hz, held notes, hard-tuned, chromatic. Per sung pitch: settle ms after a hard | breathy\n"
                     "onset; %% of readings within 10 c from the settle on with vibrato 0 | +-20 | +-50 c; half/1.5-pitch dB\n"
                     "(noise-free voice); level dB; log-spectral distance to the ideal render dB.\n",
                     sr);
        std::vector<Summary> summary (contenders.size());
        for (const Sung& s : sungPitches)
        {
            std::printf ("  %4.0f Hz sung, note %.1f Hz\n", s.hz, s.noteHz);
            const HeldNote hard = noteFor (s, offsetOf (s), 0.0, Onset::hard, false, sr);
            const HeldNote breathy = noteFor (s, offsetOf (s), 0.0, Onset::breathy, false, sr);
            // The vibrato notes do not use the sung pitch's offset. The first swings from 0 to 40
            // cents above its note; the second swings 50 cents to either side, up to the midpoints
            // between it and its neighbours.
            const HeldNote vib20 = noteFor (s, 20.0, 20.0, Onset::hard, false, sr);
            const HeldNote vib50 = noteFor (s, 0.0, 50.0, Onset::hard, false, sr);
            const HeldNote plain = noteFor (s, offsetOf (s), 0.0, Onset::hard, true, sr);
            for (size_t c = 0; c < contenders.size(); ++c)
            {
                // Default settings mean key 0, scale row 0 and retune 0. The result is already
                // shifted by the reported latency, so a wrong report shows up in the scores.
                auto run = [&] (const HeldNote& h) {
                    const auto& x = h.voice.voice.samples;
                    return aligned (contenders[c].process (x, sr, {}), x.size());
                };
                const auto yHard = run (hard), yBreathy = run (breathy), y20 = run (vib20), y50 = run (vib50), yPlain = run (plain);
                const double settleHard = settleMs (yHard, hard, sr), settleBreathy = settleMs (yBreathy, breathy, sr);
                double shares[3] {};
                long octave = 0;
                int k = 0;
                // `k` ties three things together: the output, the note it was rendered from and
                // the column of `shares`. The order of this list must match the choice below.
                for (const auto* pair : { &yHard, &y20, &y50 })
                {
                    const HeldNote& h = k == 0 ? hard : k == 1 ? vib20
                                                               : vib50;
                    const double settle = settleMs (*pair, h, sr);
                    // Readings start at the settling point: 20 ms at 48 kHz is sample 960. A note
                    // that never settles is read from its start, so its octave errors still count,
                    // while its share is set to 0.
                    const auto from = settle > 1e8 ? (size_t) 0 : (size_t) std::lround (settle * 0.001 * sr);
                    const OnNote on = onNote (*pair, h, sr, from);
                    shares[k] = settle > 1e8 ? 0.0 : on.share();
                    octave += on.octaveOff;
                    ++k;
                }
                const double sub = worstSubharmonicDb (yPlain, plain.voice, sr);
                const double level = voicedLevelDb (yPlain, plain.voice.voice.samples, plain.voice, sr);
                const double lsd = logSpectralDistanceDb (yHard, hard, sr);
                std::printf ("    %-11s settle %6s | %-6s  on note %5.1f | %5.1f | %5.1f %%  octave %3ld  sub %6.1f  level %+5.2f  LSD %5.2f\n",
                             contenders[c].name.c_str(), ms (settleHard).c_str(), ms (settleBreathy).c_str(),
                             100.0 * shares[0], 100.0 * shares[1], 100.0 * shares[2], octave, sub, level, lsd);

                // A mode's summary covers the voices it is made for.
                if (s.hz < contenders[c].lowestHz)
                    continue;
                Summary& m = summary[c];
                // The 100 Hz voice falls between the two settle columns and enters neither, but it
                // counts in every other figure of the summary.
                if (s.hz >= 150.0)
                    m.worstSettleFrom150 = std::max ({ m.worstSettleFrom150, settleHard, settleBreathy });
                else if (s.hz < 90.0)
                    m.settleAt81 = std::max (settleHard, settleBreathy);
                for (int i = 0; i < 3; ++i)
                    m.worstShare[i] = std::min (m.worstShare[i], shares[i]);
                m.octaveOff += octave;
                m.worstSub = std::max (m.worstSub, sub);
                // Compares magnitudes but keeps the sign: -1.5 dB replaces +1.0 dB.
                m.worstLevel = std::fabs (level) > std::fabs (m.worstLevel) ? level : m.worstLevel;
                m.meanLsd += lsd;
                ++m.lsdCount;
            }
        }
        std::printf ("  summary (each mode over the voices it is made for: Live high from 170 Hz)\n"
                     "                         worst settle     worst on-note share       octave  worst    worst   mean\n"
                     "                         >=150 Hz  81 Hz   vib 0 | +-20 | +-50 c   readings  sub dB   level   LSD dB\n");
        // The shares were kept as fractions and become percent here. The LSD sum becomes a mean,
        // with the divisor held at 1 or more for a contender that had no voice counted.
        for (size_t c = 0; c < contenders.size(); ++c)
        {
            const Summary& m = summary[c];
            std::printf ("    %-18s %8s %6s   %5.1f | %5.1f | %5.1f %%  %8ld  %6.1f   %+5.2f   %5.2f\n", contenders[c].name.c_str(),
                         ms (m.worstSettleFrom150).c_str(), m.settleAt81 < 0.0 ? "-" : ms (m.settleAt81).c_str(), 100.0 * m.worstShare[0],
                         100.0 * m.worstShare[1], 100.0 * m.worstShare[2], m.octaveOff, m.worstSub, m.worstLevel,
                         m.meanLsd / std::max (1, m.lsdCount));
        }
        std::printf ("\n");
    }

    // Share of 10 ms frames, voiced and not gliding in the source over the span read, whose
    // output pitch (the tests' own estimator) lies within 10 cents of a note of the scale.
    struct ScaleShare
    {
        long frames = 0, within = 0;
    };

    // Adds to `share` instead of resetting it, so several phrases can be pooled. `y` must already
    // be aligned with the source, because the source's pitch decides which frames are read.
    void scoreOnScale (const std::vector<float>& y, const VoiceRender& truth, const std::array<bool, 12>& allowed,
                       double sr, ScaleShare& share)
    {
        constexpr double minHz = 70.0, maxHz = 1300.0;
        // The stretch each reading needs, taken for the lowest pitch looked for. The loop stops
        // while a full stretch still fits in both the source and the output.
        const int span = referenceSpan (sr, minHz);
        const auto hop = (size_t) std::lround (0.01 * sr);
        for (size_t pos = 0; pos + (size_t) span < truth.f0Hz.size() && pos + (size_t) span < y.size(); pos += hop)
        {
            // One unvoiced or gliding sample anywhere in the stretch rules the frame out, as its
            // pitch would have no single right note.
            bool steady = true;
            for (size_t k = pos; k < pos + (size_t) span && steady; ++k)
                steady = truth.f0Hz[k] > 0.0f && truth.gliding[k] == 0;
            if (! steady)
                continue;
            // Counted before the output is read, so a frame in which the estimator finds no pitch
            // is a miss and cannot raise the share.
            ++share.frames;
            const double hz = referencePitchHz (y.data() + pos, sr, minHz, maxHz);
            if (hz <= 0.0)
                continue;
            const double cents = centsFromHz (hz);
            double best = 1e9;
            for (int pc = 0; pc < 12; ++pc)
                if (allowed[(size_t) pc])
                {
                    // Folds the pitch into one octave, 0 to 1200 cents. Comparing it with pc * 100
                    // needs centsFromHz to count from a C, since class 0 is C.
                    const double r = cents - 1200.0 * std::floor (cents / 1200.0);
                    // The note is also tried an octave either way, so that the fold does not hide
                    // a near match: at 1195 cents, C is 5 cents away at 1200, not 1195 away at 0.
                    for (double c : { pc * 100.0 - 1200.0, pc * 100.0, pc * 100.0 + 1200.0 })
                        best = std::min (best, std::fabs (r - c));
                }
            share.within += best <= 10.0 ? 1 : 0;
        }
    }

    // Scores each contender on melodies in a key and then on the onset phrases, one printed row
    // per contender. The phrases are made once, so all contenders get the same input.
    void scorePhrases (const std::vector<Contender>& contenders, double sr)
    {
        std::printf ("%.0f Hz, phrases, retune 0. Key phrases (8 melodies, G2 ... G#4, vibrato 25-45 c): %% of steady\n"
                     "frames within 10 c of a scale note. Onset phrases, chromatic: worst settle ms after an onset,\n"
                     "worst single period %% after onsets and changes.\n",
                     sr);
        std::vector<keyphrases::KeyPhrase> keyPhrases;
        // Four melodies, each in major and minor. The keys are spread by the formula: m = 1 gives
        // 8 in major and (8 + 7) % 12 = 3 in minor. The last argument runs from 40 to 47,
        // different for each phrase.
        for (int m = 0; m < 4; ++m)
            for (bool minor : { false, true })
                keyPhrases.push_back (keyphrases::makeKeyPhrase ((3 + 5 * m + (minor ? 7 : 0)) % 12, minor, m, 40u + (uint32_t) m * 2u + (minor ? 1u : 0u)));
        const auto onsetSet = onsetPhrases (sr);
        std::printf ("  %-12s %10s", "", "key %");
        for (const auto& v : onsetSet)
            std::printf (" %22s", v.name.c_str());
        std::printf ("\n");
        for (const auto& c : contenders)
        {
            // One tally over all eight phrases, so a phrase with more steady frames weighs more.
            ScaleShare share;
            for (const auto& phrase : keyPhrases)
            {
                const auto truth = renderPhrase (phrase.notes, phrase.style, sr);
                CorrectorSettings settings;
                settings.key = phrase.key;
                // Rows of the scale table: 2 for minor, 1 for major. The same settings go to the
                // contender and to allowedPitchClasses, so it is judged by the notes it was told
                // to use.
                settings.scale = phrase.minor ? 2 : 1;
                const auto y = aligned (c.process (truth.samples, sr, settings), truth.samples.size());
                scoreOnScale (y, truth, allowedPitchClasses (settings), sr, share);
            }
            std::printf ("  %-12s %9.1f%%", c.name.c_str(), 100.0 * (double) share.within / (double) std::max (1L, share.frames));
            for (const auto& v : onsetSet)
            {
                const auto& x = v.voice.samples;
                const auto y = aligned (c.process (x, sr, {}), x.size());
                // Both start at 0 and keep the worst case, so a single onset that never settles
                // makes the whole entry read "never".
                double settle = 0.0, period = 0.0;
                for (size_t onset : v.onsets)
                {
                    settle = std::max (settle, settleMs (y, v, onset, sr));
                    period = std::max (period, worstPeriodPercent (y, x, v, onset, sr));
                }
                // Pitch changes inside a phrase count only towards the worst period; the settle
                // time is taken from onsets alone.
                for (size_t change : v.changes)
                    period = std::max (period, worstPeriodPercent (y, x, v, change, sr));
                std::printf ("  settle %6s period %4.1f", ms (settle).c_str(), period);
            }
            std::printf ("\n");
        }
        std::printf ("\n");
    }

    // Sets what each contender says about its delay beside what an impulse shows, at three sample
    // rates.
    void printLatencies (const std::vector<Contender>& contenders)
    {
        std::printf ("Latency in samples (ms), reported | impulse:\n  %-12s", "");
        const double rates[] { 44100.0, 48000.0, 96000.0 };
        for (double sr : rates)
            std::printf (" %24.0f Hz", sr);
        std::printf ("\n");
        for (const auto& c : contenders)
        {
            std::printf ("  %-12s", c.name.c_str());
            for (double sr : rates)
            {
                // A short silence is enough here, since only the reported latency is used; the
                // plug-ins still run over their long tail and so get to write their latency port.
                const Processed p = c.process (std::vector<float> (64, 0.0f), sr, {});
                const int measured = impulseLatency (c, sr);
                std::printf ("   %5d (%5.2f) | %5d (%5.2f)", p.reportedLatency, 1000.0 * p.reportedLatency / sr, measured,
                             1000.0 * measured / sr);
            }
            std::printf ("\n");
        }
        std::printf ("\n");
    }

    // Takes a copy, so the caller's order survives the sort. The list must not be empty. An even
    // count gives the upper of the two middle values: 1, 2, 3, 4 gives 3.
    double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v[v.size() / 2];
    }

    // getloadavg returns how many averages it obtained; fewer than three are not printed.
    std::string loadText()
    {
        double load[3] {};
        char text[64];
        if (getloadavg (load, 3) != 3)
            return "load average unknown";
        std::snprintf (text, sizeof (text), "load average %.1f %.1f %.1f", load[0], load[1], load[2]);
        return text;
    }

    // Times every contender on one recording and prints milliseconds of CPU per second of audio,
    // with ratios to Studio and fat1.
    void printCpu (const std::vector<Contender>& contenders, const char* path, double seconds, int runsEach)
    {
        std::vector<float> voice;
        double sr = 0.0;
        if (! readVoice (path, seconds, voice, sr))
        {
            std::fprintf (stderr, "zg_corrector_compare: cannot read %s as a 16-bit or float WAV\n", path);
            return;
        }
        CorrectorSettings defaults;
        defaults.retuneMs = 15.0f;
        // Taken before the first run; the closing figure is fetched after the last one, so the two
        // show whether the machine was busy meanwhile.
        const std::string loadStart = loadText();
        std::vector<std::vector<double>> times (contenders.size());
        // Each round runs every contender once, so a slow spell of the machine spreads over all of
        // them instead of falling on one.
        for (int r = 0; r < runsEach; ++r)
            for (size_t c = 0; c < contenders.size(); ++c)
            {
                const Processed p = contenders[c].process (voice, sr, defaults);
                // -1 marks a run that failed. A contender that fails each time gets a median of
                // -1, which the table shows as "not run".
                times[c].push_back (p.ok ? p.cpuSeconds : -1.0);
            }
        std::printf ("%s: %.1f s of audio at %.0f Hz, blocks of 512, median of %d runs taken in turn (%s before, ", path,
                     seconds, sr, runsEach, loadStart.c_str());
        std::printf ("%s after)\n", loadText().c_str());
        std::printf ("  %-12s %14s %10s %10s\n", "", "CPU ms per s", "vs Studio", "vs fat1");
        // The first contender is Studio mode by the order in makeContenders; changing that order
        // would change what the "vs Studio" column compares with.
        const double ours = median (times[0]);
        // Stays negative if fat1 is not in the list or did not run, and its column then shows a
        // dash.
        double fat1 = -1.0;
        for (size_t c = 0; c < contenders.size(); ++c)
            if (contenders[c].name == "fat1")
                fat1 = median (times[c]);
        for (size_t c = 0; c < contenders.size(); ++c)
        {
            const double t = median (times[c]);
            // A failed contender is dealt with first, so no ratio is formed from its -1. For the
            // others, 0.6 s of CPU for 60 s of audio prints as 10 ms per second.
            if (t < 0.0)
                std::printf ("  %-12s %14s %10s %10s\n", contenders[c].name.c_str(), "not run", "-", "-");
            else if (fat1 <= 0.0)
                std::printf ("  %-12s %14.2f %10.2f %10s\n", contenders[c].name.c_str(), 1000.0 * t / seconds, t / ours, "-");
            else
                std::printf ("  %-12s %14.2f %10.2f %10.2f\n", contenders[c].name.c_str(), 1000.0 * t / seconds, t / ours,
                             t / fat1);
        }
        std::printf ("\n");
    }
}

// With only the shim's path it prints latencies and then all scores; with --cpu it does nothing
// but the timing.
int main (int argc, char* argv[])
{
    // Needs the voice file as well as the flag, so argv[3] exists whenever this is true. A flag
    // without a file, or another word in its place, ends in the usage text and exit code 2.
    const bool cpu = argc >= 4 && std::strcmp (argv[2], "--cpu") == 0;
    if (argc < 2 || (argc > 2 && ! cpu) || argc > 6)
    {
        std::fprintf (stderr, "Usage: zg_corrector_compare FINITE_MATH_SHIM.so [--cpu VOICE.wav [SECONDS [RUNS]]]\n");
        return 2;
    }
    // Only builds the list; the shim is loaded when Autotalent is first run, so a wrong path shows
    // up then and the other contenders still run.
    const auto contenders = makeContenders (argv[1]);
    if (cpu)
    {
        const double seconds = argc >= 5 ? std::strtod (argv[4], nullptr) : 60.0;
        // At least one run, because the median needs an element; text that is not a number parses
        // as 0 and also becomes 1.
        const int runs = argc == 6 ? std::max (1, (int) std::strtol (argv[5], nullptr, 10)) : 5;
        printCpu (contenders, argv[3], seconds, runs);
        return 0;
    }
    printLatencies (contenders);
    // The full scoring runs at both common rates, since the correctors are set up for the sample
    // rate they are given.
    for (double sr : { 44100.0, 48000.0 })
    {
        scoreHeldNotes (contenders, sr);
        scorePhrases (contenders, sr);
    }
    return 0;
}
