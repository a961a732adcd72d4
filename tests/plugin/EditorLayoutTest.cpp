/*
 * Pins the editor's geometry to exact pixel numbers by calling the layout functions with plain
 * sizes and comparing the rectangles they return, without opening an editor. The main page is
 * scaled from a canvas 1380 wide, while the side pages, panels and mixer rows take off fixed
 * margins and share what is left. Fractions are truncated, so a row can end a pixel or two short
 * of its area. Very small sizes check that widths and heights stop at zero instead of turning
 * negative.
 */
#include "gui/EditorLayout.h"
#include "EditorPictures.h"

#include <gtest/gtest.h>

namespace
{
    using namespace editorlayout;
    using R = juce::Rectangle<int>;

    TEST (EditorLayout, MainPageAtTheCanvasWidthUsesTheCanvasNumbers)
    {
        const auto page = layoutMainPage (1380);
        EXPECT_FLOAT_EQ (page.uiScale, 1.0f);
        const std::pair<R, R> cases[] {
            { page.mixFader, R (1090, 361, 44, 224) },
            { page.presetBox, R (168, 74, 252, 31) },
            { page.amountSlider, R (160, 120, 194, 32) },
            { page.tuneButton, R (157, 157, 101, 28) },
            { page.keyBox, R (272, 157, 40, 26) },
            { page.scaleBox, R (314, 157, 108, 26) },
            { page.proPanelsButton, R (935, 148, 148, 31) },
            { page.openMixerButton, R (1093, 148, 140, 30) },
            { page.modeList, R (1068, 245, 124, 85) },
            { page.knobs[0], R (232, 235, 112, 112) },
            { page.knobs[1], R (337, 339, 125, 125) },
            { page.knobs[5], R (789, 481, 133, 133) },
        };
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (cases[i].first, cases[i].second);
        }
    }

    // Each number is halved and truncated on its own: 78.5 -> 78, 112.5 -> 112.
    TEST (EditorLayout, MainPageAtHalfWidthTruncatesEveryNumber)
    {
        const auto page = layoutMainPage (690);
        EXPECT_FLOAT_EQ (page.uiScale, 0.5f);
        const std::pair<R, R> cases[] {
            { page.keyBox, R (136, 78, 20, 13) },
            { page.scaleBox, R (157, 78, 54, 13) },
            { page.mixFader, R (545, 180, 22, 112) },
            { page.presetBox, R (84, 37, 126, 15) },
            { page.amountSlider, R (80, 60, 97, 16) },
            { page.tuneButton, R (78, 78, 50, 14) },
            { page.proPanelsButton, R (467, 74, 74, 15) },
            { page.openMixerButton, R (546, 74, 70, 15) },
            { page.modeList, R (534, 122, 62, 42) },
            { page.knobs[0], R (116, 117, 56, 56) },
            { page.knobs[1], R (168, 169, 62, 62) },
            { page.knobs[3], R (163, 240, 64, 64) },
        };
        for (size_t i = 0; i < std::size (cases); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (cases[i].first, cases[i].second);
        }
    }

    // The right column ends 6 pixels from the edge: 806 + 288 = 1094. Its buttons are 4 apart, so
    // the second starts at 806 + 96 + 4 = 906. The content loses 6 on either side (1088), and the
    // mixer rows another 18 (1070).
    TEST (EditorLayout, SidePageAtItsDefaultSize)
    {
        const auto page = layoutSidePage (1100, 780);
        EXPECT_EQ (page.presetBox, R (806, 8, 288, 26));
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
        // Truncation leaves pixels unused at the right and bottom: the first row ends at 609 + 478
        // = 1087 of 1088, the third at 836 + 250 = 1086, and three rows of 218 fill 654 of 656.
        const R expected[] { { 0, 0, 609, 218 }, { 609, 0, 478, 218 }, { 0, 218, 391, 218 }, { 391, 218, 435, 218 }, { 826, 218, 261, 218 }, { 0, 436, 184, 218 }, { 184, 436, 326, 218 }, { 510, 436, 326, 218 }, { 836, 436, 250, 218 } };
        for (size_t i = 0; i < std::size (expected); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (page.panels[i], expected[i]);
        }
    }

    // At 250 wide the column spans 250 - 12 = 238 and ends at 244. Save starts at 206 and is cut
    // from 40 to 38; Load would start at 250, past that end, so it gets no width.
    TEST (EditorLayout, NarrowWindowGivesTheRightColumnTheWholeWidth)
    {
        const auto page = layoutSidePage (250, 700);
        EXPECT_EQ (page.presetBox, R (6, 8, 238, 26));
        EXPECT_EQ (page.openMixerButton, R (106, 70, 96, 24));
        EXPECT_EQ (page.saveButton, R (206, 70, 38, 24));
        EXPECT_EQ (page.loadButton.getWidth(), 0);
        EXPECT_EQ (page.mixerContentWidth, 220);
        // At 250 the mixer rows get 238 - 18 = 220; at 150 the same sum would be 120, so the lower
        // bound of 200 applies.
        EXPECT_EQ (layoutSidePage (150, 700).mixerContentWidth, 200);
    }

    TEST (EditorLayout, NoSidePageRectangleIsEverNegative)
    {
        // Sweeps small sizes from zero up, where taking off margins could go below zero. FAIL
        // leaves the test at the first bad size, which the message names.
        for (int w = 0; w <= 320; w += 7)
            for (int h = 0; h <= 260; h += 13)
            {
                const auto page = layoutSidePage (w, h);
                std::vector<R> all { page.presetBox, page.amountSlider, page.proPanelsButton, page.openMixerButton,
                                     page.saveButton, page.loadButton, page.content };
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
