/*
 * Draws the editor's controls in the palette of the plug-in. The constructor fills the colour
 * table that the framework's inherited drawing reads, while the overridden draw methods paint
 * toggles, knobs and straight faders directly from palette constants. Knobs and faders both ask
 * arcOrigin for the rest position, as a fraction of the travel, so their value marks start at
 * matching points. The two file dialog icons are the only state kept here: they are built on first
 * request and then reused.
 */
#include "ZelvoLookAndFeel.h"

#include "ControlSlider.h"
#include "LookCommon.h"
#include "Palette.h"

ZelvoLookAndFeel::ZelvoLookAndFeel()
{
    // The shared palette goes in first, so a colour set below wins wherever both set the same id.
    lookcommon::usePaletteForFrameworkParts (*this);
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

// The whole button becomes the pill, with no separate tick box. The highlighted and down flags are
// ignored, so only the toggle state changes the picture.
void ZelvoLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    // The box is inset by one pixel so the 1.2 pixel outline stays inside the button. The clamp
    // keeps the size from going negative on a button less than 2 pixels wide or high.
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
                                         float startAngle, float endAngle, juce::Slider& slider)
{
    // A 4 pixel margin is left on each side and the circle fits the shorter one: 60 by 80 gives 52
    // by 72 inside, so r is 26 and the knob sits centred in the longer direction.
    const auto innerWidth = (float) juce::jmax (width - 8, 0);
    const auto innerHeight = (float) juce::jmax (height - 8, 0);
    const auto r = juce::jmin (innerWidth, innerHeight) / 2.0f;
    const auto cx = (float) x + 4.0f + innerWidth / 2.0f;
    const auto cy = (float) y + 4.0f + innerHeight / 2.0f;
    // Position is the 0 to 1 fraction of the travel. Angles are in radians, clockwise from twelve
    // o'clock.
    const auto angle = startAngle + position * (endAngle - startAngle);

    g.setColour (palette::zelvo::knobBody);
    g.fillEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);

    juce::Path track;
    track.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, startAngle, endAngle, true);
    g.setColour (palette::zelvo::knobTrack);
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    // The value runs from the rest position: the start, or the centre of a two-sided range.
    const auto origin = startAngle + (float) arcOrigin (slider) * (endAngle - startAngle);
    juce::Path value;
    // The smaller angle goes first, so a value below the rest position is drawn as well. With a
    // travel of -2.4 to 2.4 and the origin at 0.5, position 0.25 gives an arc from -1.2 to 0.
    value.addCentredArc (cx, cy, r - 2.0f, r - 2.0f, 0.0f, juce::jmin (origin, angle), juce::jmax (origin, angle), true);
    g.setGradientFill (juce::ColourGradient (accentColour, cx, cy - r, palette::zelvo::knobArcEnd, cx, cy + r, false));
    g.strokePath (value, juce::PathStrokeType (3.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    juce::Path pointer;
    // The pointer is built upright around (0, 0), then turned and moved to the knob's centre, in
    // that order; moving first would swing it around the component's origin. With r at 26 it spans
    // from 20 down to about 9 pixels from the centre.
    pointer.addRoundedRectangle (-1.5f, 6.0f - r, 3.0f, 0.42f * r, 1.5f);
    g.setColour (palette::zelvo::knobPointer);
    g.fillPath (pointer, juce::AffineTransform::rotation (angle).translated (cx, cy));
}

void ZelvoLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                         float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                         juce::Slider& slider)
{
    // Bars, two-value and three-value styles keep the framework's drawing; the code below handles
    // a single thumb only.
    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style,
                                                slider);
        return;
    }

    // A slim track, the value from its rest position (the centre of a two-sided range),
    // and a dark cap with a light line across it, like the knobs' pointer.
    const bool horizontal = style == juce::Slider::LinearHorizontal;
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    const auto origin = (float) arcOrigin (slider);
    // Turns a pixel position on the slider's axis into a point on the track's centre line, so the
    // rest of the method need not care about the direction.
    const auto along = [&] (float position) {
        return horizontal ? juce::Point<float> (position, fy + fh / 2.0f) : juce::Point<float> (fx + fw / 2.0f, position);
    };
    // A vertical fader has its minimum at the bottom while y grows downwards, so start and end
    // swap sides and the origin is inverted. With y 10, height 100 and origin 0.25, the rest point
    // lies at 85.
    const auto start = along (horizontal ? fx : fy + fh);
    const auto end = along (horizontal ? fx + fw : fy);
    const auto rest = along (horizontal ? fx + origin * fw : fy + (1.0f - origin) * fh);
    const auto thumb = along (sliderPos);
    const juce::PathStrokeType stroke (trackThickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    const bool dimmed = ! slider.isEnabled();
    // The layer fades the finished fader as one picture; fading each shape separately would let
    // the track show through the cap. It must be closed by the matching call at the end.
    if (dimmed)
        g.beginTransparencyLayer (0.4f);

    juce::Path track;
    track.startNewSubPath (start);
    track.lineTo (end);
    g.setColour (palette::zelvo::sliderBackground);
    g.strokePath (track, stroke);

    // At the rest value both points coincide and there is no length to stroke.
    if (rest != thumb)
    {
        juce::Path value;
        value.startNewSubPath (rest);
        value.lineTo (thumb);
        g.setColour (accentColour);
        g.strokePath (value, stroke);
    }

    // The cap shrinks with a narrow fader: one 12 pixels high gets a cap 12 across instead of 18.
    const auto across = juce::jmin (horizontal ? fh : fw, capLength);
    auto cap = horizontal ? juce::Rectangle<float> (capThickness, across) : juce::Rectangle<float> (across, capThickness);
    cap.setCentre (thumb);
    g.setColour (palette::zelvo::knobBody);
    g.fillRoundedRectangle (cap, 3.0f);
    g.setColour (accentColour);
    g.drawRoundedRectangle (cap.reduced (0.5f), 3.0f, 1.4f);
    g.setColour (palette::zelvo::knobPointer);
    g.fillRect (horizontal ? cap.reduced (capThickness / 2.0f - 0.75f, across * 0.25f)
                           : cap.reduced (across * 0.25f, capThickness / 2.0f - 0.75f));
    if (dimmed)
        g.endTransparencyLayer();
}

void ZelvoLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    lookcommon::paintMenuBackground (*this, g, width, height);
}

std::unique_ptr<juce::FocusOutline> ZelvoLookAndFeel::createFocusOutlineForComponent (juce::Component&)
{
    // The caller owns the ring, and each component gets the same kind.
    return lookcommon::createFocusRing();
}

juce::Font ZelvoLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The framework's size, made smaller only where the text would not fit its button
    // even squeezed as far as the framework squeezes text (a face wider than the one the
    // small SAVE and LOAD buttons were laid out with).
    auto font = juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight);
    // The corner and indent repeat the framework's own sums for button text, so the room measured
    // here matches the room it will draw in.
    const int corner = juce::jmin (button.getHeight(), button.getWidth()) / 2;
    const int indent = juce::jmin (juce::roundToInt (font.getHeight() * 0.6f), 2 + corner / 2);
    // Dividing by the smallest allowed squeeze gives the widest unsqueezed text that still fits. A
    // 40 by 20 button with a 12 pixel font has indents of 7, leaving 26; at a factor of 0.7 that
    // admits about 37 pixels.
    const float room = (float) (button.getWidth() - 2 * indent) / juce::Font::getDefaultMinimumHorizontalScaleFactor();
    const float width = font.getStringWidthFloat (button.getButtonText());
    // Text 40 wide against room for 37 brings a height of 12 down to about 11. A button narrower
    // than its indents has no positive room, and the font then stays as it is rather than getting
    // a height of zero or less.
    if (width > room && room > 0.0f)
        font.setHeight (font.getHeight() * room / width);
    return font;
}

namespace
{
    std::unique_ptr<juce::Drawable> icon (const juce::Path& shape, juce::Colour fill)
    {
        auto drawable = std::make_unique<juce::DrawablePath>();
        drawable->setPath (shape);
        drawable->setFill (fill);
        drawable->setStrokeFill (accentColour);
        drawable->setStrokeThickness (1.0f);
        return drawable;
    }
} // namespace

const juce::Drawable* ZelvoLookAndFeel::getDefaultFolderImage()
{
    // Built once and kept, because the caller receives a plain pointer that this look still owns.
    if (folderIcon == nullptr)
    {
        juce::Path folder;
        folder.startNewSubPath (0.0f, 3.0f);
        folder.lineTo (6.0f, 3.0f);
        folder.lineTo (8.0f, 5.0f);
        folder.lineTo (20.0f, 5.0f);
        folder.lineTo (20.0f, 17.0f);
        folder.lineTo (0.0f, 17.0f);
        folder.closeSubPath();
        folderIcon = icon (folder, palette::dullRed);
    }
    return folderIcon.get();
}

const juce::Drawable* ZelvoLookAndFeel::getDefaultDocumentFileImage()
{
    if (fileIcon == nullptr)
    {
        juce::Path page;
        // A sheet 14 by 20 whose top right corner is cut from (13, 0) to (17, 4).
        page.startNewSubPath (3.0f, 0.0f);
        page.lineTo (13.0f, 0.0f);
        page.lineTo (17.0f, 4.0f);
        page.lineTo (17.0f, 20.0f);
        page.lineTo (3.0f, 20.0f);
        page.closeSubPath();
        fileIcon = icon (page, palette::controlFill);
    }
    return fileIcon.get();
}
