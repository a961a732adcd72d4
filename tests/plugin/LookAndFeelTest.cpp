/*
 * Paints JUCE buttons, sliders and combo boxes with the two looks into off-screen images and
 * checks single pixels or pixel counts, so no window is needed. Sizes, fonts, dot states and
 * colour tables are asked of the looks directly. A component does not own its look, so the tests
 * that attach one detach it again before the look goes out of scope. Most pixel positions follow
 * from the component's size, so a change to a size or to the drawing geometry means working them
 * out again.
 */
#include "EditorPictures.h"
#include "gui/ArtLookAndFeel.h"
#include "gui/Palette.h"
#include "gui/ZelvoLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
    // Gives the component its size and paints it with its children into a cleared, transparent
    // image, so a pixel with alpha above 0 was drawn by the component. The image is at least 1 x 1
    // even for a component of size 0, because JUCE images need a positive size.
    juce::Image paintInto (juce::Component& component, int width, int height)
    {
        component.setBounds (0, 0, width, height);
        juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true);
        juce::Graphics g (image);
        component.paintEntireComponent (g, true);
        return image;
    }

    // Counts pixels with any alpha above 0, faint anti-aliased edges included, so a result of 0
    // means that nothing was drawn.
    int opaquePixels (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return count;
    }

    // Compares red, green and blue separately and ignores alpha. With the default tolerance an
    // expected red of 0xff accepts 247 to 255.
    bool near (juce::Colour a, juce::uint32 expected, int tolerance = 8)
    {
        const juce::Colour b (expected);
        return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
    }

    // A toggle smaller than its 1-pixel margins has an empty plate: nothing at all
    // when both sizes are below 2, and never the "on" fill.
    TEST (LookAndFeel, TogglesFloorTheirSizesAtZero)
    {
        ZelvoLookAndFeel zelvo;
        ArtLookAndFeel art;
        for (juce::LookAndFeel* look :
             { static_cast<juce::LookAndFeel*> (&zelvo), static_cast<juce::LookAndFeel*> (&art) })
            for (auto [w, h] : { std::pair { 1, 1 }, { 0, 0 }, { 1, 30 }, { 30, 1 } })
            {
                SCOPED_TRACE (juce::String (w) + " x " + juce::String (h) + (look == &zelvo ? " zelvo" : " art"));
                juce::ToggleButton button ("TUNE ON");
                button.setLookAndFeel (look);
                button.setToggleState (true, juce::dontSendNotification);
                const auto image = paintInto (button, w, h);
                // At 1 x 30 and 30 x 1 something may still be drawn, so the empty picture is
                // demanded just for 1 x 1 and 0 x 0.
                if (w < 2 && h < 2)
                {
                    EXPECT_EQ (opaquePixels (image), 0);
                }
                if (look == &zelvo)
                {
                    EXPECT_EQ (editorpictures::countNear (image, image.getBounds(), accentColour, 4), 0);
                }
                button.setLookAndFeel (nullptr);
            }

        // The counterpart to the zero counts above: at a normal size the plate does take the
        // accent colour when on and a dark one when off. The sample at x = 6, halfway down the 22
        // rows, lies near the left edge.
        juce::ToggleButton button ("ON");
        button.setLookAndFeel (&zelvo);
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (paintInto (button, 90, 22).getPixelAt (6, 11).getARGB(), accentColour.getARGB());
        button.setToggleState (false, juce::dontSendNotification);
        EXPECT_EQ (paintInto (button, 90, 22).getPixelAt (6, 11).getARGB(), 0xff2a1210u);
        button.setLookAndFeel (nullptr);
    }

    // Takes strong red with limited green as accent, rather than one exact colour, so the same
    // count serves both looks and tolerates blended edges. Untouched pixels have red 0 and do not
    // count.
    int accentLike (const juce::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                count += (p.getRed() > 200 && p.getGreen() < 140) ? 1 : 0;
            }
        return count;
    }

    // At its start a knob has no value arc (no accent pixels) but still its pointer.
    TEST (LookAndFeel, KnobAtItsStartDrawsThePointerButNoValueArc)
    {
        ZelvoLookAndFeel zelvo;
        ArtLookAndFeel art;
        for (juce::LookAndFeel* look :
             { static_cast<juce::LookAndFeel*> (&zelvo), static_cast<juce::LookAndFeel*> (&art) })
        {
            SCOPED_TRACE (look == &zelvo ? "zelvo" : "art");
            juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            // The travel runs from 1.2 pi to 2.8 pi, which is 1.6 pi or 288 degrees. Value 50 of
            // 100 therefore stands at 2.0 pi, straight up, with half the arc drawn.
            knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f,
                                      true);
            knob.setRange (0.0, 100.0);
            knob.setLookAndFeel (look);

            knob.setValue (0.0);
            const auto atStart = paintInto (knob, 120, 120);
            knob.setValue (50.0);
            const auto halfway = paintInto (knob, 120, 120);
            knob.setLookAndFeel (nullptr);

            EXPECT_LT (accentLike (atStart), 12); // the round cap of a zero-length arc at most
            EXPECT_GT (accentLike (halfway), 150);

            // The pointer at the start angle, 1.2 pi: down and left of the centre.
            const float angle = juce::MathConstants<float>::pi * 1.2f;
            // Halfway along the pointer: Zelvo's runs from r - 6 to 0.58 r - 6 with
            // r = 56, Art's from 0.61 r to 0.43 r with r = 60.
            const float along = look == &zelvo ? 50.0f - 0.21f * 56.0f : 0.52f * 60.0f;
            // JUCE measures rotary angles clockwise from the top, hence plus sine for x and minus
            // cosine for y. At 1.2 pi these are about -0.588 and -0.809: Zelvo's 38.24 along the
            // pointer gives pixel (38, 91), and Art's 31.2 gives (42, 85).
            const int px = (int) std::lround (60.0f + along * std::sin (angle));
            const int py = (int) std::lround (60.0f - along * std::cos (angle));
            const auto pointer = atStart.getPixelAt (px, py);
            EXPECT_GT (pointer.getRed(), 200) << px << ", " << py;
            EXPECT_GT (pointer.getGreen(), 120);
        }
    }

    // The LED track uses the slider's own geometry: JUCE hands the look the track
    // inset by the thumb radius, and the dots run inside it.
    TEST (LookAndFeel, ArtTrackLightsNoDotAtMinimumAndAllAtMaximum)
    {
        ArtLookAndFeel art;
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setLookAndFeel (&art);
        slider.setRange (0.0, 100.0, 1.0);
        slider.setBounds (0, 0, 194, 32);
        // Taken from the look's own layout, so the dots are tested against the same track that the
        // slider uses to turn values into positions.
        const auto track = art.getSliderLayout (slider).sliderBounds.toFloat();

        // Works out the lit dots from the position a value would have, without moving the slider
        // or painting it.
        const auto litDots = [&] (double value) {
            const auto position = (float) slider.getPositionOfValue (value);
            int lit = 0;
            for (int i = 0; i < ArtLookAndFeel::numTrackDots; ++i)
                lit += ArtLookAndFeel::isTrackDotLit (i, position, track.getX(), track.getWidth(), track.getHeight())
                         ? 1
                         : 0;
            return lit;
        };
        EXPECT_EQ (litDots (0.0), 0);
        EXPECT_EQ (litDots (100.0), 34);
        // Half of the 34 dots, so the cap's position at mid-travel falls between the dots with
        // index 16 and 17.
        EXPECT_EQ (litDots (50.0), 17);

        // The first dot, clear of the cap at the far end, in its lit colour.
        slider.setValue (100.0);
        const auto image = paintInto (slider, 194, 32);
        const auto first = ArtLookAndFeel::trackDotCentreX (0, track.getX(), track.getWidth(), track.getHeight());
        EXPECT_TRUE (near (image.getPixelAt ((int) first, 16), 0xffff6a5e));
        // Now the cap sits at the left, so the last dot, index 33, is the one in clear view and
        // must show its unlit colour. paintInto sets the same 194 x 32 bounds as before, which
        // keeps the track measured above valid.
        slider.setValue (0.0);
        const auto last = ArtLookAndFeel::trackDotCentreX (33, track.getX(), track.getWidth(), track.getHeight());
        EXPECT_TRUE (near (paintInto (slider, 194, 32).getPixelAt ((int) last, 16), 0xff4a1814));
        slider.setLookAndFeel (nullptr);
    }

    TEST (LookAndFeel, ArtThumbRadiusFollowsTheSliderShape)
    {
        ArtLookAndFeel art;
        juce::Slider horizontal (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        horizontal.setBounds (0, 0, 194, 32);
        // The radius follows the height of a horizontal slider and the width of a vertical one.
        // The fraction is cut off, not rounded: 18.56 gives 18 and, below, 10.66 gives 10.
        EXPECT_EQ (art.getSliderThumbRadius (horizontal), 18); // 0.58 x 32 = 18.56
        juce::Slider vertical (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        vertical.setBounds (0, 0, 41, 211);
        EXPECT_EQ (art.getSliderThumbRadius (vertical), 10); // 0.26 x 41 = 10.66
    }

    TEST (LookAndFeel, ArtDropDownFillsWithItsPatchColourOrNothing)
    {
        ArtLookAndFeel art;
        juce::ComboBox box;
        box.setLookAndFeel (&art);
        // Without the patch property the middle of the box stays fully transparent, so whatever
        // lies behind it shows through.
        EXPECT_EQ (paintInto (box, 108, 26).getPixelAt (54, 13).getAlpha(), 0);
        // The colour is stored as a signed int with the same 32 bits. The value is negative as a
        // number, but its bits still give the expected ARGB colour.
        box.getProperties().set (ArtLookAndFeel::patchProperty, (int) 0xff220c0b);
        EXPECT_EQ (paintInto (box, 108, 26).getPixelAt (54, 3).getARGB(), 0xff220c0bu);
        // Depends on the 108 x 26 bounds left by paintInto, which make the font height 0.52 x 26 =
        // 13.52.
        EXPECT_FLOAT_EQ (art.getComboBoxFont (box).getHeight(), 0.52f * 26.0f);
        box.setLookAndFeel (nullptr);
    }

    TEST (LookAndFeel, ColourTablesOfBothLooks)
    {
        ZelvoLookAndFeel zelvo;
        ArtLookAndFeel art;
        EXPECT_EQ (zelvo.findColour (juce::ComboBox::arrowColourId), accentColour);
        // An ARGB value of 0 has alpha 0, so the text box gets no visible outline.
        EXPECT_EQ (zelvo.findColour (juce::Slider::textBoxOutlineColourId).getARGB(), 0u);
        EXPECT_EQ (zelvo.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff2a0d0du);
        EXPECT_EQ (art.findColour (juce::ComboBox::textColourId).getARGB(), 0xffffa093u);
        EXPECT_EQ (art.findColour (juce::PopupMenu::highlightedTextColourId).getARGB(), 0xffffffffu);
    }
} // namespace
