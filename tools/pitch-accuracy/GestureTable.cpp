/*
 * Renders synthetic two-note gestures and one recorded voice, runs them through the pitch
 * corrector and prints how well detector and output follow the true pitch. printGestureTable hands
 * the gesture groups to threads in batches. Each thread runs measureGroup, which pools all cases
 * of its group into one GroupRow and writes case lines into a string of its own, so the threads
 * share no result they write to. Rows are printed in group order once every batch is done. The
 * fixture rows follow on the calling thread.
 */
#include "GestureTable.h"

#include "Fixtures.h"
#include "GestureVoices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace
{
    using namespace gesturevoices;

    // The floor of 1 on whole turns an empty count into 0 % instead of a division by zero: 3 of
    // 120 gives 2.5, 0 of 0 gives 0.
    double percent (long part, long whole) { return 100.0 * (double) part / (double) std::max (1L, whole); }

    // Holds sums, not averages of percentages, so a case with more marks or frames weighs more in
    // its row. The suffixes 0 and 15 are the retune time in ms.
    struct GroupRow
    {
        std::array<long, 2> marks {}, octaveOff {};
        long frames0 = 0, within0 = 0, framesMajor = 0, withinMajor = 0;
        double worstExcess0 = -1e9, worstExcess15 = -1e9; // output minus max (input + 6, -60), dB
        // The level of the run with the largest excess, which need not be the highest level in the
        // row.
        double worstSub0 = -200.0, worstSub15 = -200.0;
        int subFailures = 0, runs = 0;
    };

    // Ranks runs by how far they pass their limit, not by level. Input -40 and output -36 dB: the
    // limit is -34, the excess -2. Input -80 and output -50 dB: the limit is -60, the excess 10,
    // so the row shows -50 although -36 is louder.
    void addSub (const GestureScore& s, double& worstExcess, double& worstSub, GroupRow& row)
    {
        const double excess = s.subDb - std::max (s.inputSubDb + 6.0, -60.0);
        if (excess > worstExcess)
        {
            worstExcess = excess;
            worstSub = s.subDb;
        }
        // The verdict comes from subharmonicsHeld, so changing the limit above moves the worst
        // values but not this count.
        row.subFailures += subharmonicsHeld (s) ? 0 : 1;
        ++row.runs;
    }

    // Runs on a worker thread and writes only to its own row and to caseLines, which must outlive
    // the call and belong to this group alone. Each case is scored six times: twice on the noisy
    // voice, four times on the plain one.
    GroupRow measureGroup (const GestureGroup& group, bool perCase, std::string& caseLines)
    {
        GroupRow row;
        for (const auto& c : gestureCases (group))
        {
            const auto voice = renderGesture (c);
            const double sr = c.sampleRate;
            // Octave marks are taken from this run only; the C major run below adds nothing but
            // its 5 cent share.
            const auto chromatic0 = scoreGesture (voice, sr, gestureParams (0.0f, false));
            if (perCase)
            {
                char line[256];
                std::snprintf (line, sizeof (line), "    %-44s %4ld/%-4ld %4ld/%-4ld %6.1f %%\n", caseName (c).c_str(),
                               chromatic0.octaveOff[0], chromatic0.marks[0], chromatic0.octaveOff[1], chromatic0.marks[1],
                               percent (chromatic0.within5, chromatic0.frames));
                caseLines += line;
            }
            for (size_t k = 0; k < 2; ++k)
            {
                row.marks[k] += chromatic0.marks[k];
                row.octaveOff[k] += chromatic0.octaveOff[k];
            }
            row.frames0 += chromatic0.frames;
            row.within0 += chromatic0.within5;
            const auto major0 = scoreGesture (voice, sr, gestureParams (0.0f, true));
            row.framesMajor += major0.frames;
            row.withinMajor += major0.within5;
            const auto plain = renderGesture (c, true);
            // The retune time selects the worst pair, the scale does not, so each pair covers
            // chromatic and major together and every case adds four runs.
            for (bool major : { false, true })
            {
                addSub (scoreGesture (plain, sr, gestureParams (0.0f, major)), row.worstExcess0, row.worstSub0, row);
                addSub (scoreGesture (plain, sr, gestureParams (15.0f, major)), row.worstExcess15, row.worstSub15, row);
            }
        }
        return row;
    }

    void printFixtureRows()
    {
        std::printf ("Fixture recordings (testing/data; C major, retune 0 ms): detector marks an octave or more off\n"
                     "the true f0 in each held stretch (voiced, no glide, 20 ms in from either end), and the worst half- or\n"
                     "1.5-pitch component of output and input (dB against the fundamental).\n");
        for (const char* name : { "soprano-e5-44k" })
        {
            const auto fixture = fixtures::loadFixture (name);
            const auto& v = fixture.voice;
            const double sr = fixture.sampleRate;
            const auto stretches = fixtures::heldStretches (v, sr);
            std::vector<long> marks (stretches.size(), 0), off (stretches.size(), 0);
            // Lives outside the callback, so each mark is read once however often the callback is
            // called.
            int64_t seen = 0;
            const auto margin = (int64_t) std::lround (0.02 * sr);
            const auto y = testvoices::alignedCorrection (v.voice.samples, sr, gestureParams (0.0f, true), 0, [&] (const PitchCorrector& c) {
                const auto& detector = c.getDetector();
                for (; seen < detector.getMarkCount(); ++seen)
                {
                    const PitchMark m = detector.getMark (seen);
                    for (size_t k = 0; k < stretches.size(); ++k)
                    {
                        // Marks outside the stretch less 20 ms at each end are dropped before
                        // their time is used as an index. At 44.1 kHz the margin is 882 samples,
                        // so a stretch from 1000 to 50000 counts times 1882 to 49117.
                        if (m.time < (int64_t) stretches[k].first + margin || m.time >= (int64_t) stretches[k].second - margin)
                            continue;
                        ++marks[k];
                        const double cents = 1200.0 * ((double) m.log2Hz - std::log2 ((double) v.voice.f0Hz[(size_t) m.time]));
                        // A mark at half the true pitch is -1200 cents off and counts. Unvoiced
                        // marks stay in the total but are not errors.
                        off[k] += m.voiced && std::fabs (cents) > 600.0 ? 1 : 0;
                    }
                }
            });
            std::printf ("  %-20s", name);
            for (size_t k = 0; k < stretches.size(); ++k)
                std::printf ("  %.2f-%.2f s (%.0f Hz): %ld/%ld off", (double) stretches[k].first / sr,
                             (double) stretches[k].second / sr, (double) v.voice.f0Hz[(stretches[k].first + stretches[k].second) / 2],
                             off[k], marks[k]);
            std::printf ("\n  %-20s  half/1.5 pitch: output %.1f dB, input %.1f dB\n\n", "",
                         onsetvoices::worstSubharmonicDb (y, v, sr),
                         onsetvoices::worstSubharmonicDb (v.voice.samples, v, sr, false));
        }
    }
}

void printGestureTable (bool perCase)
{
    std::printf ("Two-note gestures (testing/GestureVoices.h): leaps of 3 ... 24 semitones up and down, legato\n"
                 "(jump, glide 8 / 30 ms) or after a 40 ms gap, low voice from A2 and high voice from A3 (top <= 900 Hz),\n"
                 "every note 20-45 c off with 8 c vibrato, four vowels, 44.1 / 48 / 96 kHz; each row pools both voices at\n"
                 "the three rates. Columns: detector marks an octave or more off the true f0 while the first and the\n"
                 "second note hold their pitch (%% of marks); output within 5 c of its note from 150 ms into each note,\n"
                 "retune 0 ms, chromatic and C major (%% of 5 ms readings); the worst half- or 1.5-pitch component at\n"
                 "retune 0 and 15 ms, chromatic and C major, on the same gestures without aspiration noise (dB against\n"
                 "the fundamental), with the runs of the row whose component exceeds both the input's own + 6 dB and\n"
                 "-60 dB. --cases: octave-off marks of each note and the share within 5 c, per case, chromatic.\n\n");
    // The widths must match those of the row format below. The labels are arguments, so their %
    // signs are not doubled.
    std::printf ("  %-22s %7s %7s %8s %8s %8s %8s %7s\n", "gesture", "oct%1st", "oct%2nd", "<=5c r0", "major", "sub r0",
                 "sub r15", "sub bad");
    const auto groups = gestureGroups();
    std::vector<std::future<GroupRow>> rows;
    // Sized before any thread starts and not resized afterwards, because each thread holds a
    // reference to its element.
    std::vector<std::string> caseLines (groups.size());
    // hardware_concurrency may return 0; a step of 0 would keep the batch loop from advancing.
    const size_t workers = std::max (1u, std::thread::hardware_concurrency());
    std::vector<GroupRow> results (groups.size());
    for (size_t first = 0; first < groups.size(); first += workers)
    {
        rows.clear();
        // std::async copies its arguments, so every thread has its own group; std::ref passes the
        // string itself for the thread to fill.
        for (size_t g = first; g < std::min (groups.size(), first + workers); ++g)
            rows.push_back (std::async (std::launch::async, measureGroup, groups[g], perCase, std::ref (caseLines[g])));
        // get waits for the thread and rethrows what it threw. A batch ends with its slowest
        // group: 20 groups on 8 workers start at 0, 8 and 16.
        for (size_t k = 0; k < rows.size(); ++k)
            results[first + k] = rows[k].get();
    }
    for (size_t g = 0; g < groups.size(); ++g)
    {
        const auto& r = results[g];
        std::printf ("  %-22s %7.1f %7.1f %8.1f %8.1f %8.1f %8.1f %4d/%d\n", groups[g].name().c_str(),
                     percent (r.octaveOff[0], r.marks[0]), percent (r.octaveOff[1], r.marks[1]), percent (r.within0, r.frames0),
                     percent (r.withinMajor, r.framesMajor), r.worstSub0, r.worstSub15, r.subFailures, r.runs);
        std::printf ("%s", caseLines[g].c_str());
    }
    std::printf ("\n");
    printFixtureRows();
}
