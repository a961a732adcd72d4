// Tuning accuracy of the pitch corrector on voice-like phrases.
//
// Renders a fixed set of sung phrases (glottal pulse through formant resonators, every
// note 20 ... 45 cents off the scale, with vibrato, slow wander, glides and rests,
// f0 from 90 to 800 Hz), runs them through PitchCorrector and measures the output with
// the tests' own reference estimator, which shares no code with the corrector. For
// every 10 ms frame in which the phrase is voiced it reports how far the output pitch
// lies from the nearest note of the phrase's scale. The uncorrected input is measured
// the same way as a baseline, and the estimator is checked against the known f0.
//
// A second table scores the generated onset voices (testing/OnsetVoices.h) on the
// generator's true f0, one row per case: settle time after each onset, the worst single
// period at onsets and note changes, the detector's octave-error share, the half- and
// one-and-a-half-pitch components, the change to pure breath, the voiced level, the rise
// of the band above 12 kHz at note changes; then, with correction 0 %, the level of
// Dry/Wet blends and the correlation with the input, and renders with different
// lead-in silences against each other.
//
// A third table (GestureTable.cpp) scores two-note leaps and the fixture recordings.
//
// The last table (RuleTable.cpp) counts, per case, how often each rule of the detector
// fired and how often it changed the answer (with --onsets-only: the onset voices only).
//
// Usage: zg_pitch_accuracy [--onsets-only | --gestures-only [--cases]]
// (prints the tables; exit code 0)

#include "AlignedCorrection.h"
#include "GestureTable.h"
#include "OnsetVoices.h"
#include "PitchCorrector.h"
#include "PitchTestVoices.h"
#include "RuleTable.h"
#include "Scales.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace
{
    using namespace pitchvoices;

    // key counts semitones above C (G is 7) and scale is an index into scaleTable. The one seed
    // drives the choice of notes, the style and the renderer's own random parts.
    struct PhraseRecipe
    {
        const char* name;
        // Bounds for the notes of the phrase; main also derives the estimator's search range from
        // them.
        double lowHz, highHz;
        int key, scale;
        Vowel vowel;
        uint32_t seed;
    };

    // Each phrase starts its own generator, so reordering or adding entries leaves the other
    // phrases as they are. The names are also the keys by which ruleRows pools counts and must
    // differ from one another and from the onset voices' names.
    const PhraseRecipe phrases[] {
        { "bass /a/ C major", 90.0, 180.0, 0, 1, Vowel::a, 11 },
        { "bass /o/ G minor", 95.0, 200.0, 7, 2, Vowel::o, 12 },
        { "baritone /e/ D major", 110.0, 260.0, 2, 1, Vowel::e, 13 },
        { "tenor /a/ A minor", 150.0, 400.0, 9, 2, Vowel::a, 14 },
        { "tenor /u/ C major", 160.0, 420.0, 0, 1, Vowel::u, 15 },
        { "alto /o/ F major", 200.0, 550.0, 5, 1, Vowel::o, 16 },
        { "soprano /a/ E minor", 300.0, 800.0, 4, 2, Vowel::a, 17 },
        { "soprano /i/ Bb major", 330.0, 800.0, 10, 1, Vowel::i, 18 },
    };

    // Scale notes in cents, folded into one octave from 0 up to, but not including, 1200. Key 9
    // with an interval of 300 gives 900 + 300 = 1200, which folds to 0. Folding can leave the list
    // out of ascending order.
    std::vector<double> pitchClasses (int key, int scale)
    {
        std::vector<double> classes;
        const auto& row = scaleTable[(size_t) scale];
        for (int i = 0; i < row.numNotes; ++i)
            classes.push_back (std::fmod (key * 100.0 + row.intervals[(size_t) i], 1200.0));
        return classes;
    }

    // The distance is taken around the octave, so each note is also tried one octave lower and
    // higher. For 1190 cents and a note at 0, the copy at 1200 gives 10 where the plain difference
    // would be 1190.
    double distanceToScale (double cents, const std::vector<double>& classes)
    {
        // floor rounds down for negative values too, so r is never negative: -30 becomes 1170.
        // std::fmod would keep the sign.
        const double r = cents - 1200.0 * std::floor (cents / 1200.0);
        double best = 1e9;
        for (double p : classes)
            for (double c : { p - 1200.0, p, p + 1200.0 })
                best = std::min (best, std::fabs (r - c));
        return best;
    }

    // Eight notes of the scale inside the range, each 20 ... 45 cents sharp or flat.
    std::vector<SungNote> composePhrase (const PhraseRecipe& recipe, std::mt19937& rng)
    {
        const auto classes = pitchClasses (recipe.key, recipe.scale);
        std::vector<double> notes;
        for (int octave = 0; octave < 11; ++octave)
            for (double p : classes)
            {
                const double cents = octave * 1200.0 + p;
                const double hz = hzFromCents (cents);
                // A factor of 1.03 is about 51 cents, more than the largest detuning of 45, so a
                // detuned note's centre stays inside the range. Vibrato may still carry the pitch
                // past it.
                if (hz >= recipe.lowHz * 1.03 && hz <= recipe.highHz / 1.03)
                    notes.push_back (cents);
            }
        // The walk below moves by index, so neighbours in the list must be neighbours in pitch;
        // pitchClasses does not promise that order.
        std::sort (notes.begin(), notes.end());

        // All random values come from one sequence. Adding or removing a draw changes every later
        // note, and the style drawn after them in phraseVoice, so figures before and after such a
        // change cannot be compared.
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        std::uniform_int_distribution<int> step (-2, 2);
        // Starts in the middle of the range. At least one scale note must lie in it, as the clamp
        // below needs an upper bound of 0 or more.
        int index = (int) notes.size() / 2;
        std::vector<SungNote> phrase;
        for (int n = 0; n < 8; ++n)
        {
            // A step of 0 repeats the note, and so does a step outward at either end of the range.
            index = std::clamp (index + step (rng), 0, (int) notes.size() - 1);
            // At most 45 cents, below the 50 at which a neighbouring semitone would become the
            // nearest note. A note 45 cents sharp is still 55 cents from the semitone above.
            const double detune = (20.0 + 25.0 * unit (rng)) * (unit (rng) < 0.5 ? -1.0 : 1.0);
            SungNote note;
            note.cents = notes[(size_t) index] + detune;
            note.seconds = 0.35 + 0.4 * unit (rng);
            // Only a note that follows another without a rest glides into it. The test of n comes
            // first because phrase is still empty for the first note.
            const bool legato = n > 0 && phrase.back().restAfterSeconds == 0.0;
            note.glideSeconds = legato ? 0.05 + 0.1 * unit (rng) : 0.0;
            // About three notes in ten are followed by a rest of 100 to 200 ms, and the last one
            // always is.
            note.restAfterSeconds = unit (rng) < 0.3 || n == 7 ? 0.1 + 0.1 * unit (rng) : 0.0;
            phrase.push_back (note);
        }
        return phrase;
    }

    // A recipe's phrase as sung at a rate.
    VoiceRender phraseVoice (const PhraseRecipe& recipe, double sr)
    {
        // sr is used only by renderPhrase, so a recipe has the same notes and style at every rate
        // and the tables for the rates describe the same singing.
        std::mt19937 rng (recipe.seed);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        const auto notes = composePhrase (recipe, rng);
        VoiceStyle style;
        style.vowel = recipe.vowel;
        style.vibratoDepthCents = 10.0 + 20.0 * unit (rng);
        style.vibratoRateHz = 4.5 + 2.0 * unit (rng);
        style.wanderCents = 3.0 + 5.0 * unit (rng);
        style.breathNoise = 0.05;
        style.seed = recipe.seed;
        return renderPhrase (notes, style, sr);
    }

    // frames counts only frames in which the estimator found a pitch; the others go to unpitched.
    // The shares within 5 and 10 cents therefore leave those out, while the last column divides by
    // both: 90 frames and 10 unpitched print 10 %.
    struct Tally
    {
        long frames = 0, within5 = 0, within10 = 0, unpitched = 0;

        void print (const char* label) const
        {
            std::printf ("  %-28s %7ld %8.1f %% %8.1f %% %8.1f %%\n", label, frames,
                         100.0 * within5 / std::max (1L, frames), 100.0 * within10 / std::max (1L, frames),
                         100.0 * unpitched / std::max (1L, frames + unpitched));
        }
    };

    // Shows how far the estimator itself can be trusted: a tuning error in the tables means little
    // below the error found here on a known f0.
    struct EstimatorCheck
    {
        long frames = 0, within2 = 0;
        double sumAbs = 0.0;
    };

    // steady is a part of all, not its complement: a frame without a glide is counted in both.
    struct Measurement
    {
        Tally all, steady;
        EstimatorCheck check;
    };

    constexpr double frameHopSeconds = 0.01;

    // Frames of `signal` whose source span (delay samples earlier) is voiced throughout.
    void measure (const std::vector<float>& signal, int delay, const VoiceRender& truth,
                  const std::vector<double>& classes, double minHz, double maxHz, double sr, Measurement& m)
    {
        // referencePitchHz receives a pointer and no length, so the loop must keep a whole span
        // inside the signal. Both calls need the same sr and minHz for the span to fit what is
        // read.
        const int span = referenceSpan (sr, minHz);
        const int hop = (int) std::lround (frameHopSeconds * sr);
        // Starts at the delay so that the first source position is 0. With a delay of 2000 and a
        // hop of 441, the second frame reads the signal at 2441 and the truth at 441.
        for (size_t pos = (size_t) delay; pos + (size_t) span < signal.size(); pos += (size_t) hop)
        {
            const size_t source = pos - (size_t) delay;
            // The source position only grows, so no later frame can fit either. Corrected signals
            // end here, since correct makes them longer than the sung voice.
            if (source + (size_t) span > truth.f0Hz.size())
                break;
            // One unvoiced sample drops the whole frame, whereas one gliding sample only keeps it
            // out of the steady tally.
            bool voiced = true, gliding = false;
            double logSum = 0.0;
            for (size_t k = source; k < source + (size_t) span; ++k)
            {
                voiced = voiced && truth.f0Hz[k] > 0.0f;
                gliding = gliding || truth.gliding[k] != 0;
                // Keeps log2 of 0 out of the sum. The sum is used only for frames voiced
                // throughout, where it has exactly span terms.
                if (truth.f0Hz[k] > 0.0f)
                    logSum += std::log2 ((double) truth.f0Hz[k]);
            }
            if (! voiced)
                continue;

            const double hz = referencePitchHz (signal.data() + pos, sr, minHz, maxHz);
            // The null pointer takes the place of the steady tally when the frame touches a glide.
            for (Tally* t : { &m.all, gliding ? nullptr : &m.steady })
            {
                if (t == nullptr)
                    continue;
                if (hz <= 0.0)
                {
                    ++t->unpitched;
                    continue;
                }
                const double d = distanceToScale (centsFromHz (hz), classes);
                ++t->frames;
                t->within5 += d <= 5.0 ? 1 : 0;
                t->within10 += d <= 10.0 ? 1 : 0;
            }
            if (delay == 0 && hz > 0.0)
            {
                // Compares with the mean of log f0 over the span, the same as the geometric mean
                // pitch, so vibrato up and down in cents balances out. An estimate of 441 Hz for a
                // steady 440 Hz is 3.9 cents off and misses the 2 cent limit.
                const double error = std::fabs (1200.0 * (std::log2 (hz) - logSum / span));
                ++m.check.frames;
                m.check.within2 += error <= 2.0 ? 1 : 0;
                m.check.sumAbs += error;
            }
        }
    }

    // Builds a new corrector for each call, so no state passes from one phrase or retune time to
    // the next. The output is not shifted: out[i + latency] belongs to input[i], and latency is
    // written for the caller.
    std::vector<float> correct (const std::vector<float>& input, double sr, const PhraseRecipe& recipe, float retuneMs, int& latency)
    {
        PitchCorrector corrector;
        corrector.prepare (sr);
        PitchParams params;
        params.key = recipe.key;
        params.scale = recipe.scale;
        params.retuneMs = retuneMs;
        corrector.setParams (params, false);
        latency = corrector.getLatency();

        // Zeros are fed in after the input ends; the first latency samples of them bring out the
        // end of the phrase, and 4096 more follow.
        std::vector<float> out (input.size() + (size_t) latency + 4096, 0.0f);
        for (size_t i = 0; i < out.size(); ++i)
            out[i] = corrector.processSample (i < input.size() ? input[i] : 0.0f);
        return out;
    }

    // ---- Onset voices ---------------------------------------------------------------

    struct CorrectedRun
    {
        std::vector<float> output; // latency removed: output[n] belongs to input[n]
        // Unvoiced marks in steady voice count in steadyMarks but cannot be octave errors, so a
        // detector that gives up does not raise the error share.
        long steadyMarks = 0, octaveErrors = 0;
    };

    // Chromatic, retune 0, the given correction amount; every detector mark is checked
    // against the true f0 at its time (steady voice only).
    CorrectedRun correctAligned (const onsetvoices::OnsetVoice& v, double sr, float amount, size_t leadIn = 0)
    {
        const auto& f0 = v.voice.f0Hz;
        CorrectedRun run;
        // Kept outside the callback so that each call goes on from the first mark not yet read and
        // none is counted twice.
        int64_t marksSeen = 0;
        run.output = testvoices::alignedCorrection (v.voice.samples, sr, amount, leadIn, [&] (const PitchCorrector& c) {
            const auto& detector = c.getDetector();
            for (; marksSeen < detector.getMarkCount(); ++marksSeen)
            {
                const PitchMark m = detector.getMark (marksSeen);
                // Mark times include the silence put in front: with a lead-in of 1000, a mark at
                // 5000 belongs to sample 4000 of the voice.
                const int64_t t = m.time - (int64_t) leadIn;
                // Has to come before the f0 lookup, which does no range check of its own; a mark
                // inside the lead-in has a negative t.
                if (! onsetvoices::heldSteadyUntil (v, t, sr))
                    continue;
                ++run.steadyMarks;
                const double cents = 1200.0 * ((double) m.log2Hz - std::log2 ((double) f0[(size_t) t]));
                // The limit is half an octave, so besides half and double pitch an estimate a
                // fifth away, 702 cents, counts as an error too.
                run.octaveErrors += m.voiced && std::fabs (cents) > 600.0 ? 1 : 0;
            }
        });
        return run;
    }

    // For the phrases plain stays empty; printOnsetTable recognises that by its empty samples and
    // runs no second correction.
    struct OnsetCase
    {
        onsetvoices::OnsetVoice voice;
        onsetvoices::OnsetVoice plain; // held notes: the same pulses without noise or breath
    };

    // The names of these cases must be the same at every rate, because ruleRows pools the rates by
    // name.
    std::vector<OnsetCase> onsetCases (double sr)
    {
        using namespace onsetvoices;
        std::vector<OnsetCase> cases;
        // Each about 30 cents off a note, so the correction shows.
        for (double hz : { 81.0, 112.0, 145.0, 199.0, 258.0, 355.0, 460.0, 646.0, 870.0, 1000.0 })
            for (Onset o : { Onset::hard, Onset::breathy })
            {
                // 460 Hz is sung on /o/, 646 Hz on /a/.
                const Vowel vowel = hz > 500.0 ? Vowel::a : Vowel::o;
                cases.push_back ({ heldNote (hz, vowel, o, sr), heldNote (hz, vowel, o, sr, 0.2, true) });
            }
        // The phrases are moved out of the temporary list, which lives until the loop ends, so
        // their samples are not copied.
        for (auto& v : onsetvoices::onsetPhrases (sr))
            cases.push_back ({ std::move (v), {} });
        return cases;
    }

    // 1e8 ms is more than a day, longer than any voice here, so larger values can only mean that
    // the output did not settle.
    std::string formatMs (double ms)
    {
        char text[32];
        if (ms > 1e8)
            std::snprintf (text, sizeof (text), "never");
        else
            std::snprintf (text, sizeof (text), "%.1f", ms);
        return text;
    }

    // Level of the difference between two signals. b must be at least as long as a, whose length
    // sets the loop. A constant difference of 0.001 gives -60 dB; identical signals give -300 dB
    // from the added 1e-30 instead of minus infinity.
    double rmsDb (const std::vector<float>& a, const std::vector<float>& b)
    {
        double e = 0.0;
        for (size_t n = 0; n < a.size(); ++n)
            e += ((double) a[n] - b[n]) * ((double) a[n] - b[n]);
        return 10.0 * std::log10 (e / (double) std::max<size_t> (1, a.size()) + 1e-30);
    }

    // Corrects every case at 100 % and at 0 %, and held notes once more in their plain form. All
    // scores compare sample by sample with the input or the true f0, which works because
    // correctAligned has already removed the latency.
    void printOnsetTable (double sr)
    {
        using namespace onsetvoices;
        std::printf ("%.0f Hz, onset voices (chromatic, retune 0 ms, correction 100 %%)\n", sr);
        std::printf ("  %-20s %-22s %7s %7s %7s %7s %7s %7s %8s %8s %8s\n", "case", "settle ms per onset", "period%",
                     "octave%", "sub dB", "(input)", "plain", "breath", "level dB", "HF dB", "wet0 r");
        for (const auto& onsetCase : onsetCases (sr))
        {
            const auto& v = onsetCase.voice;
            const auto run = correctAligned (v, sr, 1.0f);
            // -200 in the plain column marks a case without a plain rendering; it is not a
            // measured level.
            const double plainSub = onsetCase.plain.voice.samples.empty()
                                      ? -200.0
                                      : worstSubharmonicDb (correctAligned (onsetCase.plain, sr, 1.0f).output, onsetCase.plain, sr);
            const auto& x = v.voice.samples;
            std::string settles;
            double worstPeriod = 0.0;
            for (size_t onset : v.onsets)
            {
                settles += (settles.empty() ? "" : " ") + formatMs (settleMs (run.output, v, onset, sr));
                worstPeriod = std::max (worstPeriod, worstPeriodPercent (run.output, x, v, onset, sr));
            }
            // Note changes add to the worst period only; settle times are listed for onsets alone.
            for (size_t change : v.changes)
                worstPeriod = std::max (worstPeriod, worstPeriodPercent (run.output, x, v, change, sr));
            // Keeps the column at 22 characters: 19 of the list and three dots. The cut can fall
            // inside a number.
            if (settles.size() > 22)
                settles = settles.substr (0, 19) + "...";
            int altered = 0;
            const double breath = worstBreathChangeDb (run.output, x, v, sr, &altered);
            char breathText[32];
            // The level is printed only when at least one window changed: 3 windows with a worst
            // change of -12.4 dB read 3@-12.
            std::snprintf (breathText, sizeof (breathText), altered == 0 ? "same" : "%d@%.0f", altered, breath);

            // Correction 0 %: the output should be the input itself.
            const auto dry = correctAligned (v, sr, 0.0f);
            // Sums for a normalised correlation over voiced samples. It is 1 for any scaled copy
            // of the input, so a plain gain error does not show here but in the level column. The
            // small term in the root gives 0 instead of 0 / 0 when nothing is voiced.
            double c = 0.0, ex = 0.0, ey = 0.0;
            for (size_t n = 0; n < x.size(); ++n)
                if (v.voice.f0Hz[n] > 0.0f)
                {
                    c += (double) x[n] * dry.output[n];
                    ex += (double) x[n] * x[n];
                    ey += (double) dry.output[n] * dry.output[n];
                }
            std::printf ("  %-20s %-22s %7.1f %7.1f %7.1f %7.1f %7.1f %7s %8.2f %8.1f %8.4f\n", v.name.c_str(),
                         settles.c_str(), worstPeriod, 100.0 * run.octaveErrors / std::max (1L, run.steadyMarks),
                         worstSubharmonicDb (run.output, v, sr), worstSubharmonicDb (x, v, sr), plainSub, breathText,
                         voicedLevelDb (run.output, x, v, sr),
                         worstHighBandRiseDb (run.output, x, v, sr), c / std::sqrt (ex * ey + 1e-30));
        }

        // Dry/Wet blends at correction 0 % on two phrases, and lead-in silences.
        for (const auto& v : { syllables (210.0, sr, 4), fastRun (440.0, sr, 6) })
        {
            const auto dry = correctAligned (v, sr, 0.0f);
            const auto& x = v.voice.samples;
            std::printf ("  %-20s Dry/Wet level dB at 0/25/50/75/100 %%:", v.name.c_str());
            // If the wet signal equals the input, every mix gives 0 dB. A delay or phase shift
            // between the two would show as a loss at the middle mixes; an inverted copy would
            // cancel completely at 50 %.
            for (double mix : { 0.0, 0.25, 0.5, 0.75, 1.0 })
            {
                double ex = 0.0, ey = 0.0;
                for (size_t n = 0; n < x.size(); ++n)
                {
                    const double y = mix * dry.output[n] + (1.0 - mix) * x[n];
                    ex += (double) x[n] * x[n];
                    ey += y * y;
                }
                std::printf (" %.2f", 10.0 * std::log10 (ey / ex));
            }
            std::printf ("\n  %-20s lead-in difference dBFS RMS for 1/17/64/1000/4097/10000 samples:", "");
            // Here plain is the run without lead-in, the reference for the differences, not a
            // voice without noise.
            const auto plain = correctAligned (v, sr, 1.0f);
            // The lead-in is taken out again before the comparison, so equal results print -300.
            // Higher values show that the output depends on when the voice starts.
            for (size_t lead : { 1, 17, 64, 1000, 4097, 10000 })
                std::printf (" %.0f", rmsDb (correctAligned (v, sr, 1.0f, lead).output, plain.output));
            std::printf ("\n");
        }
        std::printf ("\n");
    }
}

namespace
{
    // The rule table's cases: the onset voices, and without onsetsOnly the phrases, the
    // gesture groups and the fixtures; each at 44.1, 48 and 96 kHz pooled.
    std::vector<RuleRow> ruleRows (bool onsetsOnly)
    {
        std::vector<RuleRow> rows;
        // Adds to the row of that name or appends a new one. Rows therefore keep the order of the
        // first rate, and a case rendered at three rates ends up as one row with the three counts
        // summed.
        auto pooled = [&rows] (const std::string& name, const RuleCounts& counts) {
            for (auto& row : rows)
                if (row.name == name)
                {
                    row.counts += counts;
                    return;
                }
            rows.push_back ({ name, counts });
        };
        for (double sr : { 44100.0, 48000.0, 96000.0 })
            for (const auto& onsetCase : onsetCases (sr))
                pooled (onsetCase.voice.name, countRules (onsetCase.voice.voice.samples, sr));
        if (onsetsOnly)
            return rows;
        for (double sr : { 44100.0, 48000.0, 96000.0 })
            for (const auto& recipe : phrases)
                pooled (recipe.name, countRules (phraseVoice (recipe, sr).samples, sr));
        // These rows arrive complete and bypass pooled, so a name already in the list would give a
        // second row instead of being merged.
        for (auto& row : gestureRuleRows())
            rows.push_back (std::move (row));
        for (auto& row : fixtureRuleRows())
            rows.push_back (std::move (row));
        return rows;
    }
}

// Options are read by position: the mode must be the first argument, and --cases counts only as
// the second one after --gestures-only. Anything else is ignored and gives the full run.
int main (int argc, char** argv)
{
    const bool onsetsOnly = argc > 1 && std::string (argv[1]) == "--onsets-only";
    if (argc > 1 && std::string (argv[1]) == "--gestures-only")
    {
        printGestureTable (argc > 2 && std::string (argv[2]) == "--cases");
        return 0;
    }
    std::printf ("Onset voices scored on the generator's true f0. Columns: time from each onset until the\n"
                 "output stays within 10 cents of its note for 20 ms (each reading compares the target period\n"
                 "before a time with the one after it); the worst single period within 60 ms of an onset or\n"
                 "note change (%% off the nearest of the notes the true f0 passes over the span read; where\n"
                 "the output is still the input, or neither repeats clearly, the period is the singer's and\n"
                 "not scored); detector marks an octave or more off the true f0 (%% of steady marks); the\n"
                 "worst half- or 1.5-pitch component (dB against the fundamental, 80 ms windows) in the\n"
                 "output, the input, and the output for the same note without aspiration noise or breath\n"
                 "(plain: what the corrector adds itself, where noise does not fill the band); 10 ms\n"
                 "breath windows changed (count@worst dB against the breath); voiced level out/in; the rise\n"
                 "of the band above 12 kHz around onsets and changes; at correction 0 %% the correlation of\n"
                 "output and input while voiced.\n\n");
    for (double sr : { 44100.0, 48000.0, 96000.0 })
        printOnsetTable (sr);
    // Leaves after the onset tables with a rule table limited to the same voices, so the phrases
    // are neither rendered nor corrected.
    if (onsetsOnly)
    {
        printRuleTable (ruleRows (true));
        return 0;
    }

    std::printf ("Pitch corrector tuning accuracy on %d voice-like phrases (8 notes each, 20-45 cents off key,\n"
                 "vibrato 10-30 cents, glides, rests; f0 90-800 Hz). Frames of %.0f ms, voiced in the source.\n"
                 "Columns: voiced frames with a reference pitch; share within 5 and 10 cents of the nearest scale\n"
                 "note; share of voiced frames the reference estimator found no pitch in.\n\n",
                 (int) (sizeof (phrases) / sizeof (phrases[0])), frameHopSeconds * 1000.0);

    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        // New for each rate and shared by all phrases, so the rows pool frames and a longer phrase
        // weighs more.
        Measurement retune0, retune15, input;
        double totalSeconds = 0.0;
        for (const auto& recipe : phrases)
        {
            const auto voice = phraseVoice (recipe, sr);
            totalSeconds += (double) voice.samples.size() / sr;

            const auto classes = pitchClasses (recipe.key, recipe.scale);
            // The search range is wider than the sung one, so a moderately wrong pitch is measured
            // rather than lost: the first bass phrase, 90 to 180 Hz, is searched from 63 to 270
            // Hz. With the present phrases neither 60 nor 1600 takes effect; the extremes are 63
            // and 1200 Hz.
            const double minHz = std::max (60.0, recipe.lowHz * 0.7), maxHz = std::min (1600.0, recipe.highHz * 1.5);

            int latency = 0;
            measure (correct (voice.samples, sr, recipe, 0.0f, latency), latency, voice, classes, minHz, maxHz, sr, retune0);
            measure (correct (voice.samples, sr, recipe, 15.0f, latency), latency, voice, classes, minHz, maxHz, sr, retune15);
            // The input has no latency, and its delay of 0 is also what makes measure fill the
            // estimator check printed below.
            measure (voice.samples, 0, voice, classes, minHz, maxHz, sr, input);
        }

        std::printf ("%.0f Hz, %.1f s of phrases\n", sr, totalSeconds);
        std::printf ("  %-28s %7s %10s %10s %10s\n", "", "frames", "<=5 c", "<=10 c", "no pitch");
        retune0.all.print ("corrected, retune 0 ms");
        retune0.steady.print ("  without glides");
        retune15.all.print ("corrected, retune 15 ms");
        retune15.steady.print ("  without glides");
        input.all.print ("input (uncorrected)");
        std::printf ("  reference estimator on the input vs the known f0: mean |error| %.2f cents, %.1f %% within 2 cents\n\n",
                     input.check.sumAbs / std::max (1L, input.check.frames),
                     100.0 * input.check.within2 / std::max (1L, input.check.frames));
    }
    // Without an argument the gesture table leaves out the lines per case; they are available only
    // through --gestures-only --cases.
    printGestureTable();
    printRuleTable (ruleRows (false));
    return 0;
}
