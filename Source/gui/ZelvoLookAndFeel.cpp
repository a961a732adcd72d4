#include "ZelvoLookAndFeel.h"

#include "Palette.h"

ZelvoLookAndFeel::ZelvoLookAndFeel()
{
    setColour (juce::Slider::textBoxTextColourId, palette::lightText);
    setColour (juce::Slider::textBoxOutlineColourId, palette::none);
    setColour (juce::Slider::textBoxBackgroundColourId, palette::none);
    setColour (juce::Label::textColourId, palette::lightText);
    setColour (juce::ComboBox::backgroundColourId, palette::controlFill);
    setColour (juce::ComboBox::textColourId, palette::lightText);
    setColour (juce::ComboBox::outlineColourId, palette::deepRed);
    setColour (juce::ComboBox::arrowColourId, accentColour);
    setColour (juce::PopupMenu::backgroundColourId, palette::zelvo::menuBackground);
    setColour (juce::PopupMenu::textColourId, palette::lightText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::deepRed);
    setColour (juce::TextButton::buttonColourId, palette::controlFill);
    setColour (juce::TextButton::textColourOffId, accentColour);
    setColour (juce::Slider::trackColourId, accentColour);
    setColour (juce::Slider::backgroundColourId, palette::zelvo::sliderBackground);
    setColour (juce::Slider::thumbColourId, palette::lightText);
    setColour (juce::ScrollBar::thumbColourId, palette::dullRed);
    setColour (juce::ScrollBar::trackColourId, palette::zelvo::scrollTrack);
    setColour (juce::ScrollBar::backgroundColourId, palette::none);
}

void ZelvoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    const auto box = juce::Rectangle<float> (1.0f, 1.0f, (float) juce::jmax (button.getWidth() - 2, 0),
                                             (float) juce::jmax (button.getHeight() - 2, 0));

    g.setColour (on ? accentColour : palette::zelvo::toggleOffFill);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (on ? palette::zelvo::toggleOnOutline : palette::zelvo::toggleOffOutline);
    g.drawRoundedRectangle (box, 5.0f, 1.2f);

    g.setColour (on ? palette::zelvo::toggleOnText : palette::zelvo::toggleOffText);
    g.setFont (juce::Font (12.0f, juce::Font::bold));
    g.drawText (button.getButtonText(), button.getLocalBounds(), juce::Justification::centred, true);
}

void ZelvoLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                         float startAngle, float endAngle, juce::Slider&)
{
    const auto innerWidth = (float) juce::jmax (width - 8, 0);
    const auto innerHeight = (float) juce::jmax (height - 8, 0);
    const auto r = juce::jmin (innerWidth, innerHeight) / 2.0f;
    const auto cx = (float) x + 4.0f + innerWidth / 2.0f;
    const auto cy = (float) y + 4.0f + innerHeight / 2.0f;
    const auto angle = startAngle + position * (endAngle - startAngle);

    g.setColour (palette::zelvo::knobBody);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    juce::Path track;
    track.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (palette::zelvo::knobTrack);
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    juce::Path value;
    value.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, startAngle, angle, true);
    g.setGradientFill (juce::ColourGradient (accentColour, cx, cy - r, palette::zelvo::knobArcEnd, cx, cy + r, false));
    g.strokePath (value, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    pointer.addRoundedRectangle (-1.5f, 6.0f - r, 3.0f, 0.42f * r, 1.5f);
    g.setColour (palette::zelvo::knobPointer);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}
