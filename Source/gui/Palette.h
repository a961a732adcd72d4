#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour the editor paints with, in one place. The accent is the red of the
// product lettering; everything else is a shade of the same dark red-brown family.
inline const juce::Colour accentColour { 0xffff5a4e };

namespace palette
{
    // Window and header strip
    inline const juce::Colour windowFill { 0xff050202 };
    inline const juce::Colour headerStrip { 0xff120505 };
    inline const juce::Colour subtitle { 0xffff8f80 };
    inline const juce::Colour smallHeaderText { 0xffa58078 };
    inline const juce::Colour headerTunerText { 0xfff2dcd6 };
    inline const juce::Colour mainDropDownFill { 0xff220c0b };

    // Panels and their widgets
    inline const juce::Colour panelBody { 0xff150808 };
    inline const juce::Colour panelFrameEnd { 0x99ff2a1a };
    inline const juce::Colour caption { 0xffa58078 };

    // Mixer list
    inline const juce::Colour mixerName { 0xfff2dcd6 };

    // Mode list
    inline const juce::Colour modeBackground { 0xff160a0a };
    inline const juce::Colour modeTitle { 0xffec6a5e };
    inline const juce::Colour modeSeparator { 0xff4c1c18 };
    inline const juce::Colour modeHighlight { 0xffe8383a };
    inline const juce::Colour modeSelectedText { 0xff1c0505 };
    inline const juce::Colour modeText { 0xfff09284 };

    // Tuner
    inline const juce::Colour tunerBox { 0xff1a0b0a };
    inline const juce::Colour tunerScale { 0xffe8d6d0 };
    inline const juce::Colour barUnlit { 0xff4e1512 };
    inline const juce::Colour barNear { 0xffa83028 };
    inline const juce::Colour barLit { 0xffff6c60 };
    inline const juce::Colour barGlow { 0x4cff5a4e };
    inline const juce::Colour numberInactive { 0xff6a2420 };
    inline const juce::Colour centsCaption { 0xffd8c2bc };
    inline const juce::Colour noteLine { 0xfff6e4de };
    inline const juce::Colour gainChangeText { 0xffff8f80 };

    // Preset amount box
    inline const juce::Colour amountBox { 0xff360b0a };
    inline const juce::Colour amountText { 0xffffa093 };
} // namespace palette
