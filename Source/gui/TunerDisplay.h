#pragma once

#include <juce_graphics/juce_graphics.h>

// What the tuner shows, worked out once per timer tick from the processor's pitch
// readings (midiCents: MIDI note x 100), and the two ways it is drawn.
namespace tuner
{
    struct Reading
    {
        bool active = false;
        juce::String detectedNote, targetNote;
        float centsOffset = 0.0f; // detected pitch minus its nearest note
    };

    // Nearest MIDI note of a pitch in midiCents, rounding half up; a reading that is
    // not finite counts as note 0, and the result stays inside [-10000, 10000] so it
    // always converts to an int.
    int nearestNote (float midiCents);
    // Sharps only; MIDI 60 is C4, 69 is A4, 0 is C-1.
    juce::String noteName (int midiNote);

    Reading read (bool pitchValid, float detectedMidiCents, float targetMidiCents);

    // Position of the deviation along the 25 bars, 0 at -50 c and 24 at +50 c.
    constexpr int numBars = 25;
    float barPosition (float centsOffset);
    enum class Shade
    {
        unlit,
        near,
        lit
    };
    Shade barShade (int bar, float position, bool active);

    juce::String numberText (const Reading& reading);
    juce::String headerText (const Reading& reading);
    juce::String gainChangeText (float gainChangeDb);

    // The main-page box, in canvas units (the caller scales the context).
    void paintMainPage (juce::Graphics& g, const Reading& reading);
    // The line in the header strip of the other pages, in pixels.
    void paintHeader (juce::Graphics& g, const Reading& reading);
} // namespace tuner
