#pragma once

#include "EditorLayout.h"

#include <juce_graphics/juce_graphics.h>

// What the tuner shows, worked out once per timer tick from the processor's pitch
// readings (midiCents: MIDI note x 100), and the two ways it is drawn. Both read the
// deviation the same way: the detected pitch against the target the corrector pulls the
// voice to, so "C4 -> B3 +70 c" says the voice is 70 cents above where it is taken.
namespace tuner
{
    struct Reading
    {
        bool active = false;
        juce::String detectedNote, targetNote;
        float centsOffset = 0.0f; // detected pitch minus the target pitch
    };

    // Nearest MIDI note of a pitch in midiCents, rounding half up; a reading that is
    // not finite counts as note 0, and the result stays inside [-10000, 10000] so it
    // always converts to an int.
    int nearestNote (float midiCents);
    // Sharps only; MIDI 60 is C4, 69 is A4, 0 is C-1.
    juce::String noteName (int midiNote);

    Reading read (bool pitchValid, float detectedMidiCents, float targetMidiCents);

    // The texts (the number and the header line) change at most every holdMs, so a held
    // note reads steadily; the bars follow every tick. Only the display is held.
    class TextHold
    {
    public:
        static constexpr double holdMs = 150.0;
        const Reading& update (const Reading& live, double nowMs);
        const Reading& get() const noexcept { return shown; }

    private:
        Reading shown;
        double shownAt = 0.0;
        bool shownOnce = false;
    };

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

    // Whole cents with their sign ("+70", "-3", "0"), "--" without a pitch.
    juce::String numberText (const Reading& reading);
    // What the page-0 box writes under the number: the reference when there is a pitch.
    juce::String unitText (const Reading& reading);
    juce::String headerText (const Reading& reading);
    constexpr const char* headerCaption = "TUNER   cents from the target note";
    juce::String gainChangeText (float gainChangeDb);

    // The main-page box in canvas units, every place relative to the box's corner
    // (editorlayout::canvas::tunerBox), so the box moves as one. The bars show the live
    // reading, the texts the held one.
    namespace box
    {
        using editorlayout::CanvasRect;
        constexpr float corner = 6.0f;
        constexpr CanvasRect caption { 14.0f, 5.0f, 60.0f, 14.0f };
        constexpr float captionHeight = 11.5f;

        // 25 bars from -50 c to +50 c standing on one baseline, growing from left to
        // right; the lit ones get a glow behind them.
        constexpr float firstBarX = 16.0f; // centre of bar 0
        constexpr float barSpan = 258.0f;  // from the centre of bar 0 to that of bar 24
        constexpr float barBaseline = 53.0f;
        constexpr float shortestBar = 13.0f;
        constexpr float barGrowth = 37.0f; // bar 24 is this much taller than bar 0
        constexpr float barHalfWidth = 2.6f;
        constexpr float barCorner = 1.6f;
        constexpr float glowHalfWidth = 5.0f;
        constexpr float glowOverhang = 3.0f;
        constexpr float glowCorner = 3.0f;

        constexpr CanvasRect centreMark { 147.0f, 3.0f, 1.2f, 52.0f };
        constexpr CanvasRect scaleLow { 14.0f, 57.0f, 40.0f, 14.0f };
        constexpr CanvasRect scaleMid { 128.0f, 57.0f, 40.0f, 14.0f };
        constexpr CanvasRect scaleHigh { 240.0f, 57.0f, 40.0f, 14.0f };
        constexpr float scaleHeight = 11.0f;

        constexpr CanvasRect number { 279.0f, 21.0f, 40.0f, 26.0f };
        constexpr float numberHeight = 22.0f;
        constexpr CanvasRect unitCaption { 279.0f, 49.0f, 40.0f, 12.0f };
        constexpr float unitHeight = 10.0f;
        constexpr CanvasRect noteLine { 60.0f, 4.0f, 110.0f, 17.0f };
        constexpr float noteLineHeight = 14.5f;
    } // namespace box

    // Where bar i stands (canvas x of its centre) and how tall it is.
    float barCentreX (int bar);
    float barHeight (int bar);

    // The main-page box, in canvas units (the caller scales the context).
    void paintMainPage (juce::Graphics& g, const Reading& live, const Reading& held);
    // The line in the header strip of the other pages, in pixels (the held reading).
    // The header's tuner lines; both fit left of rightEdge (where the preset column
    // starts on a narrow window), smaller and squeezed rather than cut.
    void paintHeader (juce::Graphics& g, const Reading& held, int rightEdge);
    constexpr float headerCaptionSqueeze = 0.7f;
    constexpr float tunerLineMinHeight = 14.0f;
} // namespace tuner
