/*
 * Turns the pitch readings into notes, a deviation in cents and texts, and draws them as the main
 * page's box or as the header lines. A reading made by read goes two ways: the bars take it live,
 * while the texts take the copy that TextHold lets through at intervals. The functions that work
 * out positions, shades and texts keep no state of their own, so TextHold is the only part that
 * remembers anything between ticks. Notes and offset are filled in even without a valid pitch, and
 * the text and shade functions check the active flag.
 */
#include "TunerDisplay.h"

#include "EditorLayout.h"
#include "Palette.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace tuner
{
    namespace
    {
        constexpr std::array<const char*, 12> noteNames { "C", "C#", "D", "D#", "E", "F",
                                                          "F#", "G", "G#", "A", "A#", "B" };

        void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                       bool bold, juce::Justification justification)
        {
            g.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
            g.drawText (text, area, justification, true);
        }
    } // namespace

    int nearestNote (float midiCents)
    {
        const float n = std::floor (midiCents / 100.0f + 0.5f);
        if (! std::isfinite (n))
            return 0;
        return (int) juce::jlimit (-10000.0f, 10000.0f, n);
    }

    // The remainder picks the name and the division the octave: 61 gives 1 and 5, so "C#" and 5 -
    // 1, which is "C#4". The doubled remainder keeps the index between 0 and 11 for negative notes
    // too, so -1 finds "B".
    juce::String noteName (int midiNote)
    {
        // The octave divides toward zero, so notes just below MIDI 0 keep octave -1;
        // no voice reaches that far down.
        return juce::String (noteNames[(size_t) (((midiNote % 12) + 12) % 12)]) + juce::String (midiNote / 12 - 1);
    }

    Reading read (bool pitchValid, float detectedMidiCents, float targetMidiCents)
    {
        Reading reading;
        reading.active = pitchValid;
        const int detected = nearestNote (detectedMidiCents);
        reading.detectedNote = noteName (detected);
        reading.targetNote = noteName (nearestNote (targetMidiCents));
        // A detected 5970 against a target of 5900 reads as C4, B3 and +70 cents. The offset is
        // taken from the raw pitches and not from the rounded notes, which would make it 100.
        reading.centsOffset = std::isfinite (detectedMidiCents) && std::isfinite (targetMidiCents)
                                ? detectedMidiCents - targetMidiCents
                                : 0.0f;
        // Two finite floats can still differ by more than a float holds, so the difference is
        // checked again.
        if (! std::isfinite (reading.centsOffset))
            reading.centsOffset = 0.0f;
        return reading;
    }

    const Reading& TextHold::update (const Reading& live, double nowMs)
    {
        // A reading shown at 1000 ms stays through the ticks at 1050 and 1100 and is replaced at
        // 1150. The last test covers a clock that went backwards, which would otherwise freeze the
        // text until the time caught up.
        if (! shownOnce || nowMs - shownAt >= holdMs || nowMs < shownAt)
        {
            shown = live;
            shownAt = nowMs;
            shownOnce = true;
        }
        return shown;
    }

    // An offset of 0 lands on 12, the middle bar, and +25 on 18. Beyond 50 cents either way the
    // position stays on the end bar, while the number goes on showing the real deviation.
    float barPosition (float centsOffset)
    {
        return (juce::jlimit (-50.0f, 50.0f, centsOffset) + 50.0f) / 100.0f * 24.0f;
    }

    // At position 12.0 bars 11 to 13 are lit, and 10 and 14 are near. At 12.5 only 12 and 13 are
    // lit, with 11 and 14 near. Without a pitch all bars are unlit.
    Shade barShade (int bar, float position, bool active)
    {
        const float d = std::abs ((float) bar - position);
        if (active && d <= 1.0f)
            return Shade::lit;
        if (active && d <= 2.0f)
            return Shade::near;
        return Shade::unlit;
    }

    juce::String numberText (const Reading& reading)
    {
        if (! reading.active)
            return "--";
        // The limit comes before the rounding so that a wild offset still fits an int and a short
        // text. The minus sign comes from the number itself, so only positive values need a sign
        // added.
        const int cents = juce::roundToInt (juce::jlimit (-9999.0f, 9999.0f, reading.centsOffset));
        return (cents > 0 ? "+" : "") + juce::String (cents);
    }

    juce::String unitText (const Reading& reading)
    {
        return reading.active ? "c to " + reading.targetNote : juce::String ("cents");
    }

    juce::String headerText (const Reading& reading)
    {
        if (! reading.active)
            return "--";
        return reading.detectedNote + "  ->  " + reading.targetNote + "   " + numberText (reading) + " c";
    }

    juce::String gainChangeText (float gainChangeDb)
    {
        char value[32];
        std::snprintf (value, sizeof (value), "%.1f", (double) gainChangeDb);
        return "GR " + juce::String (value) + " dB";
    }

    // The bars stand 258 / 24 = 10.75 units apart, so bar 12 is centred 16 + 129 = 145 units from
    // the box's left edge.
    float barCentreX (int bar)
    {
        return editorlayout::canvas::tunerBox.x + box::firstBarX + (float) bar * box::barSpan / (float) (numBars - 1);
    }

    // Heights run evenly from 13 for bar 0 through 31.5 for bar 12 to 50 for bar 24.
    float barHeight (int bar)
    {
        return box::shortestBar + (float) bar * box::barGrowth / (float) (numBars - 1);
    }

    void paintMainPage (juce::Graphics& g, const Reading& live, const Reading& held)
    {
        using namespace box;
        const auto& b = editorlayout::canvas::tunerBox;
        const auto at = [] (CanvasRect r) {
            const auto& origin = editorlayout::canvas::tunerBox;
            return juce::Rectangle<float> (origin.x + r.x, origin.y + r.y, r.w, r.h);
        };

        g.setColour (palette::tunerBox);
        g.fillRoundedRectangle ({ b.x, b.y, b.w, b.h }, corner);

        g.setColour (palette::tunerScale);
        drawText (g, "TUNER", at (caption), captionHeight, false, juce::Justification::centredLeft);

        const float z = barPosition (live.centsOffset);
        const float baseline = b.y + barBaseline;
        for (int i = 0; i < numBars; ++i)
        {
            const float x = barCentreX (i);
            const float h = barHeight (i);
            const auto shade = barShade (i, z, live.active);
            // The glow goes down before its own bar. At 5 units to each side and 10.75 between
            // centres, it does not reach the neighbouring bars.
            if (shade == Shade::lit)
            {
                g.setColour (palette::barGlow);
                g.fillRoundedRectangle ({ x - glowHalfWidth, baseline - h - glowOverhang, 2.0f * glowHalfWidth,
                                          h + 2.0f * glowOverhang },
                                        glowCorner);
            }
            g.setColour (shade == Shade::lit ? palette::barLit
                                             : (shade == Shade::near ? palette::barNear : palette::barUnlit));
            g.fillRoundedRectangle ({ x - barHalfWidth, baseline - h, 2.0f * barHalfWidth, h }, barCorner);
        }

        // The scale is painted after the bars so that the centre mark stays visible across them.
        g.setColour (palette::tunerScale);
        g.fillRect (at (centreMark));
        drawText (g, "-50", at (scaleLow), scaleHeight, false, juce::Justification::centredLeft);
        drawText (g, "0", at (scaleMid), scaleHeight, false, juce::Justification::centred);
        drawText (g, "+50", at (scaleHigh), scaleHeight, false, juce::Justification::centredRight);

        g.setColour (held.active ? palette::barLit : palette::numberInactive);
        drawText (g, numberText (held), at (number), numberHeight, true, juce::Justification::centred);
        g.setColour (palette::centsCaption);
        drawText (g, unitText (held), at (unitCaption), unitHeight, false, juce::Justification::centred);

        if (held.active)
        {
            g.setColour (palette::noteLine);
            drawText (g, held.detectedNote + "  ->  " + held.targetNote, at (noteLine), noteLineHeight, true,
                      juce::Justification::centredLeft);
        }
    }

    void paintHeader (juce::Graphics& g, const Reading& held, int rightEdge)
    {
        using namespace editorlayout::header;
        // Cuts an area off 4 pixels before rightEdge. The outer jmax keeps the right side from
        // passing the left one, so the width never turns negative.
        const auto leftOf = [rightEdge] (juce::Rectangle<int> area) {
            area.setRight (juce::jmax (area.getX(), juce::jmin (area.getRight(), rightEdge - 4)));
            return area;
        };
        g.setColour (palette::headerTunerText);
        const auto text = headerText (held);
        const auto line = leftOf (tunerLine);
        juce::Font font (tunerLineHeight, juce::Font::bold);
        const float natural = font.getStringWidthFloat (text);
        // The text is measured against the shortened line. When it fits there, drawing it in the
        // full tunerLine cannot reach the preset column either, as it is set from the left.
        if (natural <= (float) line.getWidth())
        {
            drawText (g, text, tunerLine.toFloat(), tunerLineHeight, true, juce::Justification::centredLeft);
        }
        else
        {
            // A narrow window: a smaller face first, then squeezed, so the notes and the
            // cents stay whole beside the preset column.
            font.setHeight (juce::jmax (tunerLineMinHeight, tunerLineHeight * (float) line.getWidth() / natural));
            // The height shrinks by the ratio of room to natural width, so a text 200 wide with
            // 160 to spare gets 80 percent of it, but not less than tunerLineMinHeight. The
            // squeeze in drawFittedText deals with what is still too wide.
            g.setFont (font);
            g.drawFittedText (text, line, juce::Justification::centredLeft, 1, headerCaptionSqueeze);
        }
        g.setColour (palette::smallHeaderText);
        const auto caption = leftOf (tunerCaption);
        g.setFont (juce::Font (tunerCaptionHeight, juce::Font::plain));
        g.drawFittedText (headerCaption, caption, juce::Justification::centredLeft, 1, headerCaptionSqueeze);
    }
} // namespace tuner
