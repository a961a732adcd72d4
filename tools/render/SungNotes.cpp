#include "SungNotes.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The median over 180 ms takes out vibrato from 5 to 7 Hz (the window spans
    // about one cycle, whose middle is the note's centre) while a note change still
    // shows as a ramp whose middle falls on the change itself.
    constexpr double averagingSeconds = 0.18;
    constexpr double minimumNoteSeconds = 0.06;
    // Where a note change is placed exactly: five analysis frames at 2.5 ms.
    constexpr double lightAveragingSeconds = 0.0125;
    // The smoothed pitch moves by less than this over +-15 ms while a note is held;
    // a change of two semitones or more ramps at 1.1 c/ms or faster.
    constexpr double settledSlopeCentsPerMs = 0.6;
    constexpr double slopeSpanSeconds = 0.015;
    // A held stretch shorter than the smoothing window whose sung pitch lies closer
    // than this to the note before belongs to that note: its vibrato swung over a
    // semitone boundary as the next note came into the window.
    constexpr double sameNoteCents = 50.0;
    // Voicing dropouts up to this long inside a sung note do not end it.
    constexpr double bridgedGapSeconds = 0.02;

    struct Run
    {
        size_t begin, end; // frames [begin, end)
    };

    std::vector<Run> voicedRuns (const PitchAnalysis& a)
    {
        const auto bridge = (size_t) std::lround (bridgedGapSeconds / a.hopSeconds());
        std::vector<Run> runs;
        const auto& f = a.frames;
        size_t i = 0;
        while (i < f.size())
        {
            if (! f[i].voiced)
            {
                ++i;
                continue;
            }
            Run run { i, i };
            size_t j = i;
            while (j < f.size())
            {
                if (f[j].voiced)
                {
                    run.end = ++j;
                    continue;
                }
                size_t gapEnd = j;
                while (gapEnd < f.size() && ! f[gapEnd].voiced)
                    ++gapEnd;
                if (gapEnd - j > bridge || gapEnd == f.size())
                    break;
                j = gapEnd;
            }
            runs.push_back (run);
            i = run.end;
        }
        return runs;
    }

    double median (std::vector<double> v)
    {
        if (v.empty())
            return 0.0;
        const auto middle = v.begin() + (std::ptrdiff_t) (v.size() / 2);
        std::nth_element (v.begin(), middle, v.end());
        return *middle;
    }

    // The note is the held semitone, or for a slide the nearest one to its median.
    void describeNote (const PitchAnalysis& a, size_t begin, size_t end, const int* heldSemitone, FoundNote& note)
    {
        std::vector<double> sung;
        double levelSum = 0.0;
        for (size_t i = begin; i < end; ++i)
            if (a.frames[i].voiced)
            {
                sung.push_back (a.frames[i].detectedCents);
                levelSum += std::pow (10.0, a.frames[i].levelDb / 10.0);
            }

        note.startSeconds = a.frameTime (begin);
        note.endSeconds = a.frameTime (end);
        note.voicedSeconds = (double) sung.size() * a.hopSeconds();
        note.medianCents = median (sung);
        note.midiNote = heldSemitone != nullptr ? *heldSemitone : (int) std::lround (note.medianCents / 100.0);
        note.levelDb = sung.empty() || levelSum <= 0.0 ? -200.0 : 10.0 * std::log10 (levelSum / (double) sung.size());
        // -60 dBFS and below is velocity 1, 0 dBFS is 127.
        note.velocity = (int) std::clamp (std::lround (1.0 + 126.0 * (note.levelDb + 60.0) / 60.0), 1L, 127L);

        const double centre = note.midiNote * 100.0;
        double sb = 0, sbb = 0, sa = 0, saa = 0;
        int n = 0;
        for (size_t i = begin; i < end; ++i)
        {
            if (! a.frames[i].voiced)
                continue;
            const double before = a.frames[i].detectedCents - centre;
            const double after = a.frames[i].outputCents - centre;
            sb += before;
            sbb += before * before;
            sa += after;
            saa += after * after;
            ++n;
        }
        if (n > 0)
        {
            note.meanDeviationBefore = sb / n;
            note.meanDeviationAfter = sa / n;
            note.spreadBefore = std::sqrt (std::max (0.0, sbb / n - note.meanDeviationBefore * note.meanDeviationBefore));
            note.spreadAfter = std::sqrt (std::max (0.0, saa / n - note.meanDeviationAfter * note.meanDeviationAfter));
        }
    }

    void findNotesInRun (const PitchAnalysis& a, const Run& run, std::vector<FoundNote>& notes)
    {
        const double hop = a.hopSeconds();
        const auto minFrames = (size_t) std::lround (minimumNoteSeconds / hop);
        if (run.end - run.begin < minFrames)
            return;

        const auto n = run.end - run.begin;
        const auto half = (size_t) std::lround (0.5 * averagingSeconds / hop);
        const auto span = (size_t) std::max (1L, std::lround (slopeSpanSeconds / hop));

        // Running median over the window: the middle of a vibrato cycle like a mean,
        // but deaf to the few wild frames a detector gives as a note fades out.
        // Near the start and end of a run the window keeps its full length and moves
        // inside the run: a window cut short would see only part of a vibrato cycle.
        const size_t width = 2 * half + 1;
        std::vector<double> mean (n, 0.0), window;
        window.reserve (width);
        for (size_t i = 0; i < n; ++i)
        {
            const size_t lo = std::min (i > half ? i - half : 0, n > width ? n - width : 0);
            const size_t hi = std::min (n, lo + width);
            window.clear();
            for (size_t k = lo; k < hi; ++k)
                if (a.frames[run.begin + k].voiced)
                    window.push_back (a.frames[run.begin + k].detectedCents);
            mean[i] = window.empty() ? (i > 0 ? mean[i - 1] : 0.0) : median (window);
        }

        // The same pitch over a few frames only: deaf to a single wild frame, but not
        // to vibrato.
        const auto lightHalf = (size_t) std::max (1L, std::lround (0.5 * lightAveragingSeconds / hop));
        std::vector<double> light (n, 0.0);
        for (size_t i = 0; i < n; ++i)
        {
            window.clear();
            for (size_t k = i > lightHalf ? i - lightHalf : 0; k < std::min (n, i + lightHalf + 1); ++k)
                if (a.frames[run.begin + k].voiced)
                    window.push_back (a.frames[run.begin + k].detectedCents);
            light[i] = window.empty() ? mean[i] : median (window);
        }

        std::vector<int> semitone (n);
        std::vector<bool> settled (n);
        for (size_t i = 0; i < n; ++i)
        {
            semitone[i] = (int) std::lround (mean[i] / 100.0);
            const size_t lo = i > span ? i - span : 0;
            const size_t hi = std::min (n - 1, i + span);
            const double slope = std::fabs (mean[hi] - mean[lo]) / ((double) (hi - lo) * hop * 1000.0 + 1e-9);
            // Within half a window of either end the smoothed pitch is held flat by
            // the moved window and says nothing about settling: a scoop into the
            // first note or a fall off the last is no note of its own.
            const bool nearEdge = i < half || i + half >= n;
            settled[i] = ! nearEdge && slope < settledSlopeCentsPerMs;
        }

        // Stretches of one semitone that hold it, settled, for 60 ms or more.
        struct Held
        {
            size_t begin, end;
            int semitone;
        };
        auto sungLevel = [&] (size_t begin, size_t end) {
            std::vector<double> values;
            for (size_t i = begin; i < end; ++i)
                if (settled[i])
                    values.push_back (mean[i]);
            return median (values);
        };
        std::vector<Held> held;
        for (size_t i = 0; i < n;)
        {
            size_t j = i;
            size_t settledFrames = 0;
            while (j < n && semitone[j] == semitone[i])
            {
                if (settled[j])
                    ++settledFrames;
                ++j;
            }
            if (settledFrames >= minFrames)
            {
                const bool brief = (double) (j - i) * hop < averagingSeconds;
                if (! held.empty()
                    && (held.back().semitone == semitone[i]
                        || (brief && std::fabs (sungLevel (i, j) - sungLevel (held.back().begin, held.back().end)) < sameNoteCents)))
                    held.back().end = j;
                else
                    held.push_back ({ i, j, semitone[i] });
            }
            i = j;
        }

        if (held.empty())
        {
            // A slide that never settles is one note.
            FoundNote note;
            describeNote (a, run.begin, run.end, nullptr, note);
            notes.push_back (note);
            return;
        }

        // Between two held notes the change lies where the smoothed pitch crosses
        // the middle between the two pitches as sung (not the semitones: a singer
        // sharp on one note and flat on the next would move the crossing).
        std::vector<size_t> starts { 0 };
        for (size_t k = 1; k < held.size(); ++k)
        {
            const double middle = 0.5 * (sungLevel (held[k - 1].begin, held[k - 1].end) + sungLevel (held[k].begin, held[k].end));
            const bool rising = held[k].semitone > held[k - 1].semitone;
            // The crossing nearest to where the new semitone begins, within half a
            // window either way (a close step may cross more than once).
            const size_t from = std::max (held[k].begin > half ? held[k].begin - half : 0, starts.back() + 1);
            const size_t to = std::min (held[k].end, held[k].begin + half);
            size_t change = std::max (held[k].begin, starts.back() + 1);
            size_t bestDistance = n;
            for (size_t i = std::max<size_t> (from, 1); i < to; ++i)
            {
                const bool crosses = rising ? (mean[i - 1] < middle && mean[i] >= middle)
                                            : (mean[i - 1] > middle && mean[i] <= middle);
                const size_t distance = i > held[k].begin ? i - held[k].begin : held[k].begin - i;
                if (crosses && distance < bestDistance)
                {
                    bestDistance = distance;
                    change = i;
                }
            }
            // The 180 ms median places a step late or early by up to a quarter of a
            // vibrato cycle when vibrato on one note nearly reaches the middle. The
            // lightly smoothed pitch crosses the middle where the voice really moved:
            // of its crossings, the one nearest the median's is the change.
            size_t refined = change, refinedDistance = half + 1;
            const size_t lo = std::max ({ change > half ? change - half : 0, starts.back() + 1, lightHalf + 1 });
            const size_t hi = std::min (change + half, held[k].end);
            for (size_t i = lo; i < hi && i + lightHalf < n; ++i)
            {
                const double before = light[i - 1], after = light[i];
                const bool crosses = rising ? (before < middle && after >= middle) : (before > middle && after <= middle);
                const size_t distance = i > change ? i - change : change - i;
                if (crosses && distance < refinedDistance)
                {
                    refinedDistance = distance;
                    refined = i;
                }
            }
            starts.push_back (refined);
        }
        starts.push_back (n);

        for (size_t k = 0; k + 1 < starts.size(); ++k)
        {
            FoundNote note;
            describeNote (a, run.begin + starts[k], run.begin + starts[k + 1], &held[k].semitone, note);
            notes.push_back (note);
        }
    }
}

std::vector<FoundNote> findSungNotes (const PitchAnalysis& analysis)
{
    std::vector<FoundNote> notes;
    if (analysis.hopSamples <= 0)
        return notes;
    for (const auto& run : voicedRuns (analysis))
        findNotesInRun (analysis, run, notes);
    return notes;
}

std::string midiNoteName (int midiNote)
{
    static const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitchClass = ((midiNote % 12) + 12) % 12;
    const int octave = (midiNote - pitchClass) / 12 - 1;
    return std::string (names[pitchClass]) + std::to_string (octave);
}
