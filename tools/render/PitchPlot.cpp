/*
 * Turns the per-block trace of a render into one image: a pitch panel above a lane with the gain
 * change, both over a shared time axis. drawPitchPlot fixes the layout, the duration and the tick
 * step once and hands them to the drawing helpers, so grid, curves and labels line up. Within a
 * panel the order of calls is the stacking order, later paint covering earlier paint. The tuning
 * half supplies the allowed notes for the grid by asking PitchTargeting, and
 * describeProcessorTuning fills a description from a processor's parameters. The helpers keep no
 * state between calls; everything travels in the arguments.
 */
#include "PitchPlot.h"

#include "ParamTable.h"
#include "ParameterValues.h"
#include "PitchTargeting.h"
#include "ZelvoGruskProcessor.h"
#include "dsp/pitch/Scales.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Palette: the editor's dark background and accent colour, so a plot sits next
    // to the plug-in's screenshots without looking foreign.
    const juce::Colour backgroundColour (0xff15161a);
    const juce::Colour panelColour (0xff1c1e24);
    // Also colours the time grid and the dB lines, not just the semitones.
    const juce::Colour semitoneColour (0xff262931);
    const juce::Colour allowedColour (0xff4a5162);
    const juce::Colour textColour (0xffe4e6eb);
    const juce::Colour dimTextColour (0xff8c92a0);
    const juce::Colour detectedColour (0xff6ec6ff);
    const juce::Colour targetColour (0xffff5a4e);
    const juce::Colour voicedColour (0xffe8b84a);
    const juce::Colour gainColour (0xff4ecb8d);

    // Rejects NaN and infinity, which would spoil path coordinates and medians, and zero, the
    // value a PitchFrame holds before any pitch is set.
    bool usable (float midiCents)
    {
        return std::isfinite (midiCents) && midiCents > 0.0f;
    }

    // Spacing of time-axis ticks: the smallest "nice" step that keeps at most ~16.
    double tickStep (double seconds)
    {
        // For 12 s, 0.25 gives 48 ticks and 0.5 gives 24, so 1.0 with 12 ticks is taken. Every
        // step in the list is exact in binary, so loops that add it up do not drift.
        for (double step : { 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 15.0, 30.0, 60.0, 120.0, 300.0, 600.0 })
            if (seconds / step <= 16.0)
                return step;
        // Reached only beyond 9600 s, where even 600 s steps would exceed 16.
        return 1200.0;
    }

    // Steps below a second need both decimals (0.25, 0.50, 0.75); from 1 s up the ticks fall on
    // whole seconds.
    juce::String secondsText (double t, double step)
    {
        return juce::String (t, step < 1.0 ? 2 : 0) + " s";
    }

    // Pixel rectangles of the picture's parts. Pitch, gain and timeAxis share left edge and width,
    // which is what lets one time mean the same x in all of them.
    struct Layout
    {
        // 1.0 at 1600 x 900; every font size, margin and line width is multiplied by it.
        float scale;
        juce::Rectangle<float> header, legend, pitch, gain, timeAxis;
    };

    Layout makeLayout (int width, int height)
    {
        Layout l;
        // The tighter dimension decides, so nothing outgrows the image: 800 x 900 gives 0.5, not
        // 1.0.
        l.scale = std::min ((float) width / 1600.0f, (float) height / 900.0f);
        const float s = l.scale;
        auto area = juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height);
        // The left margin holds the note and dB labels, which end 8 units before the panel, and
        // the upright axis title at its outer edge.
        const float left = 110.0f * s, right = 28.0f * s;

        // Each removeFrom call shrinks area, so the order of these lines is the layout, and the
        // pitch panel gets what is left.
        l.header = area.removeFromTop (74.0f * s).withTrimmedLeft (left).withTrimmedRight (right);
        l.legend = area.removeFromTop (30.0f * s).withTrimmedLeft (left).withTrimmedRight (right);
        area.removeFromTop (8.0f * s);
        l.timeAxis = area.removeFromBottom (50.0f * s).withTrimmedLeft (left).withTrimmedRight (right);
        // A share of the remaining height, not of the image. At 1600 x 900, 738 remain here: 162.4
        // go to the gain lane, 26 to the gap and 549.6 to the pitch panel.
        l.gain = area.removeFromBottom (area.getHeight() * 0.22f).withTrimmedLeft (left).withTrimmedRight (right);
        area.removeFromBottom (26.0f * s);
        l.pitch = area.withTrimmedLeft (left).withTrimmedRight (right);
        return l;
    }

    // Maps seconds to x, with 0 at the panel's left edge and duration at its right. The duration
    // must be above zero, as x divides by it, and times outside the range are not clamped.
    struct TimeMap
    {
        juce::Rectangle<float> panel;
        double duration;
        float x (double t) const { return panel.getX() + (float) (t / duration) * panel.getWidth(); }
    };

    // Starts at step because time 0 is the panel's own left edge, and stops short of the right
    // edge for the same reason.
    void drawTimeGrid (juce::Graphics& g, const TimeMap& time, juce::Rectangle<float> panel, double step)
    {
        g.setColour (semitoneColour);
        for (double t = step; t < time.duration; t += step)
            g.drawVerticalLine ((int) std::round (time.x (t)), panel.getY(), panel.getBottom());
    }

    void drawTailMarker (juce::Graphics& g, const TimeMap& time, juce::Rectangle<float> panel, double inputSeconds, float s)
    {
        // An input length of 0 means none was given, and one that reaches the end leaves no tail
        // to shade.
        if (inputSeconds <= 0.0 || inputSeconds >= time.duration)
            return;
        // The shade is translucent and darkens what was painted before it: only the grid in the
        // pitch panel, but the curve as well in the gain lane.
        const float x = time.x (inputSeconds);
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRect (juce::Rectangle<float> (x, panel.getY(), panel.getRight() - x, panel.getHeight()));
        g.setColour (dimTextColour);
        const float dashes[] = { 6.0f * s, 5.0f * s };
        g.drawDashedLine ({ x, panel.getY(), x, panel.getBottom() }, dashes, 2, 1.5f * s);
    }

    // One path per run of usable frames, so gaps (unvoiced, no pitch) stay gaps.
    juce::Path pitchPath (const PitchTrace& trace, const TimeMap& time, double lo, double hi,
                          juce::Rectangle<float> panel, bool useTarget)
    {
        juce::Path path;
        bool inRun = false;
        for (const auto& frame : trace)
        {
            const float value = useTarget ? frame.targetMidiCents : frame.detectedMidiCents;
            // A frame needs both the voiced flag and a usable value. The target can be missing
            // where the detected pitch is present, so the two curves may break at different
            // places.
            if (! frame.voiced || ! usable (value))
            {
                inRun = false;
                continue;
            }
            const float x = time.x (frame.timeSeconds);
            // y grows downwards, so hi lies at the top and lo at the bottom. This has to stay the
            // same formula as yFor in drawPitchPanel, or the curves would leave the note grid.
            // Values outside lo ... hi give points outside the panel and rely on the caller's
            // clip.
            const float y = panel.getY() + (float) ((hi - value) / (hi - lo)) * panel.getHeight();
            if (inRun)
                path.lineTo (x, y);
            else
                path.startNewSubPath (x, y);
            inRun = true;
        }
        return path;
    }

    // Lays the items out from left to right, each starting where the measured text of the one
    // before ends. There is no wrapping, so a long keyScale pushes the later items to the right.
    void drawLegend (juce::Graphics& g, juce::Rectangle<float> area, const PlotDescription& d, float s)
    {
        struct Item
        {
            juce::Colour colour;
            juce::String text;
            // True for a filled block as swatch, false for a thin line, matching how the thing is
            // drawn in the panels.
            bool band;
        };
        const Item items[] = {
            { detectedColour, "detected pitch (input)", false },
            { targetColour, "target pitch (output)", false },
            { allowedColour.brighter (0.4f), "allowed notes: " + d.keyScale, false },
            { voicedColour, "voiced (corrector active)", true },
            { gainColour, "compressor gain change", true },
        };

        g.setFont (juce::Font (15.0f * s));
        float x = area.getX();
        for (const auto& item : items)
        {
            const auto swatch = juce::Rectangle<float> (x, area.getCentreY() - 6.0f * s, 26.0f * s, 12.0f * s);
            g.setColour (item.colour);
            if (item.band)
                g.fillRect (swatch.reduced (0.0f, 1.0f * s));
            else
                g.fillRect (swatch.withSizeKeepingCentre (swatch.getWidth(), 3.0f * s));
            x += swatch.getWidth() + 8.0f * s;

            // Measured with the font set above; a change of font has to come before this line. The
            // 2 px are slack, since drawText is told not to shorten with an ellipsis.
            const float textWidth = (float) g.getCurrentFont().getStringWidthFloat (item.text) + 2.0f;
            g.setColour (textColour);
            g.drawText (item.text, juce::Rectangle<float> (x, area.getY(), textWidth, area.getHeight()),
                        juce::Justification::centredLeft, false);
            x += textWidth + 26.0f * s;
        }
    }

    // Settles the note range first, since every y depends on it. Then it paints from back to
    // front: voiced bands, time grid, semitones, allowed notes, tail shade, curves and text.
    void drawPitchPanel (juce::Graphics& g, const Layout& l, const TimeMap& time, const PitchTrace& trace,
                         const PlotDescription& d, double step)
    {
        const float s = l.scale;
        const auto panel = l.pitch;
        g.setColour (panelColour);
        g.fillRect (panel);

        // Note range: everything sung or targeted with a margin, at least an octave.
        // A running median over 50 ms decides it, so a short detector slip (an octave
        // jump as a note dies away) is drawn, clipped, but does not squash the picture.
        const double frameSeconds = trace.size() > 1 ? trace.back().timeSeconds / (double) trace.size() : 0.01;
        // Tiny blocks give thousands of frames per second: every stride-th frame is
        // enough for the range and keeps the median window near 51 frames.
        const int framesIn50ms = (int) std::lround (0.05 / frameSeconds);
        // Blocks of 10 ms give 5 frames in 50 ms, stride 1 and window 5. Blocks of 0.1 ms give 500
        // frames, stride 9 and window 55.
        const int stride = std::max (1, framesIn50ms / 51);
        // The | 1 makes the window odd, so that element window / 2 is the true median.
        const auto window = (size_t) std::max (5, (framesIn50ms / stride) | 1);
        // Inverted on purpose: the first median replaces both, and lo > hi afterwards means there
        // was none.
        double lo = 1e9, hi = -1e9;
        // Both curves widen the same range, so a target far from the sung note stays in view.
        for (bool target : { false, true })
        {
            std::vector<double> run, sorted;
            // Slides the window over one unbroken run. Medians never mix values from both sides of
            // a gap, and a run shorter than the window adds nothing to the range.
            auto flush = [&] {
                for (size_t i = 0; i + window <= run.size(); ++i)
                {
                    sorted.assign (run.begin() + (long) i, run.begin() + (long) (i + window));
                    // nth_element reorders its input, hence the copy into sorted. Of 6000, 6010,
                    // 7200, 6005, 6000 the median is 6005, so the single octave slip has no say.
                    std::nth_element (sorted.begin(), sorted.begin() + (long) (window / 2), sorted.end());
                    lo = std::min (lo, sorted[window / 2]);
                    hi = std::max (hi, sorted[window / 2]);
                }
                run.clear();
            };
            for (size_t i = 0; i < trace.size(); i += (size_t) stride)
            {
                const auto& f = trace[i];
                const float v = target ? f.targetMidiCents : f.detectedMidiCents;
                if (f.voiced && usable (v))
                    run.push_back (v);
                else
                    flush();
            }
            // A run that lasts to the end of the trace has no unvoiced frame after it to flush it.
            flush();
        }
        // False when no run was long enough to fill a window. The fixed range below then keeps the
        // axis drawable.
        const bool anyPitch = lo <= hi;
        if (! anyPitch)
        {
            lo = 4800.0; // C3 ... C5
            hi = 7200.0;
        }
        // Rounds outwards to whole semitones after a margin of 150 cents: 5730 ... 6120 becomes
        // 5500 ... 6300.
        lo = std::floor ((lo - 150.0) / 100.0) * 100.0;
        hi = std::ceil ((hi + 150.0) / 100.0) * 100.0;
        if (hi - lo < 1200.0)
        {
            // Widens to an octave around the centre, itself on a semitone: 5500 ... 6300 has its
            // centre at 5900 and becomes 5300 ... 6500. This also keeps hi - lo well away from
            // zero for the divisions below.
            const double centre = std::round ((lo + hi) / 200.0) * 100.0;
            lo = centre - 600.0;
            hi = centre + 600.0;
        }

        auto yFor = [&] (double midiCents) {
            return panel.getY() + (float) ((hi - midiCents) / (hi - lo)) * panel.getHeight();
        };

        // Voiced stretches: a light band over the panel and a solid strip at its foot.
        const float stripHeight = 7.0f * s;
        // A negative runStart means that no run is open.
        double runStart = -1.0, previousTime = 0.0;
        auto closeRun = [&] (double endTime) {
            if (runStart < 0.0)
                return;
            const float x0 = time.x (runStart), x1 = time.x (endTime);
            g.setColour (voicedColour.withAlpha (0.07f));
            g.fillRect (juce::Rectangle<float> (x0, panel.getY(), x1 - x0, panel.getHeight()));
            g.setColour (voicedColour.withAlpha (0.85f));
            g.fillRect (juce::Rectangle<float> (x0, panel.getBottom() - stripHeight, x1 - x0, stripHeight));
            runStart = -1.0;
        };
        // A frame's time is the end of its block, so a run begins at the time of the frame before
        // it. With blocks ending at 0.01, 0.02, 0.03 and 0.04 s and the middle two voiced, the
        // band covers 0.01 to 0.03.
        for (const auto& f : trace)
        {
            if (f.voiced && runStart < 0.0)
                runStart = previousTime;
            else if (! f.voiced)
                closeRun (previousTime);
            previousTime = f.timeSeconds;
        }
        // Closes a run that is still voiced at the last frame; without an open run it does
        // nothing.
        closeRun (previousTime);

        // After the bands, so that their tint does not lie over the grid lines.
        drawTimeGrid (g, time, panel, step);

        // Semitone lines, then the allowed notes over them with their names.
        for (double m = std::ceil (lo / 100.0) * 100.0; m <= hi; m += 100.0)
        {
            g.setColour (semitoneColour);
            g.drawHorizontalLine ((int) std::round (yFor (m)), panel.getX(), panel.getRight());
        }

        std::vector<double> allowed;
        // Starts at the C at or below lo and repeats the pitch classes octave by octave; the test
        // drops what falls outside the panel. For lo = 5300 the first octave is 4800, and a class
        // of 900 gives 5700.
        for (double octave = std::floor (lo / 1200.0) * 1200.0; octave <= hi; octave += 1200.0)
            for (double p : d.pitchClasses)
                if (octave + p >= lo && octave + p <= hi)
                    allowed.push_back (octave + p);
        // The label spacing below compares neighbours, so the notes must be in order of pitch.
        std::sort (allowed.begin(), allowed.end());

        g.setFont (juce::Font (14.0f * s));
        const float labelHeight = 15.0f * s;
        // Far outside the picture, so the first and highest note gets its label.
        float lastLabelY = 1e9f;
        for (auto it = allowed.rbegin(); it != allowed.rend(); ++it)
        {
            const float y = yFor (*it);
            g.setColour (allowedColour);
            g.fillRect (juce::Rectangle<float> (panel.getX(), y - 0.75f * s, panel.getWidth(), 1.5f * s));
            // Every allowed note gets its line, but a name only if it is a label's height away
            // from the last name drawn. At scale 1 with 4800 cents in view, semitones are about
            // 11.5 px apart and every second name is left out.
            if (std::abs (y - lastLabelY) >= labelHeight)
            {
                g.setColour (textColour);
                g.drawText (noteNameFor (*it), juce::Rectangle<float> (panel.getX() - 84.0f * s, y - labelHeight * 0.5f, 76.0f * s, labelHeight),
                            juce::Justification::centredRight, false);
                lastLabelY = y;
            }
        }

        drawTailMarker (g, time, panel, d.inputSeconds, s);

        // Target over detected: where the correction works the red line sits on the grid.
        {
            // The range ignores short slips, so the curves can run out of the panel. The clip ends
            // with this block and does not touch the labels drawn later.
            juce::Graphics::ScopedSaveState clipped (g);
            g.reduceClipRegion (panel.toNearestInt());
            const juce::PathStrokeType stroke (2.2f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
            g.setColour (detectedColour.withAlpha (0.9f));
            g.strokePath (pitchPath (trace, time, lo, hi, panel, false), stroke);
            g.setColour (targetColour);
            g.strokePath (pitchPath (trace, time, lo, hi, panel, true), stroke);
        }

        if (! anyPitch)
        {
            g.setColour (dimTextColour);
            g.setFont (juce::Font (20.0f * s));
            g.drawText ("no voiced pitch was detected", panel, juce::Justification::centred, false);
        }

        // Axis title, written upwards along the labels.
        const float cx = 16.0f * s, cy = panel.getCentreY();
        // Undoes the rotation at the end of the function; otherwise whatever is drawn next on this
        // Graphics would be turned too.
        juce::Graphics::ScopedSaveState saved (g);
        // A quarter turn anticlockwise about the centre of the text box, which is why the box
        // below is laid out as if it were horizontal.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, cy));
        g.setColour (dimTextColour);
        g.setFont (juce::Font (15.0f * s));
        g.drawText ("note (A4 = " + juce::String (d.referenceHz, 1) + " Hz)",
                    juce::Rectangle<float> (cx - 200.0f * s, cy - 10.0f * s, 400.0f * s, 20.0f * s),
                    juce::Justification::centred, false);
    }

    void drawGainLane (juce::Graphics& g, const Layout& l, const TimeMap& time, const PitchTrace& trace,
                       const PlotDescription& d, double step)
    {
        const float s = l.scale;
        const auto panel = l.gain;
        g.setColour (panelColour);
        g.fillRect (panel);

        // Starting both at 0 keeps the 0 dB line inside the lane even if all changes go one way.
        double lowest = 0.0, highest = 0.0;
        for (const auto& f : trace)
            if (std::isfinite (f.gainChangeDb))
            {
                lowest = std::min (lowest, (double) f.gainChangeDb);
                highest = std::max (highest, (double) f.gainChangeDb);
            }
        // Rounds outwards to multiples of 3 dB and shows at least 0 ... -6, so top - bottom is
        // never zero. A lowest value of -7.2 gives -9.
        const double bottom = std::min (-6.0, std::floor (lowest / 3.0) * 3.0);
        const double top = std::max (0.0, std::ceil (highest / 3.0) * 3.0);
        auto yFor = [&] (double db) {
            return panel.getY() + (float) ((top - db) / (top - bottom)) * panel.getHeight();
        };

        drawTimeGrid (g, time, panel, step);

        // A span of 9 dB gets lines every 3, 15 every 6 and 27 every 12.
        const double dbStep = (top - bottom) > 24.0 ? 12.0 : ((top - bottom) > 12.0 ? 6.0 : 3.0);
        g.setFont (juce::Font (13.0f * s));
        // top and dbStep are whole multiples of 3, so db stays exact: the comparison with 0.0 and
        // the cast to int below both rely on that.
        for (double db = top; db >= bottom - 1e-9; db -= dbStep)
        {
            const float y = yFor (db);
            g.setColour (db == 0.0 ? allowedColour : semitoneColour);
            g.drawHorizontalLine ((int) std::round (y), panel.getX(), panel.getRight());
            g.setColour (dimTextColour);
            g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (panel.getX() - 84.0f * s, y - 8.0f * s, 76.0f * s, 16.0f * s),
                        juce::Justification::centredRight, false);
        }

        juce::Path fill, line;
        const float zeroY = yFor (0.0);
        bool started = false;
        float lastX = panel.getX();
        for (const auto& f : trace)
        {
            const float x = time.x (f.timeSeconds);
            // A value that is not finite is drawn as no change, which keeps the line connected.
            const float y = yFor (std::isfinite (f.gainChangeDb) ? (double) f.gainChangeDb : 0.0);
            if (! started)
            {
                // The fill begins and ends on the 0 dB line, so the area lies between curve and
                // zero, not between curve and panel edge.
                fill.startNewSubPath (x, zeroY);
                line.startNewSubPath (x, y);
                started = true;
            }
            else
            {
                line.lineTo (x, y);
            }
            fill.lineTo (x, y);
            lastX = x;
        }
        // Stays false for an empty trace, which leaves just the grid.
        if (started)
        {
            fill.lineTo (lastX, zeroY);
            fill.closeSubPath();
            g.setColour (gainColour.withAlpha (0.35f));
            g.fillPath (fill);
            g.setColour (gainColour);
            g.strokePath (line, juce::PathStrokeType (1.6f * s));
        }

        drawTailMarker (g, time, panel, d.inputSeconds, s);

        g.setColour (dimTextColour);
        g.setFont (juce::Font (14.0f * s));
        g.drawText ("compressor gain change", panel.reduced (8.0f * s, 4.0f * s), juce::Justification::bottomLeft, false);
    }

    void drawTimeAxis (juce::Graphics& g, const Layout& l, const TimeMap& time, const PlotDescription& d, double step)
    {
        const float s = l.scale;
        g.setColour (dimTextColour);
        g.setFont (juce::Font (14.0f * s));
        const auto axis = l.timeAxis;
        // The small allowance keeps a last tick that rounding would put just past the end.
        for (double t = 0.0; t <= time.duration + 1e-9; t += step)
        {
            const float x = time.x (t);
            g.drawVerticalLine ((int) std::round (x), axis.getY(), axis.getY() + 6.0f * s);
            g.drawText (secondsText (t, step), juce::Rectangle<float> (x - 40.0f * s, axis.getY() + 6.0f * s, 80.0f * s, 18.0f * s),
                        juce::Justification::centred, false);
        }
        auto title = juce::String ("time (s)");
        // The same condition as in drawTailMarker, so the note appears only where a shade was
        // drawn.
        if (d.inputSeconds > 0.0 && d.inputSeconds < time.duration)
            title << "   -   shaded after the dashed line: the tail after the input ends";
        g.drawText (title, axis.withTrimmedTop (26.0f * s), juce::Justification::centred, false);
    }
}

// Asks a PitchTargeting of its own, built for this call and dropped after it, so no running
// processor is touched. prepare comes before the note set is built.
std::vector<double> allowedPitchClasses (int key, int scale, const std::array<bool, 12>& noteOn,
                                         const std::array<float, 12>& noteCents)
{
    bool on[12];
    float cents[12];
    std::copy (noteOn.begin(), noteOn.end(), on);
    std::copy (noteCents.begin(), noteCents.end(), cents);
    PitchTargeting targeting;
    targeting.prepare();
    targeting.buildNoteSet (key, scale, on, cents);
    return targeting.getNoteSet();
}

double distanceToAllowed (double midiCents, const std::vector<double>& pitchClasses)
{
    // Unsigned: sharp and flat by the same amount count alike.
    return std::abs (midiCents - PitchTargeting::nearestNoteIn (pitchClasses, midiCents));
}

juce::String noteNameFor (double midiCents)
{
    // Rounds to the nearest semitone, halves upwards, so a quarter tone is named after the note
    // above it: 5150 gives semitone 52 and -50 cents, "E3 -50c".
    const int semitone = (int) std::floor (midiCents / 100.0 + 0.5);
    const int cents = (int) std::round (midiCents - semitone * 100.0);
    // % keeps the sign of a negative number; adding 12 brings -1 to 11 instead of indexing before
    // the table.
    const int pitchClass = ((semitone % 12) + 12) % 12;
    // Divides as floating point and floors, so notes below 0 fall into the octave beneath.
    // Semitone 57 gives 4 - 1 = 3.
    const int octave = (int) std::floor (semitone / 12.0) - 1;
    auto name = juce::String (keyLabels[(size_t) pitchClass]) + juce::String (octave);
    if (cents != 0)
        name << " " << (cents > 0 ? "+" : "") << cents << "c";
    return name;
}

// Fills in only what the tuning parameters decide. The title, details and inputSeconds keep their
// defaults until the caller sets them.
PlotDescription describeProcessorTuning (const ZelvoGruskProcessor& processor)
{
    PlotDescription d;
    const int key = (int) processor.getParameterPlain (Param::key);
    const int scale = (int) processor.getParameterPlain (Param::scale);

    std::array<bool, 12> noteOn {};
    std::array<float, 12> noteCents {};
    // Relies on the twelve switches and the twelve cent offsets each being consecutive rows of the
    // parameter table.
    for (int i = 0; i < 12; ++i)
    {
        noteOn[(size_t) i] = processor.getParameterPlain (Param::nOn0 + i) > 0.5f;
        noteCents[(size_t) i] = processor.getParameterPlain (Param::nCt0 + i);
    }

    d.pitchClasses = allowedPitchClasses (key, scale, noteOn, noteCents);
    d.referenceHz = processor.getParameterPlain (Param::refA);
    // A custom scale is named without the key.
    d.keyScale = scale == customScaleIndex ? formatParamValue (Param::scale, (float) scale)
                                           : formatParamValue (Param::key, (float) key) + " "
                                                 + formatParamValue (Param::scale, (float) scale);
    return d;
}

// Expects the frames in order of time, as the last one sets the length of the axis.
juce::Image drawPitchPlot (const PitchTrace& trace, const PlotDescription& d, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (backgroundColour);

    const auto layout = makeLayout (width, height);
    const float s = layout.scale;
    // Never zero, because TimeMap divides by it: an empty trace gets an axis of 1 s, and a very
    // short one at least 1 ms.
    const double duration = trace.empty() ? 1.0 : std::max (trace.back().timeSeconds, 0.001);
    const double step = tickStep (duration);
    const TimeMap pitchTime { layout.pitch, duration };
    const TimeMap gainTime { layout.gain, duration };

    g.setColour (textColour);
    g.setFont (juce::Font (26.0f * s, juce::Font::bold));
    // Takes units 10 to 50 of the 74 in the header; the details line gets the rest. Both are
    // shortened with an ellipsis if too long.
    g.drawText (d.title, layout.header.withHeight (40.0f * s).translated (0.0f, 10.0f * s),
                juce::Justification::centredLeft, true);
    g.setColour (dimTextColour);
    g.setFont (juce::Font (15.0f * s));
    g.drawText (d.details, layout.header.withTrimmedTop (50.0f * s), juce::Justification::centredLeft, true);

    drawLegend (g, layout.legend, d, s);
    drawPitchPanel (g, layout, pitchTime, trace, d, step);
    drawGainLane (g, layout, gainTime, trace, d, step);
    drawTimeAxis (g, layout, pitchTime, d, step);
    return image;
}
