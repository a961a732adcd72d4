#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What both looks share: the framework's own colours put into the palette (menus,
// hover bubbles, text being typed, lists, its file dialog), the menu background, and
// the ring around the control that has keyboard focus.
namespace lookcommon
{
    // Sets the framework's colour scheme and the colours of the parts it draws itself;
    // call it first in a look's constructor, before the look's own colours.
    void usePaletteForFrameworkParts (juce::LookAndFeel_V4& look);

    // A flat menu in the look's menu colour with a thin border of the palette.
    void paintMenuBackground (juce::LookAndFeel& look, juce::Graphics& g, int width, int height);

    // The ring drawn around a focused control, 3 pixels outside it.
    std::unique_ptr<juce::FocusOutline> createFocusRing();
    constexpr int focusRingGap = 3;
} // namespace lookcommon
