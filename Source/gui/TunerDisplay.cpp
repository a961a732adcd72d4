/*
 * Turns raw pitch values into a reading and draws that reading in two styles. read does the pitch
 * arithmetic once; the text and bar functions then work from its result, so the main page and the
 * header strip agree. Nothing is stored between calls, and the painters leave the last colour and
 * font set in the context. An inactive reading still holds note names and an offset, but the text
 * shows dashes and the bars stay unlit.
 */
#include "TunerDisplay.h"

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

        // Sets the font but not the colour, so callers choose the colour first. Text too long for
        // its area ends in an ellipsis.
        void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                       bool bold, juce::Justification justification)
        {
            g.setFont (juce::Font (height, bold ? juce::Font::bold : juce::Font::plain));
            g.drawText (text, area, justification, true);
        }
    } // namespace

    int nearestNote (float midiCents)
    {
        // 6949 gives floor (69.99) = 69, while 6950 gives floor (70.0) = 70.
        const float n = std::floor (midiCents / 100.0f + 0.5f);
        if (! std::isfinite (n))
            return 0;
        // The limit is applied while the value is still a float, since converting a float beyond
        // the range of int is undefined.
        return (int) juce::jlimit (-10000.0f, 10000.0f, n);
    }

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
        // 6930 lies 30 above note 69, while 6970 rounds up to note 70 and gives -30. A pitch that
        // isn't finite would spread into the bar arithmetic, so its offset becomes 0.
        reading.centsOffset = std::isfinite (detectedMidiCents) ? detectedMidiCents - (float) detected * 100.0f : 0.0f;
        return reading;
    }

    float barPosition (float centsOffset)
    {
        // An offset of 0 lands on 12, the middle bar, and +30 on 19.2. The limit keeps larger
        // offsets on the outermost bars.
        return (juce::jlimit (-50.0f, 50.0f, centsOffset) + 50.0f) / 100.0f * 24.0f;
    }

    Shade barShade (int bar, float position, bool active)
    {
        // At position 19.2 bars 19 and 20 are lit and 18 and 21 are near. At exactly 12 three bars
        // are lit, 11 to 13, because a distance of 1 still counts.
        const float d = std::abs ((float) bar - position);
        if (active && d <= 1.0f)
            return Shade::lit;
        if (active && d <= 2.0f)
            return Shade::near;
        return Shade::unlit;
    }

    juce::String numberText (const Reading& reading)
    {
        return reading.active ? juce::String (juce::roundToInt (reading.centsOffset)) : juce::String ("--");
    }

    juce::String headerText (const Reading& reading)
    {
        if (! reading.active)
            return "--";
        char cents[32];
        // %g drops trailing zeros and keeps up to six significant digits, so 30 prints as "30" and
        // 12.5 as "12.5".
        std::snprintf (cents, sizeof (cents), "%g", (double) reading.centsOffset);
        return reading.detectedNote + "   " + juce::String (cents) + " c   ->  " + reading.targetNote;
    }

    juce::String gainChangeText (float gainChangeDb)
    {
        char value[32];
        // The one decimal is always there, so 3 reads "GR 3.0 dB"; the sign is printed as it comes
        // in.
        std::snprintf (value, sizeof (value), "%.1f", (double) gainChangeDb);
        return "GR " + juce::String (value) + " dB";
    }

    void paintMainPage (juce::Graphics& g, const Reading& reading)
    {
        g.setColour (palette::tunerBox);
        g.fillRoundedRectangle ({ 940.0f, 65.0f, 321.0f, 73.0f }, 6.0f);

        g.setColour (palette::tunerScale);
        drawText (g, "TUNER", { 954.0f, 70.0f, 60.0f, 14.0f }, 11.5f, false, juce::Justification::centredLeft);

        const float z = barPosition (reading.centsOffset);
        for (int i = 0; i < numBars; ++i)
        {
            // The bars stand on a common base at y = 118. From the first to the last, x runs from
            // 956 to 1214 and the height from 13 to 50.
            const float x = (float) i * 258.0f / 24.0f + 956.0f;
            const float h = (float) i * 37.0f / 24.0f + 13.0f;
            const auto shade = barShade (i, z, reading.active);
            if (shade == Shade::lit)
            {
                // The glow is wider than its bar and goes down first, so the bar lies on top of
                // it.
                g.setColour (palette::barGlow);
                g.fillRoundedRectangle ({ x - 5.0f, 118.0f - h - 3.0f, 10.0f, h + 6.0f }, 3.0f);
            }
            g.setColour (shade == Shade::lit ? palette::barLit
                                             : (shade == Shade::near ? palette::barNear : palette::barUnlit));
            g.fillRoundedRectangle ({ x - 2.6f, 118.0f - h, 5.2f, h }, 1.6f);
        }

        g.setColour (palette::tunerScale);
        g.fillRect (juce::Rectangle<float> (1087.0f, 68.0f, 1.2f, 52.0f));
        drawText (g, "-50", { 954.0f, 122.0f, 40.0f, 14.0f }, 11.0f, false, juce::Justification::centredLeft);
        drawText (g, "0", { 1068.0f, 122.0f, 40.0f, 14.0f }, 11.0f, false, juce::Justification::centred);
        drawText (g, "+50", { 1180.0f, 122.0f, 40.0f, 14.0f }, 11.0f, false, juce::Justification::centredRight);

        g.setColour (reading.active ? palette::barLit : palette::numberInactive);
        drawText (g, numberText (reading), { 1219.0f, 86.0f, 40.0f, 26.0f }, 22.0f, true, juce::Justification::centred);
        g.setColour (palette::centsCaption);
        drawText (g, "cents", { 1219.0f, 114.0f, 40.0f, 12.0f }, 10.0f, false, juce::Justification::centred);

        if (reading.active)
        {
            g.setColour (palette::noteLine);
            drawText (g, reading.detectedNote + "  ->  " + reading.targetNote, { 1000.0f, 69.0f, 110.0f, 17.0f }, 14.5f,
                      true, juce::Justification::centredLeft);
        }
    }

    void paintHeader (juce::Graphics& g, const Reading& reading)
    {
        g.setColour (palette::headerTunerText);
        drawText (g, headerText (reading), { 470.0f, 30.0f, 330.0f, 40.0f }, 22.0f, true,
                  juce::Justification::centredLeft);
        g.setColour (palette::smallHeaderText);
        drawText (g, "TUNER", { 470.0f, 12.0f, 100.0f, 16.0f }, 11.0f, false, juce::Justification::centredLeft);
    }
} // namespace tuner
