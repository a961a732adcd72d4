#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A small bar meter fed from the processor's windowed peaks (read by the editor's timer):
// the bar jumps up to a new peak and falls back at a fixed rate, a mark holds the highest
// peak for a while, and a clip mark lights when the level reaches full scale. The gain
// change meter is the same bar, growing with the reduction.
class LevelMeter : public juce::Component
{
public:
    struct Ballistics
    {
        float floorDb = -48.0f; // the bar's empty end
        float topDb = 0.0f;     // its full end
        float releaseDbPerSecond = 24.0f;
        double holdSeconds = 1.5; // the held-peak mark stays this long, then falls
        double clipSeconds = 3.0; // the clip mark stays this long after the last clip
        bool clipAtTop = true;    // a level at or above topDb lights the clip mark
    };

    LevelMeter (juce::String caption, Ballistics ballistics);

    // One timer tick: the largest level since the last tick, in dB, at the time given.
    // Returns whether anything the meter shows changed (then it repaints itself).
    bool update (float peakDb, double nowSeconds);

    float getShownDb() const noexcept { return shownDb; }
    float getHeldDb() const noexcept { return heldDb; }
    bool isClipLit() const noexcept { return clipLit; }

    void paint (juce::Graphics& g) override;

    static float toDb (float gain) noexcept;

private:
    juce::String caption;
    Ballistics b;
    float shownDb, heldDb;
    double lastUpdate = -1.0, heldSince = 0.0, lastClip = -1.0e9;
    bool clipLit = false;

    float proportion (float db) const noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelMeter)
};
