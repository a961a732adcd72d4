/*
 * Paints sliders, toggle buttons, combo boxes and menus for pages with painted artwork. Nearly all
 * sizes are fractions of the control's own height, width or radius, so the drawing scales with the
 * layout. Shapes are layered from back to front, glows and shadows first, which makes the order of
 * the drawing calls matter. The constructor supplies the colours for parts the framework draws
 * itself, and the fader and thumb code share one test for the slider's direction.
 */
#include "ArtLookAndFeel.h"

#include "ControlSlider.h"
#include "LookCommon.h"
#include "Palette.h"

namespace
{
    // A metal fader cap with its shadow and an accent grip line across its length.
    void drawCap (juce::Graphics& g, juce::Rectangle<float> cap, float corner, bool verticalGrip)
    {
        g.setColour (palette::art::capShadow);
        g.fillRoundedRectangle (cap.translated (1.5f, 2.5f), corner);

        // Both gradient points have x = 0, so the colour changes only from top to bottom.
        g.setGradientFill (juce::ColourGradient (palette::art::capTop, 0.0f, cap.getY(), palette::art::capBottom,
                                                 0.0f, cap.getBottom(), false));
        g.fillRoundedRectangle (cap, corner);
        g.setColour (palette::art::capOutline);
        g.drawRoundedRectangle (cap, corner, 1.4f);

        // Start and length are fractions of the cap's side along the grip, while thickness is in
        // pixels. The grip runs across the direction of travel, so a horizontal fader asks for a
        // vertical one.
        const auto grip = [&] (float thickness, float start, float length, juce::Colour colour) {
            g.setColour (colour);
            if (verticalGrip)
                g.fillRect (juce::Rectangle<float> (cap.getCentreX() - thickness / 2.0f,
                                                    cap.getY() + start * cap.getHeight(), thickness,
                                                    length * cap.getHeight()));
            else
                g.fillRect (juce::Rectangle<float> (cap.getX() + start * cap.getWidth(),
                                                    cap.getCentreY() - thickness / 2.0f, length * cap.getWidth(),
                                                    thickness));
        };
        // The wide glow goes under the thin line. Both are centred: 0.1 + 0.8 and 0.12 + 0.76
        // leave the same margin at either end.
        grip (6.0f, 0.1f, 0.8f, palette::art::gripGlow);
        grip (2.0f, 0.12f, 0.76f, accentColour);
    }

    bool isHorizontal (juce::Slider::SliderStyle style)
    {
        // Every style not named here, the rotary ones included, counts as vertical.
        return style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearBar || style == juce::Slider::TwoValueHorizontal || style == juce::Slider::ThreeValueHorizontal;
    }
} // namespace

ArtLookAndFeel::ArtLookAndFeel()
{
    // Comes first so that the page's own colours below win wherever both set the same id.
    lookcommon::usePaletteForFrameworkParts (*this);
    setColour (juce::Label::textColourId, palette::lightText);
    setColour (juce::ComboBox::textColourId, palette::warmText);
    setColour (juce::PopupMenu::backgroundColourId, palette::art::menuBackground);
    setColour (juce::PopupMenu::textColourId, palette::lightText);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, palette::deepRed);
    setColour (juce::PopupMenu::highlightedTextColourId, palette::art::menuHighlightText);
    // The page buttons sit in their painted frames: dark red plates with light text,
    // as on the other pages, instead of the framework's blue-grey.
    setColour (juce::TextButton::buttonColourId, palette::controlFill);
    setColour (juce::TextButton::buttonOnColourId, palette::art::buttonOn);
    setColour (juce::TextButton::textColourOffId, palette::lightText);
    setColour (juce::TextButton::textColourOnId, palette::lightText);
    setColour (juce::ComboBox::outlineColourId, palette::dullRed);
}

// The two ignored flags are the hover and pressed states, so only the toggle state changes the
// look.
void ArtLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    // One pixel is kept free on each side for the outline; the clamp stops a very small button
    // from giving a negative size.
    const auto w = (float) juce::jmax (button.getWidth() - 2, 0);
    const auto h = (float) juce::jmax (button.getHeight() - 2, 0);
    const auto corner = 0.3f * h;
    const auto plate = juce::Rectangle<float> (1.0f, 1.0f, w, h);

    g.setGradientFill (
        juce::ColourGradient (palette::art::plateTop, 0.0f, 1.0f, palette::art::plateBottom, 0.0f, h + 1.0f, false));
    g.fillRoundedRectangle (plate, corner);
    g.setColour (on ? palette::art::plateOnOutline : palette::art::plateOffOutline);
    g.drawRoundedRectangle (plate, corner, 0.05f * h);

    g.setColour (on ? palette::art::plateOnText : palette::art::plateOffText);
    g.setFont (juce::Font (0.46f * h));
    // Ends the text just before the lamp. With w = 100 and h = 20 the corner is 6, so the text
    // runs from x = 7 to 82 and the lamp's left edge is at 82.2. Changing the lamp's offset or
    // radius means changing 0.95 too.
    const auto textWidth = juce::jmax (0.0f, juce::jmax (0.0f, w - corner) - 0.95f * h);
    g.drawText (button.getButtonText(), juce::Rectangle<float> (corner + 1.0f, 1.0f, textWidth, h).toNearestInt(),
                juce::Justification::centredLeft, true);

    const auto m = 0.32f * h;
    const auto ledX = w + 1.0f - 0.62f * h;
    const auto ledY = 1.0f + 0.5f * h;
    if (on)
    {
        g.setColour (palette::art::ledGlow);
        g.fillEllipse (ledX - 1.7f * m, ledY - 1.7f * m, 3.4f * m, 3.4f * m);
    }
    // A radial gradient whose centre sits up and left of the lamp's middle, which gives it a
    // rounded highlight. It is painted after the glow so that the lamp stays on top.
    g.setGradientFill (juce::ColourGradient (
        on ? palette::art::ledOnInner : palette::art::ledOffInner, ledX - 0.3f * m, ledY - 0.4f * m,
        on ? palette::art::ledOnOuter : palette::art::ledOffOuter, ledX + m, ledY + m, true));
    g.fillEllipse (ledX - m, ledY - m, 2.0f * m, 2.0f * m);
}

void ArtLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                   juce::ComboBox& box)
{
    // A missing property reads as integer 0, a fully transparent patch.
    const auto patch = (juce::uint32) (juce::int64) box.getProperties()[patchProperty];
    // Only the patch is painted here; the text is drawn by the label that positionComboBoxText()
    // places.
    g.setColour (juce::Colour (patch));
    g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) width, (float) height), 0.14f * (float) height);
}

juce::Font ArtLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    return juce::Font (0.52f * (float) box.getHeight());
}

void ArtLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // Leaves 4 pixels on the left, 2 on the right and 1 above and below.
    label.setBounds (4, 1, box.getWidth() - 6, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

float ArtLookAndFeel::trackDotCentreX (int index, float x, float width, float height)
{
    // Must use the same 0.56 as the track in drawLinearSlider(), or the dots no longer fit its
    // ends. For x = 0, width 200 and height 50 the track is 28 high and the dots run from 19.6 to
    // 180.4. The division needs at least two dots.
    const auto trackHeight = 0.56f * height;
    const auto first = x + 0.7f * trackHeight;
    const auto last = x + width - 0.7f * trackHeight;
    return first + (last - first) * (float) index / (float) (numTrackDots - 1);
}

bool ArtLookAndFeel::isTrackDotLit (int index, float sliderPos, float x, float width, float height)
{
    // Compares pixel positions, not values: a dot lights as soon as the cap's centre reaches it,
    // equality included.
    return sliderPos >= trackDotCentreX (index, x, width, height);
}

void ArtLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                       float, juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto fx = (float) x, fy = (float) y, fw = (float) width, fh = (float) height;
    // A slider that waits (the preset amount before a factory preset is chosen) is dimmed.
    const bool dimmed = ! slider.isEnabled();
    // The layer fades the finished picture as a whole, so the track does not show through the cap.
    // It must be closed by the matching call at the end, so an early return between them would
    // leave it open.
    if (dimmed)
        g.beginTransparencyLayer (disabledOpacity);

    if (isHorizontal (style))
    {
        // The 0.22 above, the 0.56 of the track and the 0.22 left below add up to the full height,
        // which centres the track.
        const auto trackHeight = 0.56f * fh;
        const auto track = juce::Rectangle<float> (fx, fy + 0.22f * fh, fw, trackHeight);
        g.setColour (palette::art::trackFill);
        g.fillRoundedRectangle (track, 0.4f * trackHeight);
        g.setColour (palette::art::trackOutline);
        g.drawRoundedRectangle (track, 0.4f * trackHeight, 1.2f);

        const auto d = 0.2f * trackHeight;
        const auto dotY = track.getCentreY();
        for (int i = 0; i < numTrackDots; ++i)
        {
            const auto dotX = trackDotCentreX (i, fx, fw, fh);
            const auto lit = isTrackDotLit (i, sliderPos, fx, fw, fh);
            if (lit)
            {
                g.setColour (palette::art::dotGlow);
                g.fillEllipse (dotX - 1.8f * d, dotY - 1.8f * d, 3.6f * d, 3.6f * d);
            }
            g.setColour (lit ? palette::art::dotLit : palette::art::dotUnlit);
            g.fillEllipse (dotX - d, dotY - d, 2.0f * d, 2.0f * d);
        }

        const auto capWidth = 1.12f * fh;
        const auto capHeight = 0.95f * fh;
        // The cap is centred on sliderPos, so it reaches 0.56 of the height to either side; the
        // horizontal factor in getSliderThumbRadius() should stay slightly above that.
        const auto cap =
            juce::Rectangle<float> (sliderPos - capWidth / 2.0f, fy + (fh - capHeight) / 2.0f, capWidth, capHeight);
        drawCap (g, cap, 0.22f * capHeight, true);
    }
    else
    {
        // Vertical faders get no track here, only the cap. Its height is twice the thumb radius,
        // so the drawn cap matches the travel margin the slider reserves.
        const auto t = (float) getSliderThumbRadius (slider);
        const auto cap = juce::Rectangle<float> (fx + 0.02f * fw, sliderPos - t, 0.96f * fw, 2.0f * t);
        drawCap (g, cap, 0.55f * t, false);
    }

    if (dimmed)
        g.endTransparencyLayer();
}

// The framework keeps this distance free at both ends of the travel. The result is truncated: a
// horizontal slider 40 high gives 23, a vertical one 40 wide gives 10.
int ArtLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    if (isHorizontal (slider.getSliderStyle()))
        return (int) (0.58f * (float) slider.getHeight());
    return (int) (0.26f * (float) slider.getWidth());
}

void ArtLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                       float startAngle, float endAngle, juce::Slider& slider)
{
    const auto r = (float) juce::jmin (width, height) / 2.0f;
    const auto cx = (float) x + (float) width / 2.0f;
    const auto cy = (float) y + (float) height / 2.0f;
    const auto arcRadius = 0.93f * r;
    // Position is the 0 to 1 proportion along the range; angles are in radians, clockwise from the
    // top.
    const auto angle = startAngle + position * (endAngle - startAngle);
    const auto stroke = [&] (const juce::Path& path, juce::Colour colour, float thickness) {
        g.setColour (colour);
        g.strokePath (path,
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };

    juce::Path track;
    track.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, startAngle, endAngle, true);
    // The outer stroke is 0.015 r + 2 wider than the inner one, so a thin rim stays visible on
    // both sides.
    stroke (track, palette::art::ringOuter, 0.115f * r + 2.0f);
    stroke (track, palette::art::ringInner, 0.1f * r);

    // The lit ring runs from the rest position: the start, or the top of a two-sided range.
    const auto origin = startAngle + (float) arcOrigin (slider) * (endAngle - startAngle);
    juce::Path value;
    // Ordering the two angles lets the arc grow either way from its origin. With a range of -2.4
    // to 2.4, an origin at 0.5 and a position of 0.25, it runs from -1.2 to 0.
    value.addCentredArc (cx, cy, arcRadius, arcRadius, 0.0f, juce::jmin (origin, angle), juce::jmax (origin, angle), true);
    // Three strokes on one path, each narrower than the last, build the glow, the coloured line
    // and its bright core.
    stroke (value, palette::art::valueGlow, 0.16f * r);
    stroke (value, accentColour, 0.055f * r);
    stroke (value, palette::art::valueHighlight, 0.02f * r);

    // The pointer shapes are built pointing up around (0, 0), so the rotation has to come before
    // the move to the centre; the other order would swing them around the component's corner.
    const auto toKnob = juce::AffineTransform::rotation (angle).translated (cx, cy);
    juce::Path shadow;
    shadow.addRoundedRectangle (-0.034f * r, -0.62f * r, 0.068f * r, 0.2f * r, 0.03f * r);
    g.setColour (palette::art::pointerShadow);
    g.fillPath (shadow, toKnob);

    juce::Path pointer;
    // Slightly smaller than the shadow on all sides, which leaves a dark edge around the pointer.
    pointer.addRoundedRectangle (-0.02f * r, -0.61f * r, 0.04f * r, 0.18f * r, 0.02f * r);
    g.setColour (palette::art::pointer);
    g.fillPath (pointer, toKnob);
}

void ArtLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    lookcommon::paintMenuBackground (*this, g, width, height);
}

std::unique_ptr<juce::FocusOutline> ArtLookAndFeel::createFocusOutlineForComponent (juce::Component&)
{
    // The component is ignored, so the ring does not depend on which control has the focus; the
    // caller owns the returned object.
    return lookcommon::createFocusRing();
}
