// Paints the main-page artwork: a dark red hardware faceplate with the product
// lettering, our emblem, the knob bodies with their captions, the fader slot and a
// frame for every control, all placed from the editor's own canvas layout so the
// controls land on their painted places. Writes a baseline JPEG.
//
// Usage: zelvo-artwork OUTPUT.jpg

#include "gui/EditorLayout.h"
#include "gui/Palette.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <iostream>

namespace
{
    using editorlayout::CanvasRect;
    namespace canvas = editorlayout::canvas;

    // The drawing code works in canvas units and main stretches each axis on its own to these
    // sizes, so the two must keep the proportions of designWidth to designHeight or the round
    // knobs turn oval.
    constexpr int imageWidth = 3840;
    constexpr int imageHeight = 2093;
    constexpr float pi = juce::MathConstants<float>::pi;

    // The picture's own shading; what the editor paints over it (the accent, the tuner
    // box) comes from the editor's palette, so the two always agree.
    namespace shade
    {
        // Colours are written as alpha, red, green, blue. A leading ff is opaque, while 0x40 is 64
        // of 255, about a quarter, so those shades tint whatever was painted beneath them and
        // depend on the drawing order.
        const juce::Colour wellFill { 0xff0c0202 };
        const juce::Colour wellLitEdge { 0x40ff9080 };
        const juce::Colour screwLight { 0xff9a8a88 };
        const juce::Colour screwDark { 0xff2a2020 };
        const juce::Colour plateTop { 0xff3e0e0c };
        const juce::Colour plateBottom { 0xff1a0504 };
        const juce::Colour brushLight { 0xffff8a78 };
        const juce::Colour topLight { 0x30ff6a50 };
        // Ends the top glow and starts the corner shading, so the plate keeps its colour where
        // either gradient reaches this value.
        const juce::Colour clear { 0x00000000 };
        const juce::Colour cornerShadow { 0x90000000 };
        const juce::Colour bevelLight { 0x50ffb0a0 };
        const juce::Colour bandEdge { 0x30ff8070 };
        const juce::Colour vent { 0xff050101 };
        const juce::Colour ventEdge { 0x28ffa090 };
        const juce::Colour shellLight { 0xffd8c8c4 };
        const juce::Colour shellDark { 0xff5a4a48 };
        const juce::Colour emblemTop { 0xff4a100d };
        const juce::Colour emblemBottom { 0xff170403 };
        const juce::Colour seam { 0x30ffb0a0 };
        const juce::Colour letteringLight { 0xffffb0a4 };
        const juce::Colour badgeText { 0xff1c0404 };
        const juce::Colour ringTop { 0xff060101 };
        const juce::Colour ringBottom { 0xff2a0a08 };
        const juce::Colour ringEdge { 0x40ff9a8a };
        const juce::Colour skirtTop { 0xff4a3e3c };
        const juce::Colour skirtBottom { 0xff0e0a0a };
        const juce::Colour capLight { 0xff5c5150 };
        const juce::Colour capDark { 0xff151010 };
        const juce::Colour capEdge { 0x50ffffff };
        const juce::Colour capSheen { 0x38ffffff };
        const juce::Colour sheenEnd { 0x00ffffff };
        const juce::Colour slotEdge { 0x26ffa090 };
        const juce::Colour slot { 0xff040101 };
        const juce::Colour slotLitEdge { 0x40ffa090 };
        const juce::Colour sectionEdge { 0x22ffa090 };
    } // namespace shade
    // A reference to the palette's colour, not a second copy, so captions and scale ticks follow a
    // change made there.
    const juce::Colour& engraving = palette::engraving;

    juce::Rectangle<float> rectOf (CanvasRect r)
    {
        return { r.x, r.y, r.w, r.h };
    }

    // The kerning is a share of the font height, not a distance: 0.12 at height 12.5 adds 1.5
    // units between letters, so spacing grows with the text.
    juce::Font font (float height, bool bold, float kerning = 0.0f)
    {
        juce::Font f (height, bold ? juce::Font::bold : juce::Font::plain);
        f.setExtraKerningFactor (kerning);
        return f;
    }

    // Draws the text twice, first a dark copy 0.8 units lower and then the engraving colour over
    // it, which makes it look raised. There is no ellipsis for text that is too long, so the area
    // must be wide enough. The font and colour set here stay on the Graphics, so a caller sets its
    // own again before drawing more.
    void caption (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area, float height,
                  juce::Justification justification = juce::Justification::centred, float alpha = 0.85f)
    {
        g.setFont (font (height, true, 0.12f));
        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.drawText (text, area.translated (0.0f, 0.8f), justification, false);
        g.setColour (engraving.withAlpha (alpha));
        g.drawText (text, area, justification, false);
    }

    // A recessed frame: dark well, a shadowed upper edge and a lit lower edge.
    void well (juce::Graphics& g, juce::Rectangle<float> r, float corner, float margin = 4.0f)
    {
        // The frame grows outwards from the control's rectangle: a 100 by 20 box with a margin of
        // 4 gets a 108 by 28 well. The rim therefore stays visible around a control that fills its
        // own rectangle.
        const auto outer = r.expanded (margin);
        g.setColour (shade::wellFill);
        g.fillRoundedRectangle (outer, corner);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.7f), 0.0f, outer.getY(),
                                                 shade::wellLitEdge, 0.0f, outer.getBottom(), false));
        // A stroke is centred on its path, so the half-unit inset keeps nearly all of the 1.2-wide
        // line on the fill.
        g.drawRoundedRectangle (outer.reduced (0.5f), corner, 1.2f);
        g.setColour (accentColour.withAlpha (0.22f));
        // The corner radius grows by the same 1.6 as the rectangle, which keeps this thin accent
        // line parallel to the well's edge around the corners.
        g.drawRoundedRectangle (outer.expanded (1.6f), corner + 1.6f, 0.6f);
    }

    // Takes the centre of the head and the slot's turn in radians.
    void screw (juce::Graphics& g, float x, float y, float angle)
    {
        const float r = 7.0f;
        g.setGradientFill (juce::ColourGradient (shade::screwLight, x - r, y - r, shade::screwDark,
                                                 x + r, y + r, false));
        g.fillEllipse (x - r, y - r, 2 * r, 2 * r);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawEllipse (x - r, y - r, 2 * r, 2 * r, 1.0f);
        juce::Path slot;
        // The slot is built around the origin so that the rotation below turns it about its own
        // middle. Moving it to x, y before rotating would swing it around the canvas corner
        // instead. It is filled with the dark colour still set from the outline.
        slot.addRectangle (-r * 0.75f, -0.9f, r * 1.5f, 1.8f);
        g.fillPath (slot, juce::AffineTransform::rotation (angle).translated (x, y));
    }

    // Paints the background in layers, from the base gradient through the brushing and light to
    // the edge, screws and bottom band. The first fill covers the whole picture, so this has to
    // run before every other drawing function.
    void faceplate (juce::Graphics& g)
    {
        const auto w = editorlayout::designWidth, h = editorlayout::designHeight;
        g.setGradientFill (
            juce::ColourGradient (shade::plateTop, 0.0f, 0.0f, shade::plateBottom, 0.0f, h, false));
        g.fillAll();

        // Brushed metal: faint horizontal strokes of random brightness.
        juce::Random random (1380752);
        // The generator has a fixed seed, so each run gives the same strokes. Each stroke draws
        // its y, x, length, tone and opacity in that order; adding, removing or reordering a draw
        // changes all the strokes after it.
        for (int i = 0; i < 2600; ++i)
        {
            const float y = random.nextFloat() * h;
            // Starts range from 200 units left of the plate to 200 short of its right edge. With
            // lengths from 120 to 620, strokes can run in over the left edge and out over the
            // right one.
            const float x = random.nextFloat() * w - 200.0f;
            const float len = 120.0f + random.nextFloat() * 500.0f;
            const bool light = random.nextBool();
            // Opacity stays between 0.018 and 0.048, so a stroke barely shows by itself and the
            // texture comes from many of them overlapping.
            g.setColour ((light ? shade::brushLight : juce::Colours::black)
                             .withAlpha (0.018f + 0.03f * random.nextFloat()));
            g.fillRect (juce::Rectangle<float> (x, y, len, 0.35f));
        }

        // Light from the top centre, darker corners.
        g.setGradientFill (juce::ColourGradient (shade::topLight, w * 0.5f, h * 0.2f,
                                                 shade::clear, w * 0.5f + 760.0f, h * 0.2f, true));
        // The glow is radial with a radius of 760, the distance between its two points. Beyond
        // that the transparent end colour carries on, so filling the whole plate leaves the rest
        // unchanged.
        g.fillAll();
        // The radius runs from a point 45% down the plate to the top left corner. The bottom
        // corners lie farther away than that, so they take the full shadow colour as well.
        g.setGradientFill (juce::ColourGradient (shade::clear, w * 0.5f, h * 0.45f,
                                                 shade::cornerShadow, 0.0f, 0.0f, true));
        g.fillAll();

        // Bevelled outer edge.
        const auto plate = juce::Rectangle<float> (0.0f, 0.0f, w, h).reduced (6.0f);
        g.setColour (shade::bevelLight);
        g.drawRoundedRectangle (plate, 14.0f, 1.4f);
        g.setColour (juce::Colours::black.withAlpha (0.8f));
        // Inset by 2 with a radius of 12 instead of 14, so the dark line runs parallel inside the
        // light one.
        g.drawRoundedRectangle (plate.reduced (2.0f), 12.0f, 1.6f);

        // Each entry is x, y and slot angle. The first one names std::tuple and the others take
        // their type from it, so every entry needs three floats.
        for (auto [x, y, a] : { std::tuple { 24.0f, 24.0f, 0.3f },
                                { w - 24.0f, 24.0f, 1.2f },
                                { 24.0f, h - 24.0f, 2.1f },
                                { w - 24.0f, h - 24.0f, 0.8f } })
            screw (g, x, y, a);

        // Bottom band with vents and the chain it holds.
        const auto band = juce::Rectangle<float> (40.0f, 652.0f, w - 80.0f, 62.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.fillRoundedRectangle (band, 10.0f);
        g.setColour (shade::bandEdge);
        // The line stops 10 units short at both ends, matching the corner radius, so it does not
        // stick out below the rounded corners.
        g.drawLine (band.getX() + 10.0f, band.getBottom() + 0.5f, band.getRight() - 10.0f, band.getBottom() + 0.5f,
                    0.8f);
        // Slots are 6 wide and 16 apart from x = 70, so the last one starts at 70 + 13 * 16 = 278
        // and ends at 284, clear of the caption that begins at 320. More slots would run into it.
        for (int i = 0; i < 14; ++i)
        {
            const auto slot = juce::Rectangle<float> (70.0f + (float) i * 16.0f, 666.0f, 6.0f, 34.0f);
            g.setColour (shade::vent);
            g.fillRoundedRectangle (slot, 3.0f);
            g.setColour (shade::ventEdge);
            g.drawLine (slot.getX() + 1.0f, slot.getBottom() + 0.6f, slot.getRight() - 1.0f, slot.getBottom() + 0.6f,
                        0.6f);
        }
        // The bytes c2 b7 are a middle dot in UTF-8. CharPointer_UTF8 tells the String how to read
        // them, since a plain char literal is expected to be ASCII.
        caption (g,
                 juce::String (juce::CharPointer_UTF8 (
                     "PITCH  \xc2\xb7  EQ  \xc2\xb7  DE-ESS  \xc2\xb7  COMP  \xc2\xb7  SATURATION  \xc2\xb7  DOUBLER  "
                     "\xc2\xb7  DELAY  \xc2\xb7  REVERB  \xc2\xb7  LIMIT")),
                 { 320.0f, 666.0f, 700.0f, 34.0f }, 12.5f, juce::Justification::centredLeft, 0.6f);
        // The font has to be set again here because caption leaves its own behind.
        g.setFont (font (20.0f, true, 0.05f));
        g.setColour (accentColour.withAlpha (0.85f));
        g.drawText ("quenderhal", juce::Rectangle<float> (1080.0f, 664.0f, 240.0f, 38.0f),
                    juce::Justification::centredRight, false);
    }

    // Our emblem: a hexagonal shell badge with a voice wave drawn as a Z.
    void emblem (juce::Graphics& g, float cx, float cy, float r)
    {
        juce::Path hexagon;
        for (int i = 0; i < 6; ++i)
        {
            // Corners fall at 30, 90, 150 degrees and so on. As y grows downwards, i = 1 is the
            // lowest point at cy + r and i = 4 the highest at cy - r, which is just the span of
            // the gradients below.
            const float a = pi / 6.0f + (float) i * pi / 3.0f;
            const juce::Point<float> p (cx + r * std::cos (a), cy + r * std::sin (a));
            if (i == 0)
                hexagon.startNewSubPath (p);
            else
                hexagon.lineTo (p);
        }
        hexagon.closeSubPath();

        g.setColour (juce::Colours::black.withAlpha (0.5f));
        g.fillPath (hexagon, juce::AffineTransform::translation (1.5f, 3.0f));
        g.setGradientFill (
            juce::ColourGradient (shade::shellLight, cx, cy - r, shade::shellDark, cx, cy + r, false));
        g.fillPath (hexagon);
        // A radius of zero keeps the corners sharp. The face and the seams both come from this
        // path, so a larger radius would round them but not the outer shell.
        const auto inner = hexagon.createPathWithRoundedCorners (0.0f);
        juce::Path face = inner;
        // Scales about the badge's centre; without the pivot the face would also move towards the
        // canvas origin. At r = 46 its corners sit 38.6 from the centre, leaving the shell showing
        // as a rim.
        face.applyTransform (juce::AffineTransform::scale (0.84f, 0.84f, cx, cy));
        g.setGradientFill (
            juce::ColourGradient (shade::emblemTop, cx, cy - r, shade::emblemBottom, cx, cy + r, false));
        g.fillPath (face);

        // Shell seams.
        g.setColour (shade::seam);
        juce::Path seams = face;
        // This scales the already reduced face, so the seam hexagon is 0.84 * 0.55 = 0.46 of the
        // full radius.
        seams.applyTransform (juce::AffineTransform::scale (0.55f, 0.55f, cx, cy));
        g.strokePath (seams, juce::PathStrokeType (0.8f));

        // The Z: a top stroke, a diagonal that rides a sung wave, a bottom stroke.
        juce::Path z;
        // Half the width of the Z, and 0.8 of it is half the height: at r = 46 the letter reaches
        // about 21 units to each side and 17 up and down.
        const float s = r * 0.46f;
        z.startNewSubPath (cx - s, cy - s * 0.8f);
        z.lineTo (cx + s, cy - s * 0.8f);
        const int steps = 40;
        for (int i = 0; i <= steps; ++i)
        {
            const float t = (float) i / (float) steps;
            const float x = cx + s - 2.0f * s * t;
            // The straight part falls from -0.8 s to +0.8 s while x runs from right to left. The
            // wave makes two full cycles, and the sin (t * pi) factor fades it to zero at both
            // ends so the diagonal meets the top and bottom strokes exactly. At t = 3/8 it lifts
            // the line by about 0.15 s.
            const float y = cy - s * 0.8f + 1.6f * s * t + std::sin (t * 4.0f * pi) * s * 0.16f * std::sin (t * pi);
            z.lineTo (x, y);
        }
        z.lineTo (cx + s, cy + s * 0.8f);
        // The wide translucent stroke goes down first as a glow, and the narrow solid one is drawn
        // over its middle.
        g.setColour (accentColour.withAlpha (0.35f));
        g.strokePath (z, juce::PathStrokeType (r * 0.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.setColour (accentColour);
        g.strokePath (z,
                      juce::PathStrokeType (r * 0.085f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Places the name, badge and side captions at fixed canvas positions that depend on each
    // other, so they have to be moved together.
    void lettering (juce::Graphics& g)
    {
        const auto area = juce::Rectangle<float> (380.0f, 196.0f, 620.0f, 64.0f);
        g.setFont (font (60.0f, true, 0.08f));
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawText ("ZELVO GRUSK", area.translated (0.0f, 2.5f), juce::Justification::centred, false);
        // The blend starts 8 units below the top of the area and ends 10 above its bottom, from y
        // = 204 to 250, so the colour change falls on the letters and not on the empty space
        // around them.
        g.setGradientFill (juce::ColourGradient (shade::letteringLight, 0.0f, area.getY() + 8.0f, accentColour, 0.0f,
                                                 area.getBottom() - 10.0f, false));
        g.drawText ("ZELVO GRUSK", area, juce::Justification::centred, false);

        // "2 PRO" badge and the line under the name.
        const auto badge = juce::Rectangle<float> (614.0f, 264.0f, 74.0f, 22.0f);
        g.setColour (accentColour);
        g.fillRoundedRectangle (badge, 4.0f);
        g.setColour (shade::badgeText);
        g.setFont (font (16.0f, true, 0.1f));
        g.drawText ("2 PRO", badge, juce::Justification::centred, false);
        // The captions flank the badge, which spans x = 614 to 688. This one starts at 698 and the
        // next is right-aligned to end at 606, so a wider badge needs both of them moved.
        caption (g, "ALL-IN-ONE VOCAL CHAIN", { 698.0f, 264.0f, 220.0f, 22.0f }, 12.0f, juce::Justification::centredLeft,
                 0.75f);
        caption (g, "TUNED VOICE", { 460.0f, 264.0f, 146.0f, 22.0f }, 12.0f, juce::Justification::centredRight, 0.75f);
    }

    // Builds one knob from the outside in: ticks, ring well, shadow, skirt and cap, each covering
    // part of the one before. Apart from line widths, the shadow offset and the caption, sizes are
    // shares of the radius, so knobs of different diameters look alike.
    void knobBody (juce::Graphics& g, const editorlayout::MainKnob& knob)
    {
        const float cx = knob.centreX, cy = knob.centreY, r = knob.diameter / 2.0f;
        // Angles run clockwise from the top, which is why the ticks use sin for x and -cos for y.
        // The scale goes from 216 degrees at the lower left through 360 at the top to 504, the
        // lower right, leaving a gap of 72 degrees at the bottom.
        const float start = 1.2f * pi, end = 2.8f * pi;

        // Scale ticks around the ring; none near the top, where the caption of the
        // knob above sits in the tight rows of the canvas.
        for (int i = 0; i <= 10; ++i)
        {
            // Ticks are 28.8 degrees apart, so this leaves out the top one and its neighbour on
            // each side.
            if (i >= 4 && i <= 6)
                continue;
            const float a = start + (end - start) * (float) i / 10.0f;
            // Of the multiples of five, 5 itself is skipped above, so the long ticks are the two
            // ends of the scale.
            const bool major = i % 5 == 0;
            const float r0 = r * 1.03f, r1 = r * (major ? 1.13f : 1.09f);
            g.setColour (engraving.withAlpha (major ? 0.8f : 0.45f));
            g.drawLine (cx + r0 * std::sin (a), cy - r0 * std::cos (a), cx + r1 * std::sin (a), cy - r1 * std::cos (a),
                        major ? 1.6f : 1.0f);
        }

        // The well the value ring runs in.
        g.setGradientFill (
            juce::ColourGradient (shade::ringTop, cx, cy - r, shade::ringBottom, cx, cy + r, false));
        g.fillEllipse (cx - r, cy - r, 2 * r, 2 * r);
        g.setColour (shade::ringEdge);
        g.drawEllipse (cx - r, cy - r, 2 * r, 2 * r, 0.8f);

        // Drop shadow, knurled skirt, then the cap.
        const float skirt = r * 0.82f, top = r * 0.70f;
        g.setColour (juce::Colours::black.withAlpha (0.65f));
        // Shifted right and down and painted before the skirt, which hides all but the lower right
        // edge of it.
        g.fillEllipse (cx - skirt + 2.0f, cy - skirt + 5.0f, 2 * skirt, 2 * skirt);
        g.setGradientFill (juce::ColourGradient (shade::skirtTop, cx, cy - skirt, shade::skirtBottom,
                                                 cx, cy + skirt, false));
        g.fillEllipse (cx - skirt, cy - skirt, 2 * skirt, 2 * skirt);
        // One line every 5 degrees, from the cap's edge almost to the skirt's.
        for (int i = 0; i < 72; ++i)
        {
            const float a = (float) i * 2.0f * pi / 72.0f;
            // Here the angle starts at three o'clock, unlike the ticks. The light peaks at 0.6
            // radians, about 34 degrees below it on the right, and falls to zero on the opposite
            // side, giving opacities from 0.16 down to 0.04.
            const float light = 0.5f + 0.5f * std::cos (a - 0.6f);
            g.setColour (juce::Colours::white.withAlpha (0.04f + 0.12f * light));
            g.drawLine (cx + top * std::cos (a), cy + top * std::sin (a), cx + skirt * 0.99f * std::cos (a),
                        cy + skirt * 0.99f * std::sin (a), 0.7f);
        }
        // A radial gradient whose centre sits up and to the left of the cap's own, so the cap
        // looks lit from there. Its radius is about 1.84 times the cap's, so the far edge comes
        // close to the dark colour without quite reaching it.
        g.setGradientFill (juce::ColourGradient (shade::capLight, cx - top * 0.4f, cy - top * 0.6f,
                                                 shade::capDark, cx + top * 0.5f, cy + top, true));
        g.fillEllipse (cx - top, cy - top, 2 * top, 2 * top);
        g.setColour (shade::capEdge);
        g.drawEllipse (cx - top, cy - top, 2 * top, 2 * top, 0.7f);
        // Concentric machining on the cap.
        for (int i = 1; i < 9; ++i)
        {
            // Rings sit at 1/9 to 8/9 of the cap's radius; the ninth would fall on the edge line
            // already drawn.
            const float rr = top * (float) i / 9.0f;
            g.setColour (juce::Colours::white.withAlpha (0.025f));
            g.drawEllipse (cx - rr, cy - rr, 2 * rr, 2 * rr, 0.5f);
        }
        g.setGradientFill (juce::ColourGradient (shade::capSheen, cx - top * 0.3f, cy - top * 0.75f,
                                                 shade::sheenEnd, cx - top * 0.3f, cy, false));
        g.fillEllipse (cx - top * 0.75f, cy - top * 0.92f, top * 1.2f, top * 0.8f);

        // The area is centred on the knob and starts 3 units below the ring. The lowest ticks end
        // about 0.91 r below the centre, so they stay above it.
        caption (g, knob.caption, { cx - 90.0f, cy + r + 3.0f, 180.0f, 14.0f }, 12.5f);
    }

    // Draws the backing plate, scale, slot and labels around the mix fader. Everything is measured
    // from the fader's layout rectangle, so it all moves along with it.
    void faderSlot (juce::Graphics& g)
    {
        const auto fader = rectOf (canvas::mixFader);
        // The plate extends 26 units to each side and 16 above, but 52 - 16 = 36 below, which
        // makes room for the caption that ends 32 units under the fader.
        const auto plate = juce::Rectangle<float> (fader.getX() - 26.0f, fader.getY() - 16.0f, fader.getWidth() + 52.0f,
                                                   fader.getHeight() + 52.0f);
        g.setColour (juce::Colours::black.withAlpha (0.32f));
        g.fillRoundedRectangle (plate, 8.0f);
        g.setColour (shade::slotEdge);
        g.drawRoundedRectangle (plate, 8.0f, 0.8f);

        const float cx = fader.getCentreX();
        // Scale and slot share these limits, 10 units inside the fader's rectangle at each end.
        const float top = fader.getY() + 10.0f, bottom = fader.getBottom() - 10.0f;
        for (int i = 0; i <= 10; ++i)
        {
            const float y = top + (bottom - top) * (float) i / 10.0f;
            const float len = i % 5 == 0 ? 12.0f : 7.0f;
            g.setColour (engraving.withAlpha (i % 5 == 0 ? 0.7f : 0.4f));
            g.drawLine (fader.getX() - 4.0f - len, y, fader.getX() - 4.0f, y, 1.0f);
            g.drawLine (fader.getRight() + 4.0f, y, fader.getRight() + 4.0f + len, y, 1.0f);
        }
        // The slot runs 6 units past the first and last tick, and its corner radius of half the
        // width gives it fully round ends.
        const auto slot = juce::Rectangle<float> (cx - 4.0f, top - 6.0f, 8.0f, bottom - top + 12.0f);
        g.setColour (shade::slot);
        g.fillRoundedRectangle (slot, 4.0f);
        g.setColour (shade::slotLitEdge);
        g.drawRoundedRectangle (slot.expanded (0.8f), 4.6f, 0.6f);

        caption (g, "WET", { fader.getRight() + 2.0f, fader.getY() - 14.0f, 30.0f, 12.0f }, 9.5f,
                 juce::Justification::centredLeft, 0.6f);
        caption (g, "DRY", { fader.getRight() + 2.0f, fader.getBottom() + 2.0f, 30.0f, 12.0f }, 9.5f,
                 juce::Justification::centredLeft, 0.6f);
        caption (g, "DRY / WET", { cx - 60.0f, fader.getBottom() + 16.0f, 120.0f, 16.0f }, 12.5f);
    }

    // Draws the wells the controls sit in. The frames follow the canvas layout, but the section
    // plate and the two preset captions use fixed numbers and have to be adjusted by hand if those
    // rows move.
    void controlFrames (juce::Graphics& g)
    {
        // The preset section: one sunken plate for the preset, amount and tune rows.
        const auto section = juce::Rectangle<float> (140.0f, 50.0f, 330.0f, 160.0f);
        g.setColour (juce::Colours::black.withAlpha (0.28f));
        g.fillRoundedRectangle (section, 10.0f);
        g.setColour (shade::sectionEdge);
        g.drawRoundedRectangle (section, 10.0f, 0.8f);

        caption (g, "PRESET", { 168.0f, 57.0f, 120.0f, 13.0f }, 10.5f, juce::Justification::centredLeft, 0.7f);
        // One frame for the preset box and its previous / next buttons.
        well (g, rectOf (canvas::presetBox).getUnion (rectOf (canvas::nextPreset)), 5.0f, 3.0f);
        caption (g, "PRESET AMOUNT", { 160.0f, 106.0f, 194.0f, 12.0f }, 9.5f, juce::Justification::centredLeft, 0.7f);
        // Trims 6 units from the top and bottom before the margin of 3 is added back, so the frame
        // is 6 units lower in all than the slider's area and hugs its track.
        well (g, rectOf (canvas::amountSlider).reduced (0.0f, 6.0f), 6.0f, 3.0f);
        well (g, rectOf (canvas::amountBox), 4.0f, 3.0f);
        well (g, rectOf (canvas::tuneButton), 7.0f, 2.5f);
        well (g, rectOf (canvas::keyBox), 4.0f, 2.5f);
        well (g, rectOf (canvas::scaleBox), 4.0f, 2.5f);
        // This caption and the two after it take their position and width from the control above
        // them, so they follow a layout change.
        caption (g, "KEY", { canvas::keyBox.x, canvas::keyBox.y + canvas::keyBox.h + 4.0f, canvas::keyBox.w, 11.0f },
                 8.5f, juce::Justification::centred, 0.6f);
        caption (g, "SCALE",
                 { canvas::scaleBox.x, canvas::scaleBox.y + canvas::scaleBox.h + 4.0f, canvas::scaleBox.w, 11.0f }, 8.5f,
                 juce::Justification::centred, 0.6f);
        caption (
            g, "PITCH",
            { canvas::tuneButton.x, canvas::tuneButton.y + canvas::tuneButton.h + 3.0f, canvas::tuneButton.w, 11.0f },
            8.5f, juce::Justification::centred, 0.6f);

        // Tuner glass and the page buttons under it.
        const auto tuner = rectOf (canvas::tunerArea);
        // The inset of 2 cancels the margin of 2, so the well's fill ends exactly at the edge of
        // the tuner area.
        well (g, tuner.reduced (2.0f), 9.0f, 2.0f);
        g.setColour (palette::tunerBox);
        g.fillRoundedRectangle (rectOf (canvas::tunerBox), 6.0f);
        well (g, rectOf (canvas::proPanelsButton), 5.0f, 2.5f);
        well (g, rectOf (canvas::openMixerButton), 5.0f, 2.5f);

        well (g, rectOf (canvas::modeList), 5.0f, 4.0f);
    }
} // namespace

// Returns 0 once the picture is written, 1 if the file cannot be opened or encoded, and 2 for a
// wrong argument count, so a build step can tell them apart.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: zelvo-artwork OUTPUT.jpg\n";
        return 2;
    }

    juce::Image image (juce::Image::RGB, imageWidth, imageHeight, true);
    {
        // The inner scope ends the Graphics before the image is encoded, so all drawing is
        // finished by then.
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale ((float) imageWidth / editorlayout::designWidth,
                                                      (float) imageHeight / editorlayout::designHeight));
        // Order matters from here on: the faceplate fills the whole image, and each later call
        // paints over what is already there.
        faceplate (g);
        emblem (g, 690.0f, 104.0f, 46.0f);
        lettering (g);
        for (const auto& knob : editorlayout::mainKnobs)
            knobBody (g, knob);
        faderSlot (g);
        controlFrames (g);
    }

    // A relative path is resolved against the working directory, and an absolute one is used as it
    // stands.
    const juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (argv[1]));
    // FileOutputStream opens an existing file at its end, so without this the new picture would be
    // appended to the old one.
    out.deleteFile();
    juce::FileOutputStream stream (out);
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.92f);
    // The opened check comes first, so the encoder is not run on a stream that failed to open.
    if (! stream.openedOk() || ! jpeg.writeImageToStream (image, stream))
    {
        std::cerr << "could not write " << out.getFullPathName() << "\n";
        return 1;
    }
    return 0;
}
