#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour the editor paints with, in one place. The accent is the red of the
// product lettering; everything else is a shade of the same dark red-brown family.
inline const juce::Colour accentColour { 0xffff5a4e };

namespace palette
{
    // Shades that several roles share.
    inline const juce::Colour lightText { 0xfff2dcd6 };  // labels, values, menu text, pointers
    inline const juce::Colour mutedText { 0xffa58078 };  // captions and small header text
    inline const juce::Colour paleAccent { 0xffff8f80 }; // subtitle, gain change, art pointer
    inline const juce::Colour warmText { 0xffffa093 };   // amount box and art drop-down text
    inline const juce::Colour deepRed { 0xffa8201a };    // outlines, menu highlight, knob arc end
    inline const juce::Colour dullRed { 0xff7a3430 };    // scroll thumb, art outlines
    inline const juce::Colour controlFill { 0xff2a0d0d };
    inline const juce::Colour none { 0x00000000 };

    // Window and header strip
    inline const juce::Colour windowFill { 0xff050202 };
    inline const juce::Colour headerStrip { 0xff120505 };
    inline const juce::Colour subtitle = paleAccent;
    inline const juce::Colour smallHeaderText = mutedText;
    inline const juce::Colour headerTunerText = lightText;
    inline const juce::Colour mainDropDownFill { 0xff220c0b };

    // Panels and their widgets
    inline const juce::Colour panelBody { 0xff150808 };
    inline const juce::Colour panelFrameEnd { 0x99ff2a1a };
    inline const juce::Colour caption = mutedText;

    // Mixer list
    inline const juce::Colour mixerName = lightText;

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
    inline const juce::Colour gainChangeText = paleAccent;

    // Preset amount box
    inline const juce::Colour amountBox { 0xff360b0a };
    inline const juce::Colour amountText = warmText;

    // The lettering painted in the artwork (captions, scales), and the plate a main-page
    // knob's value read-out covers its caption with.
    inline const juce::Colour engraving { 0xffe9cdc6 };
    inline const juce::Colour readOutPlate { 0xff1a0b0a };

    // The editor's own look: knobs, pill toggles, boxes and menus of pages 1 and 2.
    namespace zelvo
    {
        inline const juce::Colour menuBackground { 0xff170808 };
        inline const juce::Colour sliderBackground { 0xff3a1814 };
        inline const juce::Colour scrollTrack = panelBody;

        inline const juce::Colour toggleOffFill { 0xff2a1210 };
        inline const juce::Colour toggleOnOutline = deepRed;
        inline const juce::Colour toggleOffOutline { 0xff7a3a2c };
        inline const juce::Colour toggleOnText { 0xff150500 };
        inline const juce::Colour toggleOffText = mutedText;

        inline const juce::Colour knobBody = controlFill;
        inline const juce::Colour knobTrack { 0xff4a1c18 };
        inline const juce::Colour knobArcEnd = deepRed; // the value arc runs from the accent to this
        inline const juce::Colour knobPointer = lightText;
    } // namespace zelvo

    // The look of the controls on the main-page artwork.
    namespace art
    {
        inline const juce::Colour menuBackground { 0xff160808 };
        inline const juce::Colour menuHighlightText { 0xffffffff };
        inline const juce::Colour buttonOn { 0xff5a1a16 };

        inline const juce::Colour plateTop { 0xff3c3432 };
        inline const juce::Colour plateBottom { 0xff1c1615 };
        inline const juce::Colour plateOnOutline = dullRed;
        inline const juce::Colour plateOffOutline { 0xff4a3c3a };
        inline const juce::Colour plateOnText { 0xffe8d4ce };
        inline const juce::Colour plateOffText { 0xff8c7a76 };
        inline const juce::Colour ledGlow = accentColour.withAlpha ((juce::uint8) 0x59);
        inline const juce::Colour ledOnInner { 0xffff9c90 };
        inline const juce::Colour ledOnOuter { 0xffe0483c };
        inline const juce::Colour ledOffInner { 0xff5a2a26 };
        inline const juce::Colour ledOffOuter { 0xff301412 };

        inline const juce::Colour trackFill { 0xff150707 };
        inline const juce::Colour trackOutline { 0xff3c1612 };
        inline const juce::Colour dotGlow = accentColour.withAlpha ((juce::uint8) 0x4c);
        inline const juce::Colour dotLit { 0xffff6a5e };
        inline const juce::Colour dotUnlit { 0xff4a1814 };

        inline const juce::Colour capShadow { 0x80000000 };
        inline const juce::Colour capTop { 0xfff0e8e6 };
        inline const juce::Colour capBottom { 0xff6c6462 };
        inline const juce::Colour capOutline { 0xff201414 };
        inline const juce::Colour gripGlow = accentColour.withAlpha ((juce::uint8) 0x59);

        inline const juce::Colour ringOuter { 0xff3a1210 };
        inline const juce::Colour ringInner { 0xff180606 };
        inline const juce::Colour valueGlow = accentColour.withAlpha ((juce::uint8) 0x47);
        inline const juce::Colour valueHighlight { 0xffffd0c8 };
        inline const juce::Colour pointerShadow { 0xb2000000 };
        inline const juce::Colour pointer = paleAccent;
    } // namespace art

    // Level meters of the header and the COMPRESSOR panel.
    namespace meter
    {
        inline const juce::Colour track { 0xff2a1210 };
        inline const juce::Colour bar = accentColour;
        inline const juce::Colour held = lightText;
        inline const juce::Colour clip { 0xffffd040 };
    } // namespace meter

    // What the framework draws around our controls (menus, bubbles, text being typed,
    // its own file dialog), in the palette instead of its blue-grey.
    namespace frame
    {
        inline const juce::Colour dialogBackground = panelBody;
        inline const juce::Colour menuBorder = dullRed;
        inline const juce::Colour bubbleBackground { 0xff1c0a09 };
        inline const juce::Colour bubbleOutline = deepRed;
        inline const juce::Colour selection = deepRed;
        inline const juce::Colour selectedText { 0xffffffff };
        inline const juce::Colour caret = accentColour;
        inline const juce::Colour editingOutline = accentColour;
        inline const juce::Colour focusRing = accentColour;
        inline const juce::Colour focusRingInner { 0xcc050202 }; // a dark line inside the ring, for the artwork
    }                                                            // namespace frame
} // namespace palette
