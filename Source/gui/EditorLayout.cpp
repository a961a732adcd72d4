/*
 * Turns window and panel sizes into whole-pixel rectangles, with no state kept between calls. The
 * main page multiplies canvas rectangles by one scale. The side pages use fixed pixel sizes and
 * mostly cut strips off a shrinking rectangle, so the order of the cuts decides both where a
 * control lands and which one loses room when space is short. The panel, caption and mixer
 * functions count from the top left of their own area, and modeListIndexAt goes the other way,
 * from a position to an item.
 */
#include "EditorLayout.h"

#include <cmath>

namespace editorlayout
{
    float uiScaleFor (int width)
    {
        return (float) width / designWidth;
    }

    juce::Rectangle<int> scaled (CanvasRect r, float uiScale)
    {
        // At scale 0.5 the knob rectangle (232, 235, 112, 112) becomes (116, 117, 56, 56): 117.5
        // loses its fraction.
        return { (int) (r.x * uiScale), (int) (r.y * uiScale), (int) (r.w * uiScale), (int) (r.h * uiScale) };
    }

    // Only the width sets the scale, so the controls keep the artwork's proportions whatever the
    // window's height.
    MainPage layoutMainPage (int width)
    {
        MainPage page;
        page.uiScale = uiScaleFor (width);
        const auto s = page.uiScale;

        for (size_t i = 0; i < mainKnobs.size(); ++i)
            page.knobs[i] = scaled (knobRect (mainKnobs[i]), s);

        page.mixFader = scaled (canvas::mixFader, s);
        page.presetBox = scaled (canvas::presetBox, s);
        page.previousPreset = scaled (canvas::previousPreset, s);
        page.nextPreset = scaled (canvas::nextPreset, s);
        for (size_t i = 0; i < mainKnobs.size(); ++i)
            page.readOuts[i] = scaled (readOutRect (mainKnobs[i]), s);
        page.amountSlider = scaled (canvas::amountSlider, s);
        page.tuneButton = scaled (canvas::tuneButton, s);
        page.keyBox = scaled (canvas::keyBox, s);
        page.scaleBox = scaled (canvas::scaleBox, s);
        page.proPanelsButton = scaled (canvas::proPanelsButton, s);
        page.openMixerButton = scaled (canvas::openMixerButton, s);
        page.modeList = scaled (canvas::modeList, s);
        return page;
    }

    SidePage layoutSidePage (int width, int height)
    {
        SidePage page;
        const int h = juce::jmin (height, headerHeight);

        auto header = juce::Rectangle<int> (0, 0, width, h);
        auto column = header.removeFromRight (juce::jmin (width, presetColumnWidth)).reduced (6, 8);
        // With the full header the column is 100 pixels high, and the rows and gaps use exactly
        // that: 26 + 6 + 24 + 6 + 24 + 2 + 12. A taller row would take its extra pixels from the
        // message at the bottom.
        auto presetRow = column.removeFromTop (26);
        // The buttons are cut from the right end, next before previous, and the box keeps the
        // rest: 232 of 288 pixels.
        page.nextPreset = presetRow.removeFromRight (juce::jmin (24, presetRow.getWidth()));
        presetRow.removeFromRight (juce::jmin (4, presetRow.getWidth()));
        page.previousPreset = presetRow.removeFromRight (juce::jmin (24, presetRow.getWidth()));
        presetRow.removeFromRight (juce::jmin (4, presetRow.getWidth()));
        page.presetBox = presetRow;
        column.removeFromTop (6);
        page.amountSlider = column.removeFromTop (24);
        column.removeFromTop (6);
        auto buttons = column.removeFromTop (24);

        // The four buttons and their gaps take 284 of the column's 288 pixels.
        page.proPanelsButton = buttons.removeFromLeft (96);
        buttons.removeFromLeft (4);
        page.openMixerButton = buttons.removeFromLeft (96);
        buttons.removeFromLeft (4);
        page.saveButton = buttons.removeFromLeft (40);
        buttons.removeFromLeft (4);
        page.loadButton = buttons.removeFromLeft (40);
        column.removeFromTop (2);
        page.presetMessage = column.removeFromTop (12);

        // Under the tuner line, right of the subtitle, clear of the preset column: A / B /
        // copy, then the meters stacked, then the live-mode place at the right end.
        auto free = juce::Rectangle<int> (headerFreeLeft, headerFreeTop,
                                          juce::jmax (0, width - juce::jmin (width, presetColumnWidth) - headerFreeLeft - 6),
                                          juce::jmax (0, h - headerFreeTop - 4));
        // Each call shortens the shared free area, so the calls must run in left-to-right order.
        const auto button = [&free] (int w) {
            auto r = free.removeFromLeft (juce::jmin (w, free.getWidth()));
            free.removeFromLeft (juce::jmin (2, free.getWidth()));
            return r.withSizeKeepingCentre (r.getWidth(), juce::jmin (20, r.getHeight()));
        };
        page.compareA = button (22);
        page.compareB = button (22);
        page.compareCopy = button (34);
        free.removeFromLeft (juce::jmin (8, free.getWidth()));
        auto live = free.removeFromRight (juce::jmin (48, free.getWidth()));
        page.liveModeSlot = live.withSizeKeepingCentre (live.getWidth(), juce::jmin (20, live.getHeight()));
        free.removeFromRight (juce::jmin (8, free.getWidth()));
        // The meters come last and absorb a narrow window: 262 pixels are left at a width of 1100,
        // enough for the full 180, but only 62 at 900.
        auto meters = free.removeFromLeft (juce::jmin (180, free.getWidth()));
        const int meterHeight = juce::jmin (10, meters.getHeight() / 3);
        // Four equal gaps, above, between and below the meters: a height of 42 gives meters of 10
        // and gaps of 3.
        const int meterGap = juce::jmax (0, (meters.getHeight() - 3 * meterHeight) / 4);
        meters.removeFromTop (meterGap);
        page.inputMeter = meters.removeFromTop (meterHeight);
        meters.removeFromTop (meterGap);
        page.outputMeter = meters.removeFromTop (meterHeight);
        meters.removeFromTop (meterGap);
        page.gainMeter = meters.removeFromTop (meterHeight);

        page.content = { 6, h + 4, juce::jmax (width - 12, 0), juce::jmax (height - h - 8, 0) };
        page.mixerContentWidth = juce::jmax (200, width - 30);

        const int contentWidth = page.content.getWidth();
        const int rowHeight = page.content.getHeight() / (int) panelRows.size();
        for (size_t row = 0; row < panelRows.size(); ++row)
        {
            int x = 0;
            for (const auto& place : panelRows[row])
            {
                // An empty place has the id 0, which is also autoTune; without this skip it would
                // overwrite that panel's rectangle with one of no width.
                if (place.share == 0)
                    continue;
                // Widths round down, and x advances by the rounded width, so neighbours touch
                // without overlapping. A content width of 1088 gives 609 and 478 in the first row,
                // leaving one pixel at the right.
                const int w = contentWidth * place.share / 1000;
                page.panels[(size_t) place.id] = { x, (int) row * rowHeight, w, rowHeight };
                x += w;
            }
        }
        return page;
    }

    PanelGrid layoutPanel (int width, int height, const std::vector<RowItem>& rowItems, int numKnobs)
    {
        PanelGrid grid;
        const int iw = juce::jmax (width - 16, 0);
        int ih = juce::jmax (height - 16, 0);

        const int t = juce::jmin (ih, 22);
        ih -= t;
        const int infoWidth = juce::jmin (iw, 130);
        grid.infoLabel = { 8 + iw - infoWidth, 8, infoWidth, t };
        // The extra gets only what is left after the info label and 100 pixels for the title: 60
        // at an inner width of 300, 20 at 250, and nothing at 230 or less.
        const int extraWidth = juce::jmin (60, juce::jmax (0, iw - infoWidth - 100));
        grid.titleExtra = { grid.infoLabel.getX() - extraWidth - (extraWidth > 0 ? 6 : 0), 8 + (t - juce::jmin (t, 10)) / 2,
                            extraWidth, juce::jmin (t, 10) };

        // From here y is the top of the knob grid; a row of items pushes it down.
        int y = 8 + t;

        if (! rowItems.empty())
        {
            const int rh = juce::jmin (ih, 38);
            ih -= rh;
            y += rh;
            const int p = juce::jmin (rh, 2);

            int toggles = 0, choices = 0;
            for (auto item : rowItems)
                (item == RowItem::toggle ? toggles : choices)++;
            // Each toggle reserves 96 pixels (90 and a gap of 6) and the drop-downs share the
            // rest. An inner width of 400 with one toggle and two drop-downs gives 146 each. The
            // minimum of 110 may exceed the room, so the loop below also limits each width to what
            // remains.
            const int cw = choices > 0 ? juce::jmax (110, (iw - 96 * toggles) / choices - 6) : 0;

            int x = 8, remaining = iw;
            for (auto item : rowItems)
            {
                juce::Rectangle<int> r;
                if (item == RowItem::choice)
                    r = { x, 8 + t + p, juce::jmin (remaining, cw), rh - p };
                else
                    r = { x, 8 + t + p + 16, juce::jmin (remaining, 90), 22 };
                // An item gets its rectangle even when no width remains, so the indices match
                // rowItems.
                grid.rowItems.push_back (r);

                remaining -= r.getWidth();
                const int gap = juce::jmin (remaining, 6);
                x += r.getWidth() + gap;
                remaining -= gap;
            }
        }

        if (numKnobs > 0)
        {
            const int n = numKnobs;
            // Finds how many columns of 62 pixels fit, then spreads the knobs over the rows that
            // needs. Five knobs in 300 pixels: 4 columns fit, so 2 rows, refilled as 3 and 2
            // instead of 4 and 1.
            const int cols = juce::jmax (1, iw / 62);
            const int rows = (n + cols - 1) / cols;
            const int k = (n + rows - 1) / rows;
            const int kh = ih / rows;
            for (int i = 0; i < n; ++i)
            {
                // The last row may hold fewer knobs, which then widen to fill it: 150 pixels each
                // for two, against 100 for three.
                const int m = juce::jmin (n - (i - i % k), k);
                const int kw = iw / m;
                grid.knobs.push_back ({ 8 + (i % k) * kw, y + (i / k) * kh, kw, kh });
            }
        }
        return grid;
    }

    Captioned splitCaption (int width, int height, int captionHeight)
    {
        // When height is short the caption is served first, and the control may shrink to nothing.
        const int c = juce::jmin (height, captionHeight);
        return { { 0, 0, width, c }, { 0, c, width, height - c } };
    }

    int mixerContentHeight (int numRows)
    {
        // The 16 is a margin of 8 above the first row, where layoutMixerRow starts, and 8 below
        // the last.
        return numRows * mixerRowPitch + 16;
    }

    MixerRow layoutMixerRow (int rowIndex, MixerControl control, int width)
    {
        const int y = 8 + rowIndex * mixerRowPitch;
        switch (control)
        {
            case MixerControl::header:
                return { { 10, y + 4, width - 20, 22 }, {} };
            case MixerControl::slider:
                return { { 10, y, 230, 24 }, { 250, y, width - 270, 24 } };
            case MixerControl::toggle:
                return { { 10, y, 230, 24 }, { 250, y, 70, 24 } };
            case MixerControl::choice:
                return { { 10, y, 230, 24 }, { 250, y, 260, 24 } };
        }
        return {};
    }

    int modeListIndexAt (float y, float height, int numItems)
    {
        const float u = height / 85.0f;
        // Written as a negated comparison so that a NaN height is turned away along with zero and
        // negative ones.
        if (numItems <= 0 || ! (u > 0.0f))
            return -1;
        // At height 85 with 4 items each row is 16.75 high, so y = 40 gives 1. Rounding down
        // matters just above the list: y = 16 gives -1, where a plain cast would give item 0.
        const float index = std::floor ((y - 17.0f * u) / (67.0f * u / (float) numItems));
        if (! (index >= 0.0f && index < (float) numItems))
            return -1;
        return (int) index;
    }
} // namespace editorlayout
