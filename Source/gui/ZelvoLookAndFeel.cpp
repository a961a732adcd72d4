/*
 * Colours the widgets through JUCE colour ids and takes over the drawing of toggle buttons and
 * rotary sliders. The constructor fills the colour table once, and the stock LookAndFeel_V4 code
 * reads it for the widgets it still draws. Both draw methods bypass that table and use fixed
 * colours plus accentColour, so editing an entry in the constructor does not change them. They
 * keep nothing between calls: size, value and toggle state arrive with each one.
 */
#include "ZelvoLookAndFeel.h"

#include "Palette.h"

ZelvoLookAndFeel::ZelvoLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xfff2dcd6));
    // Alpha 00 is fully transparent, so the value text sits directly on whatever is painted behind
    // the slider.
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00000000));
    setColour (juce::Label::textColourId, juce::Colour (0xfff2dcd6));
    setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff2a0d0d));
    setColour (juce::ComboBox::textColourId, juce::Colour (0xfff2dcd6));
    setColour (juce::ComboBox::outlineColourId, juce::Colour (0xffa8201a));
    setColour (juce::ComboBox::arrowColourId, accentColour);
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xff170808));
    setColour (juce::PopupMenu::textColourId, juce::Colour (0xfff2dcd6));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0xffa8201a));
    setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2a0d0d));
    setColour (juce::TextButton::textColourOffId, accentColour);
    setColour (juce::Slider::trackColourId, accentColour);
    setColour (juce::Slider::backgroundColourId, juce::Colour (0xff3a1814));
    setColour (juce::Slider::thumbColourId, juce::Colour (0xfff2dcd6));
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (0xff7a3430));
    setColour (juce::ScrollBar::trackColourId, juce::Colour (0xff150808));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (0x00000000));
}

void ZelvoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    // The 1 px inset leaves room for the 1.2 px outline, which spills 0.6 px outside the box; an
    // 80 x 24 button gives 78 x 22. jmax stops the size from going negative on a tiny button.
    const auto box = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0),
                                             (float) juce::jmax (button.getHeight() - 2, 0));

    g.setColour (on ? accentColour : juce::Colour (0xff2a1210));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (on ? juce::Colour (0xffa8201a) : juce::Colour (0xff7a3a2c));
    g.drawRoundedRectangle (box, 5.0f, 1.2f);

    g.setColour (on ? juce::Colour (0xff150500) : juce::Colour (0xffa58078));
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void ZelvoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                         float startAngle, float endAngle, juce::Slider&)
{
    // A 4 px margin on each side, then the shorter side sets the radius: 68 x 76 leaves 60 x 68,
    // so r is 30 and the knob is centred in the longer direction.
    const auto innerWidth = (float) juce::jmax (width - 8, 0);
    const auto innerHeight = (float) juce::jmax (height - 8, 0);
    const auto r = juce::jmin (innerWidth, innerHeight) / 2.0f;
    const auto cx = (float) x + 4.0f + innerWidth / 2.0f;
    const auto cy = (float) y + 4.0f + innerHeight / 2.0f;
    // position runs from 0 to 1. With limits of 1.2 pi and 2.8 pi, 0.5 gives 2 pi, which is
    // straight up.
    const auto angle = startAngle + position * (endAngle - startAngle);

    g.setColour (juce::Colour (0xff2a0d0d));
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    juce::Path track;
    // The radius is 2 px short of the rim so that the strokes, at most 3.5 px wide, stay inside
    // the disc.
    track.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (juce::Colour (0xff4a1c18));
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    juce::Path value;
    value.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, startAngle, angle, true);
    g.setGradientFill (juce::ColourGradient (accentColour, cx, cy - r, juce::Colour (0xffa8201a), cx, cy + r, false));
    g.strokePath (value, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // Built upright around the origin, because the rotation below turns about (0, 0) before moving
    // to the centre. For r = 30 it spans y from -24 to -11.4.
    pointer.addRoundedRectangle (-1.5f, 6.0f - r, 3.0f, 0.42f * r, 1.5f);
    g.setColour (juce::Colour (0xfff2dcd6));
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
