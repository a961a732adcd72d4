#include "gui/EditorLayout.h"
#include "EditorPictures.h"
#include "gui/Palette.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using namespace editorlayout;
    using R = juce::Rectangle<int>;

    // Every main-page control by name, as the layout places it.
    std::vector<std::pair<const char*, R>> mainControls (const MainPage& page)
    {
        return { { "mixFader", page.mixFader }, { "presetBox", page.presetBox }, { "previousPreset", page.previousPreset }, { "nextPreset", page.nextPreset }, { "amountSlider", page.amountSlider }, { "tuneButton", page.tuneButton }, { "keyBox", page.keyBox }, { "scaleBox", page.scaleBox }, { "proPanelsButton", page.proPanelsButton }, { "openMixerButton", page.openMixerButton }, { "modeList", page.modeList } };
    }

    // The picture is painted once from the layout and kept; the layout can change on its
    // own. A control that moved off its painted frame is the fault a person would see:
    // each framed control must sit in its recessed well (the picture's darkest fill), the
    // faceplate just beyond it, each knob's grey cap and skirt inside its dark ring, the
    // fader over its slot.
    struct Artwork
    {
        juce::Image image = editorpictures::artwork();
        float sx = (float) image.getWidth() / designWidth, sy = (float) image.getHeight() / designHeight;

        juce::Colour at (float x, float y) const { return image.getPixelAt ((int) (x * sx), (int) (y * sy)); }
        bool inWell (float x, float y) const
        {
            const auto c = at (x, y);
            return c.getRed() <= 15 && c.getGreen() <= 6 && c.getBlue() <= 6;
        }
        bool greyish (float x, float y) const
        {
            const auto c = at (x, y);
            return c.getRed() >= 10 && c.getGreen() >= 0.6f * c.getRed();
        }
    };

    void expectControlsOnTheirFrames (const Artwork& art, const MainPage& page)
    {

        // The well the picture paints for a control (the amount slider's is its track's
        // height only), and how far it reaches beyond the control.
        struct Framed
        {
            const char* what;
            R control;
            float margin;
            R well;
        };
        const auto amountTrack = page.amountSlider.reduced (0, 6);
        // The preset box and its previous / next buttons share the box's frame.
        const auto presetRow = page.presetBox.getUnion (page.previousPreset).getUnion (page.nextPreset);
        const std::vector<Framed> framed {
            { "preset row", presetRow, 3.0f, presetRow },
            { "amountSlider", page.amountSlider, 3.0f, amountTrack },
            { "tuneButton", page.tuneButton, 2.5f, page.tuneButton },
            { "keyBox", page.keyBox, 2.5f, page.keyBox },
            { "scaleBox", page.scaleBox, 2.5f, page.scaleBox },
            { "proPanelsButton", page.proPanelsButton, 2.5f, page.proPanelsButton },
            { "openMixerButton", page.openMixerButton, 2.5f, page.openMixerButton },
            { "modeList", page.modeList, 4.0f, page.modeList },
            { "amount box", scaled (canvas::amountBox, 1.0f), 3.0f, scaled (canvas::amountBox, 1.0f) },
            { "tuner repaint area", scaled (canvas::tunerArea, 1.0f), 0.0f, scaled (canvas::tunerArea, 1.0f).reduced (2) },
        };
        // Neighbours' frames can touch: a sample on another control's well (its fill and
        // outline) or, inside, on its outer ring, says nothing about this one.
        const auto onAnotherFrame = [&] (const Framed& self, float x, float y, float beyondWell) {
            for (const auto& other : framed)
                if (&other != &self && other.well.toFloat().expanded (other.margin + beyondWell).contains (x, y))
                    return true;
            return false;
        };

        for (const auto& f : framed)
        {
            SCOPED_TRACE (f.what);
            const auto w = f.well.toFloat();
            const float d = f.margin + 2.5f;
            const std::pair<float, float> inside[] { { w.getX() + 0.5f, w.getCentreY() }, { w.getRight() - 0.5f, w.getCentreY() }, { w.getCentreX(), w.getY() + 0.5f }, { w.getCentreX(), w.getBottom() - 0.5f } };
            const std::pair<float, float> outside[] { { w.getX() - d, w.getCentreY() }, { w.getRight() + d, w.getCentreY() }, { w.getCentreX(), w.getY() - d }, { w.getCentreX(), w.getBottom() + d } };
            for (auto [x, y] : inside)
            {
                if (! onAnotherFrame (f, x, y, 2.2f))
                {
                    EXPECT_TRUE (art.inWell (x, y)) << "inside at " << x << ", " << y;
                }
            }
            for (auto [x, y] : outside)
            {
                if (! onAnotherFrame (f, x, y, 1.0f))
                {
                    EXPECT_FALSE (art.inWell (x, y)) << "beyond the frame at " << x << ", " << y;
                }
            }
        }

        for (size_t i = 0; i < mainKnobs.size(); ++i)
        {
            SCOPED_TRACE (mainKnobs[i].caption);
            const auto knob = page.knobs[i].toFloat();
            const float r = knob.getWidth() / 2.0f;
            for (int k = 0; k < 8; ++k)
            {
                const float a = (float) k * juce::MathConstants<float>::pi / 4.0f;
                const auto point = [&] (float fraction) {
                    return std::pair { knob.getCentreX() + fraction * r * std::sin (a),
                                       knob.getCentreY() - fraction * r * std::cos (a) };
                };
                const auto [capX, capY] = point (0.78f);
                const auto [ringX, ringY] = point (0.86f);
                EXPECT_TRUE (art.greyish (capX, capY)) << "cap at " << capX << ", " << capY;
                EXPECT_FALSE (art.greyish (ringX, ringY)) << "ring at " << ringX << ", " << ringY;
            }
        }

        // The fader's slot runs down its middle, clear of its sides and ends.
        const auto fader = page.mixFader.toFloat();
        for (float y = fader.getY() + 8.0f; y < fader.getBottom() - 8.0f; y += 20.0f)
            EXPECT_TRUE (art.inWell (fader.getCentreX(), y)) << "slot at " << y;
        for (float y = fader.getY() + 20.0f; y < fader.getBottom() - 40.0f; y += 20.0f)
            for (float side : { -10.0f, 10.0f })
                EXPECT_FALSE (art.inWell (fader.getCentreX() + side, y)) << "beside the slot at " << y;
        EXPECT_FALSE (art.inWell (fader.getCentreX(), fader.getY() + 1.0f));
        EXPECT_FALSE (art.inWell (fader.getCentreX(), fader.getBottom() - 1.0f));
    }

    TEST (EditorLayout, MainPageControlsSitOnTheirPaintedFrames)
    {
        const Artwork art;
        ASSERT_TRUE (art.image.isValid());
        expectControlsOnTheirFrames (art, layoutMainPage ((int) designWidth));
    }

    // The picture's lettering badge is painted in the accent and its tuner glass in the
    // tuner box colour: the editor's colours must still be the picture's.
    TEST (EditorLayout, EditorColoursMatchThePicturesOwn)
    {
        const Artwork art;
        ASSERT_TRUE (art.image.isValid());
        const auto near = [] (juce::Colour a, juce::Colour b) {
            return std::abs (a.getRed() - b.getRed()) <= 6 && std::abs (a.getGreen() - b.getGreen()) <= 6
                && std::abs (a.getBlue() - b.getBlue()) <= 6;
        };
        const auto badge = art.at (620.0f, 268.0f); // inside "2 PRO", left of its lettering
        EXPECT_TRUE (near (badge, accentColour)) << badge.toDisplayString (false);
        const auto glass = art.at (canvas::tunerBox.x + 3.0f, canvas::tunerBox.y + canvas::tunerBox.h / 2.0f);
        EXPECT_TRUE (near (glass, palette::tunerBox)) << glass.toDisplayString (false);
    }

    // Each of the four numbers times the scale, truncated on its own: widths do not
    // follow from the truncated corners. The Part's own example: at 690 pixels the key
    // box is (136, 78, 20, 13).
    TEST (EditorLayout, MainPageNumbersAreScaledAndTruncatedOneByOne)
    {
        EXPECT_EQ (layoutMainPage (690).keyBox, R (136, 78, 20, 13));
        EXPECT_FLOAT_EQ (layoutMainPage (690).uiScale, 0.5f);

        const auto canvasPage = layoutMainPage ((int) designWidth);
        for (int width : { 690, 1300, 2000, 3840 })
        {
            SCOPED_TRACE (width);
            const auto page = layoutMainPage (width);
            const float s = (float) width / designWidth;
            const auto truncated = [s] (R r) {
                return R ((int) ((float) r.getX() * s), (int) ((float) r.getY() * s), (int) ((float) r.getWidth() * s),
                          (int) ((float) r.getHeight() * s));
            };
            const auto controls = mainControls (page), atCanvas = mainControls (canvasPage);
            for (size_t i = 0; i < controls.size(); ++i)
                EXPECT_EQ (controls[i].second, truncated (atCanvas[i].second)) << controls[i].first;
            // Knob corners come from centre - diameter / 2, which can be a half unit.
            for (size_t i = 0; i < mainKnobs.size(); ++i)
            {
                const auto& k = mainKnobs[i];
                EXPECT_EQ (page.knobs[i], R ((int) ((k.centreX - k.diameter / 2.0f) * s), (int) ((k.centreY - k.diameter / 2.0f) * s),
                                             (int) (k.diameter * s), (int) (k.diameter * s)))
                    << k.caption;
            }
        }
    }

    // What the editor paints itself lies inside the area repainted for it.
    TEST (EditorLayout, RepaintAreasHoldWhatIsPaintedInThem)
    {
        const auto inside = [] (CanvasRect outer, CanvasRect inner) {
            return juce::Rectangle<float> (outer.x, outer.y, outer.w, outer.h)
                .contains (juce::Rectangle<float> (inner.x, inner.y, inner.w, inner.h));
        };
        EXPECT_TRUE (inside (canvas::tunerArea, canvas::tunerBox));
        EXPECT_TRUE (inside (canvas::amountArea, canvas::amountBox));
        EXPECT_TRUE (inside (canvas::amountArea, canvas::amountText));
    }

    // Controls never cover one another or leave the canvas; knobs count as their round
    // bodies, which may share the corners of their squares.
    TEST (EditorLayout, MainPageControlsNeitherOverlapNorLeaveTheCanvas)
    {
        const auto page = layoutMainPage ((int) designWidth);
        auto areas = mainControls (page);
        areas.push_back ({ "tuner repaint area", scaled (canvas::tunerArea, 1.0f) });
        areas.push_back ({ "amount repaint area", scaled (canvas::amountArea, 1.0f) });
        const R canvasBounds (0, 0, (int) designWidth, (int) designHeight);

        for (size_t i = 0; i < areas.size(); ++i)
        {
            EXPECT_TRUE (canvasBounds.contains (areas[i].second)) << areas[i].first;
            for (size_t j = i + 1; j < areas.size(); ++j)
                EXPECT_FALSE (areas[i].second.intersects (areas[j].second)) << areas[i].first << " / " << areas[j].first;
            for (size_t k = 0; k < mainKnobs.size(); ++k)
            {
                const auto knob = page.knobs[k].toFloat();
                const auto nearest = areas[i].second.toFloat().getConstrainedPoint (knob.getCentre());
                EXPECT_GT (nearest.getDistanceFrom (knob.getCentre()), knob.getWidth() / 2.0f)
                    << areas[i].first << " / " << mainKnobs[k].caption;
            }
        }
        for (size_t a = 0; a < mainKnobs.size(); ++a)
        {
            EXPECT_TRUE (canvasBounds.contains (page.knobs[a])) << mainKnobs[a].caption;
            for (size_t b = a + 1; b < mainKnobs.size(); ++b)
            {
                const auto ka = page.knobs[a].toFloat(), kb = page.knobs[b].toFloat();
                EXPECT_GT (ka.getCentre().getDistanceFrom (kb.getCentre()), (ka.getWidth() + kb.getWidth()) / 2.0f)
                    << mainKnobs[a].caption << " / " << mainKnobs[b].caption;
            }
        }
    }

    TEST (EditorLayout, SidePageAtItsDefaultSize)
    {
        const auto page = layoutSidePage (1100, 780);
        // The Part's preset box (806, 8, 288, 26) gives its right end to the previous and
        // next buttons.
        EXPECT_EQ (page.presetBox.getUnion (page.nextPreset), R (806, 8, 288, 26));
        EXPECT_EQ (page.presetBox, R (806, 8, 232, 26));
        EXPECT_EQ (page.previousPreset, R (1042, 8, 24, 26));
        EXPECT_EQ (page.nextPreset, R (1070, 8, 24, 26));
        EXPECT_EQ (page.amountSlider, R (806, 40, 288, 24));
        EXPECT_EQ (page.proPanelsButton, R (806, 70, 96, 24));
        EXPECT_EQ (page.openMixerButton, R (906, 70, 96, 24));
        EXPECT_EQ (page.saveButton, R (1006, 70, 40, 24));
        EXPECT_EQ (page.loadButton, R (1050, 70, 40, 24));
        EXPECT_EQ (page.content, R (6, 120, 1088, 656));
        EXPECT_EQ (page.mixerContentWidth, 1070);
    }

    // Rows are a third of 656 (218); widths are the shares of 1088, truncated, each
    // panel starting where the previous one ended.
    TEST (EditorLayout, PanelGridSharesTheContentByRow)
    {
        const auto page = layoutSidePage (1100, 780);
        const std::pair<PanelId, R> expected[] {
            { PanelId::autoTune, { 0, 0, 609, 218 } },
            { PanelId::doubler, { 609, 0, 478, 218 } },
            { PanelId::compressor, { 0, 218, 391, 218 } },
            { PanelId::equalizer, { 391, 218, 435, 218 } },
            { PanelId::deEsser, { 826, 218, 261, 218 } },
            { PanelId::saturation, { 0, 436, 184, 218 } },
            { PanelId::delay, { 184, 436, 326, 218 } },
            { PanelId::reverb, { 510, 436, 326, 218 } },
            { PanelId::output, { 836, 436, 250, 218 } },
        };
        for (const auto& [id, rect] : expected)
        {
            SCOPED_TRACE ((int) id);
            EXPECT_EQ (page.panel (id), rect);
        }
    }

    TEST (EditorLayout, NarrowWindowGivesTheRightColumnTheWholeWidth)
    {
        const auto page = layoutSidePage (250, 700);
        EXPECT_EQ (page.presetBox.getUnion (page.nextPreset), R (6, 8, 238, 26));
        EXPECT_EQ (page.openMixerButton, R (106, 70, 96, 24));
        EXPECT_EQ (page.saveButton, R (206, 70, 38, 24));
        EXPECT_EQ (page.loadButton.getWidth(), 0);
        EXPECT_EQ (page.mixerContentWidth, 220);
        EXPECT_EQ (layoutSidePage (150, 700).mixerContentWidth, 200);
    }

    TEST (EditorLayout, NoSidePageRectangleIsEverNegative)
    {
        for (int w = 0; w <= 320; w += 7)
            for (int h = 0; h <= 260; h += 13)
            {
                const auto page = layoutSidePage (w, h);
                std::vector<R> all { page.presetBox, page.previousPreset, page.nextPreset, page.amountSlider,
                                     page.proPanelsButton, page.openMixerButton, page.saveButton, page.loadButton,
                                     page.presetMessage, page.compareA, page.compareB, page.compareCopy,
                                     page.inputMeter, page.outputMeter, page.gainMeter, page.liveModeSlot,
                                     page.content };
                all.insert (all.end(), page.panels.begin(), page.panels.end());
                for (const auto& r : all)
                    if (r.getWidth() < 0 || r.getHeight() < 0)
                        FAIL() << w << " x " << h << ": " << r.toString();
            }
    }

    // One panel to lay out and the result expected of it. someKnobs checks the start of the grid
    // and lastKnob its end, so a case needs at least one knob: the test calls back() on the list.
    struct PanelCase
    {
        const char* what;
        int width, height;
        std::vector<RowItem> row;
        int knobs;
        std::vector<R> rowItems, someKnobs; // the first knobs of the grid
        R lastKnob;
    };

    TEST (EditorLayout, PanelRowsAndKnobGrids)
    {
        const auto T = RowItem::toggle, C = RowItem::choice;
        // The inner width is the panel less 8 on either side. Auto-tune: six knobs of 593 / 6 =
        // 98, the last at 8 + 5 * 98 = 498. Seven knobs: with no row above it the grid starts at y
        // 30, and the 178 pixels left make two rows of 89. Too narrow: the three knobs have no
        // width and stack in rows of 142 / 3 = 47.
        const PanelCase cases[] {
            // iw 593: drop-downs max(110, (593 - 96) / 2 - 6) = 242; the toggle 16 lower, 22 high.
            { "auto-tune",
              609,
              218,
              { T, C, C },
              6,
              { { 8, 48, 90, 22 }, { 104, 32, 242, 36 }, { 352, 32, 242, 36 } },
              { { 8, 68, 98, 142 }, { 106, 68, 98, 142 } },
              { 498, 68, 98, 142 } },
            // A toggle alone: knobs under the 38-pixel row, from y 68.
            { "saturation", 184, 218, { T }, 2, { { 8, 48, 90, 22 } }, { { 8, 68, 84, 142 } }, { 92, 68, 84, 142 } },
            // Seven knobs in 400: six fit, two rows of four and three; the short row is wider.
            { "seven knobs", 416, 216, {}, 7, {}, { { 8, 30, 100, 89 }, { 108, 30, 100, 89 } }, { 274, 119, 133, 89 } },
            // Three toggles use their 90 pixels and 6-pixel gaps.
            { "delay",
              326,
              218,
              { T, T, T },
              4,
              { { 8, 48, 90, 22 }, { 104, 48, 90, 22 }, { 200, 48, 90, 22 } },
              { { 8, 68, 77, 142 } },
              { 239, 68, 77, 142 } },
            // Narrower than its margins: every child is zero wide.
            { "too narrow", 10, 218, { T, C }, 3, { { 8, 48, 0, 22 }, { 8, 32, 0, 36 } }, { { 8, 68, 0, 47 } }, { 8, 162, 0, 47 } },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto grid = layoutPanel (c.width, c.height, c.row, c.knobs);
            ASSERT_EQ (grid.rowItems.size(), c.rowItems.size());
            for (size_t i = 0; i < c.rowItems.size(); ++i)
                EXPECT_EQ (grid.rowItems[i], c.rowItems[i]) << "row item " << i;
            ASSERT_EQ ((int) grid.knobs.size(), c.knobs);
            for (size_t i = 0; i < c.someKnobs.size(); ++i)
                EXPECT_EQ (grid.knobs[i], c.someKnobs[i]) << "knob " << i;
            EXPECT_EQ (grid.knobs.back(), c.lastKnob);
        }
    }

    // The label is 130 wide and ends 8 from the right edge: 391 - 8 - 130 = 253. A panel 100 wide
    // leaves only 100 - 16 = 84, and one 20 high leaves 4.
    TEST (EditorLayout, PanelInfoLabelEndsTheTitleRow)
    {
        EXPECT_EQ (layoutPanel (391, 218, {}, 0).infoLabel, R (253, 8, 130, 22));
        EXPECT_EQ (layoutPanel (100, 218, {}, 0).infoLabel, R (8, 8, 84, 22));
        EXPECT_EQ (layoutPanel (100, 20, {}, 0).infoLabel, R (8, 8, 84, 4));
    }

    TEST (EditorLayout, CaptionsTakeTheTopOfTheirWidget)
    {
        const auto knob = splitCaption (98, 142, knobCaptionHeight);
        EXPECT_EQ (knob.caption, R (0, 0, 98, 15));
        EXPECT_EQ (knob.control, R (0, 15, 98, 127));
        // With only 10 pixels of height the caption takes them all, and the control is left with a
        // height of 0, not a negative one.
        const auto tiny = splitCaption (40, 10, choiceCaptionHeight);
        EXPECT_EQ (tiny.caption, R (0, 0, 40, 10));
        EXPECT_EQ (tiny.control, R (0, 10, 40, 0));
    }

    // Row n starts at 8 + 28 * n: row 4 at 120, row 108 at 3032. The whole is 109 * 28 + 16 =
    // 3068. A header's label sits 4 lower in its row, at 12.
    TEST (EditorLayout, MixerRowsAre28PixelsApart)
    {
        EXPECT_EQ (mixerContentHeight (109), 3068);
        const auto header = layoutMixerRow (0, MixerControl::header, 1070);
        EXPECT_EQ (header.label, R (10, 12, 1050, 22));
        const auto slider = layoutMixerRow (1, MixerControl::slider, 1070);
        EXPECT_EQ (slider.label, R (10, 36, 230, 24));
        EXPECT_EQ (slider.control, R (250, 36, 800, 24));
        EXPECT_EQ (layoutMixerRow (4, MixerControl::toggle, 1070).control, R (250, 120, 70, 24));
        EXPECT_EQ (layoutMixerRow (108, MixerControl::choice, 1070).control, R (250, 3032, 260, 24));
    }

    // Items are 67 / 5 = 13.4 units high and start under the 17-unit title.
    TEST (EditorLayout, ModeListPressPositions)
    {
        struct Case
        {
            float y, height;
            int index;
        };
        // Item 1 starts at 17 + 13.4 = 30.4, hence 30 gives 0 and 31 gives 1; the last item ends
        // at 84. At height 170 everything is twice as tall, so a press at 60 counts as one at 30.
        // A height of 0 gives -1.
        const Case cases[] { { 0.0f, 85.0f, -1 }, { 16.9f, 85.0f, -1 }, { 17.0f, 85.0f, 0 }, { 30.0f, 85.0f, 0 }, { 31.0f, 85.0f, 1 }, { 70.6f, 85.0f, 4 }, { 83.9f, 85.0f, 4 }, { 84.0f, 85.0f, -1 }, { 200.0f, 85.0f, -1 }, { 60.0f, 170.0f, 0 }, { 62.0f, 170.0f, 1 }, { 10.0f, 0.0f, -1 } };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.y) + " in " + juce::String (c.height));
            EXPECT_EQ (modeListIndexAt (c.y, c.height, 5), c.index);
        }
    }
} // namespace
