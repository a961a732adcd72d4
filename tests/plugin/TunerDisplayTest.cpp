#include "gui/TunerDisplay.h"
#include "EditorPictures.h"
#include "gui/Palette.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // Note names are those of the nearest notes (the Part's edges: 6949.9 is still A4,
    // 6950 is A#4); the deviation is the detected pitch against the target.
    TEST (TunerDisplay, NoteNamesAndDeviationFromTheTarget)
    {
        struct Case
        {
            float detected, target;
            const char* note;
            const char* targetNote;
            float cents;
        };
        const Case cases[] {
            { 6900.0f, 6900.0f, "A4", "A4", 0.0f },
            { 6949.9f, 6900.0f, "A4", "A4", 49.9f },
            { 6950.0f, 6900.0f, "A#4", "A4", 50.0f },
            { 5970.0f, 5900.0f, "C4", "B3", 70.0f }, // pulled 70 c down, not "-30 c from C4"
            { 6000.0f, 6070.0f, "C4", "C#4", -70.0f },
            { 5999.6f, 6000.0f, "C4", "C4", -0.4f },
            { 0.0f, 0.0f, "C-1", "C-1", 0.0f },
            { -100.0f, -100.0f, "B-1", "B-1", 0.0f },
            { 12700.0f, 11500.0f, "G9", "G8", 1200.0f },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.detected);
            const auto reading = tuner::read (true, c.detected, c.target);
            EXPECT_EQ (reading.detectedNote, c.note);
            EXPECT_EQ (reading.targetNote, c.targetNote);
            EXPECT_NEAR (reading.centsOffset, c.cents, 1.0e-3f);
        }
    }

    TEST (TunerDisplay, ReadingsThatAreNotNumbersShowNote0)
    {
        // The last value is finite but far outside the range of an int, so a test for NaN and
        // infinity alone does not cover it.
        for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f })
        {
            SCOPED_TRACE (bad);
            const auto reading = tuner::read (true, bad, bad);
            EXPECT_FALSE (reading.detectedNote.isEmpty());
            EXPECT_TRUE (std::isfinite (tuner::barPosition (reading.centsOffset)));
        }
    }

    // Whole cents with their sign, and one reference for both: the header line names the
    // notes, then the deviation from the second of them.
    TEST (TunerDisplay, TextsOfTheNumberAndTheHeaderLine)
    {
        struct Case
        {
            bool active;
            float detected, target;
            const char* number;
            const char* unit;
            const char* header;
        };
        const Case cases[] {
            { true, 6900.0f, 6900.0f, "0", "c to A4", "A4  ->  A4   0 c" },
            { true, 6912.345678f, 6900.0f, "+12", "c to A4", "A4  ->  A4   +12 c" },
            { true, 5970.0f, 5900.0f, "+70", "c to B3", "C4  ->  B3   +70 c" },
            { true, 6896.6f, 6900.0f, "-3", "c to A4", "A4  ->  A4   -3 c" },
            { true, 6900.0f, 7000.0f, "-100", "c to A#4", "A4  ->  A#4   -100 c" },
            { false, 6912.0f, 6900.0f, "--", "cents", "--" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.header);
            const auto reading = tuner::read (c.active, c.detected, c.target);
            EXPECT_EQ (tuner::numberText (reading), c.number);
            EXPECT_EQ (tuner::unitText (reading), c.unit);
            EXPECT_EQ (tuner::headerText (reading), c.header);
        }
    }

    // The texts change at most every 150 ms, however often the timer reads a new pitch;
    // the first reading shows at once.
    TEST (TunerDisplay, TextsHoldEachReadingFor150Ms)
    {
        tuner::TextHold hold;
        const auto at = [] (float detected) { return tuner::read (true, detected, 6900.0f); };
        struct Step
        {
            double ms;
            float detected;
            const char* shown;
        };
        const Step steps[] { { 1000.0, 6903.0f, "+3" }, { 1050.0, 6911.0f, "+3" }, { 1100.0, 6897.0f, "+3" }, { 1150.0, 6905.0f, "+5" }, { 1200.0, 6920.0f, "+5" }, { 1299.0, 6920.0f, "+5" }, { 1300.0, 6920.0f, "+20" } };
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.ms);
            EXPECT_EQ (tuner::numberText (hold.update (at (step.detected), step.ms)), step.shown);
        }
        // A clock that went back (a new editor's counter) starts over at once.
        EXPECT_EQ (tuner::numberText (hold.update (at (6901.0f), 10.0)), "+1");
    }

    TEST (TunerDisplay, BarsLitAroundTheDeviation)
    {
        using S = tuner::Shade;
        struct Case
        {
            bool active;
            float cents;
            std::vector<int> lit, near;
        };
        // Position 12 is the centre and 50 cents are 12 bars, so 2.0833 cents move it by half a
        // bar. Bars up to 1 away from the position are lit, those 1.5 or 2 away are near, and
        // those 2.5 away are unlit.
        const Case cases[] {
            { true, 0.0f, { 11, 12, 13 }, { 10, 14 } },
            { true, 2.0833f, { 12, 13 }, { 11, 14 } }, // Z = 12.5: two bars lit
            { true, 50.0f, { 23, 24 }, { 22 } },
            { true, 400.0f, { 23, 24 }, { 22 } }, // clamped to the last bar
            { true, -50.0f, { 0, 1 }, { 2 } },
            { false, 0.0f, {}, {} },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.cents) + (c.active ? " active" : " inactive"));
            const float z = tuner::barPosition (c.cents);
            for (int i = 0; i < tuner::numBars; ++i)
            {
                const bool lit = std::find (c.lit.begin(), c.lit.end(), i) != c.lit.end();
                const bool near = std::find (c.near.begin(), c.near.end(), i) != c.near.end();
                EXPECT_EQ (tuner::barShade (i, z, c.active), lit ? S::lit : (near ? S::near : S::unlit)) << "bar " << i;
            }
        }
    }

    TEST (TunerDisplay, GainChangeText)
    {
        // One decimal is shown and zero carries no minus sign. -0.05 becomes -0.1, not 0.0.
        EXPECT_EQ (tuner::gainChangeText (-3.24f), "GR -3.2 dB");
        EXPECT_EQ (tuner::gainChangeText (0.0f), "GR 0.0 dB");
        EXPECT_EQ (tuner::gainChangeText (-0.05f), "GR -0.1 dB");
    }

    // The main-page box drawn at the canvas scale: the centre bar lit at A4, the
    // number in the dim colour and no note line when inactive.
    TEST (TunerDisplay, MainPageBoxPaintsItsBarsAndNumber)
    {
        const auto paint = [] (bool active) {
            juce::Image image (juce::Image::ARGB, 1380, 160, true);
            juce::Graphics g (image);
            const auto reading = tuner::read (active, 6900.0f, 6900.0f);
            tuner::paintMainPage (g, reading, reading);
            return image;
        };
        const auto on = paint (true);
        const auto off = paint (false);
        editorpictures::save (on, "tuner-a4");
        editorpictures::save (off, "tuner-inactive");

        const int centreBarX = (int) tuner::barCentreX (12);
        EXPECT_EQ (on.getPixelAt (centreBarX, 100).getARGB(), palette::barLit.getARGB());
        EXPECT_EQ (off.getPixelAt (centreBarX, 100).getARGB(), palette::barUnlit.getARGB());
        const auto& box = editorlayout::canvas::tunerBox;
        const juce::Rectangle<int> number ((int) (box.x + tuner::box::number.x), (int) (box.y + tuner::box::number.y),
                                           (int) tuner::box::number.w, (int) tuner::box::number.h);
        // The note line, clear of the caption before it and the centre mark after it.
        const juce::Rectangle<int> noteLine ((int) (box.x + tuner::box::noteLine.x) - 4, (int) (box.y + tuner::box::noteLine.y), 84,
                                             (int) tuner::box::noteLine.h);
        EXPECT_GT (editorpictures::countNear (on, number, palette::barLit, 8), 20);
        // "--" is a few pixels only, fewer in some fonts (Wine's substitute draws 8).
        EXPECT_GT (editorpictures::countNear (off, number, palette::numberInactive, 8), 4);
        EXPECT_EQ (editorpictures::countNear (off, number, palette::barLit, 8), 0);
        EXPECT_GT (editorpictures::countNear (on, noteLine, palette::noteLine, 16), 20);
        EXPECT_EQ (editorpictures::countNear (off, noteLine, palette::noteLine, 16), 0);
    }

    // The header's caption and tuner line keep clear of the preset column that starts at
    // the given edge on a narrow window (900 px: 606), whole rather than cut, and are drawn
    // as they are where there is room.
    TEST (TunerDisplay, HeaderLinesFitLeftOfThePresetColumn)
    {
        const auto paint = [] (const tuner::Reading& reading, int rightEdge) {
            juce::Image image (juce::Image::ARGB, 1100, editorlayout::headerHeight, true);
            juce::Graphics g (image);
            tuner::paintHeader (g, reading, rightEdge);
            return image;
        };
        const auto rightmostInk = [] (const juce::Image& image, juce::Rectangle<int> rows) {
            int rightmost = -1;
            for (int y = rows.getY(); y < rows.getBottom(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() != 0)
                        rightmost = std::max (rightmost, x);
            return rightmost;
        };
        using namespace editorlayout::header;
        const struct
        {
            const char* name;
            tuner::Reading reading;
        } cases[] {
            { "inactive", tuner::read (false, 0.0f, 0.0f) },
            { "C4 to B3", tuner::read (true, 5970.0f, 5900.0f) },
            { "A#4 to A#4 -100", tuner::read (true, 6900.0f, 7000.0f) },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.name);
            const auto narrow = paint (c.reading, 606);
            editorpictures::save (narrow, juce::String ("header-900-") + juce::String (c.name).replaceCharacter (' ', '-'));
            for (const auto rows : { tunerCaption, tunerLine })
            {
                const int rightmost = rightmostInk (narrow, rows);
                EXPECT_LT (rightmost, 602);
                if (rows == tunerCaption || c.reading.active)
                {
                    EXPECT_GT (rightmost, 602 - 30); // reaches its end: smaller or squeezed, not cut short
                }
            }
            EXPECT_TRUE (editorpictures::differenceBounds (paint (c.reading, 806), paint (c.reading, 4000)).isEmpty());
        }
    }

    // The box holds everything drawn for it, whatever the reading: the timer repaints
    // the box's area only.
    TEST (TunerDisplay, EverythingDrawnStaysInsideTheBox)
    {
        const auto& box = editorlayout::canvas::tunerBox;
        const juce::Rectangle<int> boxPixels ((int) box.x, (int) box.y, (int) std::ceil (box.w), (int) std::ceil (box.h));
        for (float detected : { 6900.0f, 7049.0f, 6951.0f, 12700.0f, -1000.0f })
            for (bool active : { true, false })
            {
                SCOPED_TRACE (juce::String (detected) + (active ? " active" : ""));
                juce::Image image (juce::Image::ARGB, 1380, 200, true);
                {
                    juce::Graphics g (image);
                    const auto reading = tuner::read (active, detected, detected + 150.0f);
                    tuner::paintMainPage (g, reading, reading);
                }
                for (int y = 0; y < image.getHeight(); ++y)
                    for (int x = 0; x < image.getWidth(); ++x)
                        if (image.getPixelAt (x, y).getAlpha() != 0 && ! boxPixels.contains (x, y))
                            FAIL() << "painted at " << x << ", " << y;
            }
    }
} // namespace
