#pragma once

#include "LatencyMode.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZelvoGruskProcessor;

// The instance's latency mode in the header: a small button naming the mode ("STUDIO",
// "LIVE", "LIVE HI"), whose menu offers the three modes with the delay each gives at
// the current rate. Choosing one switches the processor at once (it tells the host the
// new latency and crossfades the audio); a host's restore is picked up by refresh().
class LatencyModeButton : public juce::TextButton
{
public:
    explicit LatencyModeButton (ZelvoGruskProcessor& owner);

    // Switches the processor to `mode` (as the menu does) and shows it.
    void choose (LatencyMode mode);
    // Shows the processor's mode, if it changed elsewhere; true when it did.
    bool refresh();

    // The button's text and a menu item's text for a mode.
    static juce::String shortName (LatencyMode mode);
    juce::String menuText (LatencyMode mode) const;

    // After every change the button made or noticed (the editor repaints the latency).
    std::function<void()> onModeChange;

private:
    void clicked() override;

    ZelvoGruskProcessor& processor;
    LatencyMode shown = LatencyMode::studio;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LatencyModeButton)
};
