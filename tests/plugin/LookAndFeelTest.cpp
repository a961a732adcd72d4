#include "EditorPictures.h"
#include "gui/ArtLookAndFeel.h"
#include "gui/Palette.h"
#include "gui/ZelvoLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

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

    bool near (juce::Colour a, juce::Colour b, int tolerance = 8)
    {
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

        // A toggle of normal size fills its pill in the accent when on, in the off fill
        // otherwise.
        juce::ToggleButton button ("ON");
        button.setLookAndFeel (&zelvo);
        button.setToggleState (true, juce::dontSendNotification);
        EXPECT_EQ (paintInto (button, 90, 22).getPixelAt (6, 11), accentColour);
        button.setToggleState (false, juce::dontSendNotification);
        EXPECT_EQ (paintInto (button, 90, 22).getPixelAt (6, 11), palette::zelvo::toggleOffFill);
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
        const auto track = art.getSliderLayout (slider).sliderBounds.toFloat();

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
        EXPECT_EQ (litDots (50.0), 17);

        // The first dot, clear of the cap at the far end, in its lit colour.
        slider.setValue (100.0);
        const auto image = paintInto (slider, 194, 32);
        const auto first = ArtLookAndFeel::trackDotCentreX (0, track.getX(), track.getWidth(), track.getHeight());
        EXPECT_TRUE (near (image.getPixelAt ((int) first, 16), palette::art::dotLit));
        slider.setValue (0.0);
        const auto last = ArtLookAndFeel::trackDotCentreX (33, track.getX(), track.getWidth(), track.getHeight());
        EXPECT_TRUE (near (paintInto (slider, 194, 32).getPixelAt ((int) last, 16), palette::art::dotUnlit));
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
        EXPECT_EQ (paintInto (box, 108, 26).getPixelAt (54, 13).getAlpha(), 0);
        const juce::Colour patch (0xff123456); // any colour: the box takes what it is given
        box.getProperties().set (ArtLookAndFeel::patchProperty, (int) patch.getARGB());
        EXPECT_EQ (paintInto (box, 108, 26).getPixelAt (54, 3), patch);
        EXPECT_FLOAT_EQ (art.getComboBoxFont (box).getHeight(), 0.52f * 26.0f);
        box.setLookAndFeel (nullptr);
    }

    // WCAG 2 contrast: relative luminance of the sRGB channels, (L1 + 0.05) / (L2 + 0.05).
    double luminance (juce::Colour c)
    {
        const auto channel = [] (juce::uint8 v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    }

    double contrast (juce::Colour a, juce::Colour b)
    {
        const auto la = luminance (a), lb = luminance (b);
        return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
    }

    struct Pair
    {
        const char* what;
        juce::Colour text, fill;
    };

    // Every text of both looks and of the editor's own painting against the fill it is
    // drawn on reads at 3:1 at least (WCAG's floor for large text and for the parts of a
    // control): a colour changed by mistake into its background's shade fails here.
    TEST (LookAndFeel, EveryTextReadsAgainstItsFill)
    {
        ZelvoLookAndFeel zelvo;
        ArtLookAndFeel art;
        using S = juce::Slider;
        using C = juce::ComboBox;
        using M = juce::PopupMenu;
        using B = juce::TextButton;
        using L = juce::Label;
        namespace p = palette;
        const auto plateMiddle = p::art::plateTop.interpolatedWith (p::art::plateBottom, 0.5f);
        const Pair pairs[] {
            { "own label on a panel", zelvo.findColour (L::textColourId), p::panelBody },
            { "own label on the window", zelvo.findColour (L::textColourId), p::windowFill },
            { "own value box on a panel", zelvo.findColour (S::textBoxTextColourId), p::panelBody },
            { "own drop-down", zelvo.findColour (C::textColourId), zelvo.findColour (C::backgroundColourId) },
            { "own menu", zelvo.findColour (M::textColourId), zelvo.findColour (M::backgroundColourId) },
            { "own menu highlight", zelvo.findColour (M::highlightedTextColourId), zelvo.findColour (M::highlightedBackgroundColourId) },
            { "own button", zelvo.findColour (B::textColourOffId), zelvo.findColour (B::buttonColourId) },
            { "own toggle on", p::zelvo::toggleOnText, accentColour },
            { "own toggle off", p::zelvo::toggleOffText, p::zelvo::toggleOffFill },
            { "art drop-down", art.findColour (C::textColourId), p::mainDropDownFill },
            { "art menu", art.findColour (M::textColourId), art.findColour (M::backgroundColourId) },
            { "art menu highlight", art.findColour (M::highlightedTextColourId), art.findColour (M::highlightedBackgroundColourId) },
            { "art button", art.findColour (B::textColourOffId), art.findColour (B::buttonColourId) },
            { "art button on", art.findColour (B::textColourOnId), art.findColour (B::buttonOnColourId) },
            { "art toggle on", p::art::plateOnText, plateMiddle },
            { "art toggle off", p::art::plateOffText, plateMiddle },
            { "header title", accentColour, p::headerStrip },
            { "header subtitle", p::subtitle, p::headerStrip },
            { "header latency", p::smallHeaderText, p::headerStrip },
            { "header tuner", p::headerTunerText, p::headerStrip },
            { "panel title", accentColour, p::panelBody },
            { "panel caption", p::caption, p::panelBody },
            { "gain change", p::gainChangeText, p::panelBody },
            { "mixer name", p::mixerName, p::windowFill },
            { "mixer group", accentColour, p::windowFill },
            { "mode title", p::modeTitle, p::modeBackground },
            { "mode item", p::modeText, p::modeBackground },
            { "mode selected item", p::modeSelectedText, p::modeHighlight },
            { "tuner scale", p::tunerScale, p::tunerBox },
            { "tuner number", p::barLit, p::tunerBox },
            { "tuner cents", p::centsCaption, p::tunerBox },
            { "tuner notes", p::noteLine, p::tunerBox },
            { "amount", p::amountText, p::amountBox },
        };
        for (const auto& pair : pairs)
            EXPECT_GE (contrast (pair.text, pair.fill), 3.0) << pair.what;
    }

    // Shades that tell a state apart stay apart: lit over near over unlit bars, lit and
    // unlit dots, on and off toggles and LEDs, and the tuner's dim "--" visible on its box
    // yet dimmer than a live number.
    TEST (LookAndFeel, StatesKeepTheirShadesApart)
    {
        namespace p = palette;
        const Pair brighterThan[] {
            { "lit bar / near bar", p::barLit, p::barNear },
            { "near bar / unlit bar", p::barNear, p::barUnlit },
            { "lit dot / unlit dot", p::art::dotLit, p::art::dotUnlit },
            { "toggle on / off", accentColour, p::zelvo::toggleOffFill },
            { "LED on / off", p::art::ledOnOuter, p::art::ledOffInner },
            { "live number / inactive number", p::barLit, p::numberInactive },
            { "inactive number / tuner box", p::numberInactive, p::tunerBox },
            { "mode highlight / list", p::modeHighlight, p::modeBackground },
        };
        for (const auto& pair : brighterThan)
        {
            EXPECT_GT (luminance (pair.text), luminance (pair.fill)) << pair.what;
            EXPECT_GE (contrast (pair.text, pair.fill), 1.5) << pair.what;
        }
    }

    // The one colour every part of the product shares.
    TEST (LookAndFeel, AccentIsTheProductRed)
    {
        EXPECT_EQ (accentColour.getARGB(), 0xffff5a4eu);
        ZelvoLookAndFeel zelvo;
        EXPECT_EQ (zelvo.findColour (juce::ComboBox::arrowColourId), accentColour);
        EXPECT_EQ (zelvo.findColour (juce::Slider::trackColourId), accentColour);
        EXPECT_EQ (zelvo.findColour (juce::TextButton::textColourOffId), accentColour);
    }
} // namespace
