#pragma once

#include "../dsp/ParamTable.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

// The rectangle arithmetic of the editor's three pages, as plain functions of the
// window size, so that the painted artwork, the components and the tests agree.
namespace editorlayout
{
    // The main page is laid out and painted on a fixed canvas; one canvas unit is
    // window width / designWidth pixels.
    constexpr float designWidth = 1380.0f;
    constexpr float designHeight = 752.0f;

    constexpr int mainPageWidth = 1300;
    constexpr int mainPageHeight = 708;
    constexpr int mainPageMinWidth = 690;
    constexpr int mainPageMinHeight = 376;
    constexpr int mainPageMaxWidth = 3840;
    constexpr int mainPageMaxHeight = 2093;

    constexpr int sidePageWidth = 1100;
    constexpr int sidePageHeight = 780;
    constexpr int sidePageMinWidth = 900;
    constexpr int sidePageMinHeight = 640;
    constexpr int sidePageMaxWidth = 3000;
    constexpr int sidePageMaxHeight = 2200;

    constexpr int headerHeight = 116;
    constexpr int presetColumnWidth = 300; // the preset bar's column at the header's right end
    constexpr int headerFreeLeft = 384;    // right of the subtitle and latency lines
    constexpr int headerFreeTop = 70;      // under the tuner line

    // The header strip of pages 1 and 2, in pixels.
    namespace header
    {
        inline const juce::Rectangle<int> title { 20, 6, 420, 60 };
        constexpr float titleHeight = 48.0f;
        inline const juce::Rectangle<int> subtitle { 24, 70, 360, 20 };
        constexpr float subtitleHeight = 15.0f;
        inline const juce::Rectangle<int> latency { 24, 94, 360, 16 };
        constexpr float latencyHeight = 12.0f;
        inline const juce::Rectangle<int> tunerLine { 470, 30, 330, 40 };
        constexpr float tunerLineHeight = 22.0f;
        inline const juce::Rectangle<int> tunerCaption { 470, 12, 330, 16 };
        constexpr float tunerCaptionHeight = 11.0f;
    } // namespace header

    struct CanvasRect
    {
        float x, y, w, h;
    };

    struct MainKnob
    {
        int row;
        float centreX, centreY, diameter;
        const char* caption; // painted under the knob in the artwork
    };

    constexpr std::array<MainKnob, 6> mainKnobs { {
        { Param::dbl, 288.0f, 291.0f, 112.0f, "DOUBLER" },
        { Param::cpMix, 400.0f, 402.0f, 125.0f, "COMPRESSOR" },
        { Param::rvMix, 695.0f, 401.0f, 125.0f, "REVERB" },
        { Param::dlMix, 391.0f, 546.0f, 129.0f, "DELAY" },
        { Param::hsGain, 629.0f, 548.0f, 133.0f, "EQUALIZER" },
        { Param::tuneAmt, 856.0f, 548.0f, 133.0f, "AUTO-TUNE" },
    } };

    // Main-page controls and painted areas on the canvas.
    namespace canvas
    {
        constexpr CanvasRect mixFader { 1090.0f, 361.0f, 44.0f, 224.0f };
        // The preset box and its previous / next buttons share the box's painted frame
        // (168, 74, 252, 31).
        constexpr CanvasRect presetBox { 168.0f, 74.0f, 212.0f, 31.0f };
        constexpr CanvasRect previousPreset { 382.0f, 74.0f, 18.0f, 31.0f };
        constexpr CanvasRect nextPreset { 402.0f, 74.0f, 18.0f, 31.0f };
        constexpr CanvasRect amountSlider { 160.0f, 120.0f, 194.0f, 32.0f };
        constexpr CanvasRect tuneButton { 157.0f, 157.0f, 101.0f, 28.0f };
        constexpr CanvasRect keyBox { 272.0f, 157.0f, 40.0f, 26.0f };
        constexpr CanvasRect scaleBox { 314.0f, 157.0f, 108.0f, 26.0f };
        constexpr CanvasRect proPanelsButton { 935.0f, 148.0f, 148.0f, 31.0f };
        constexpr CanvasRect openMixerButton { 1093.0f, 148.0f, 140.0f, 30.0f };
        constexpr CanvasRect modeList { 1068.0f, 245.0f, 124.0f, 85.0f };

        // What the timer and the amount slider repaint.
        constexpr CanvasRect tunerArea { 934.0f, 58.0f, 336.0f, 86.0f };
        constexpr CanvasRect amountArea { 354.0f, 114.0f, 102.0f, 38.0f };
        // Painted by the editor itself.
        constexpr CanvasRect amountBox { 362.0f, 121.0f, 86.0f, 24.0f };
        constexpr CanvasRect amountText { 360.0f, 119.0f, 90.0f, 28.0f };
        constexpr CanvasRect tunerBox { 940.0f, 65.0f, 321.0f, 73.0f };
        // A short message of the preset bar (a save that failed), right of "PRESET".
        constexpr CanvasRect presetMessage { 222.0f, 57.0f, 198.0f, 13.0f };
        constexpr float presetMessageHeight = 10.5f;
    } // namespace canvas

    inline CanvasRect knobRect (const MainKnob& knob)
    {
        return { knob.centreX - knob.diameter / 2.0f, knob.centreY - knob.diameter / 2.0f, knob.diameter, knob.diameter };
    }

    // The value read-out of a main-page knob: a plate over the knob's painted caption,
    // which sits 3 units under its ring.
    constexpr float readOutWidth = 110.0f;
    constexpr float readOutHeight = 15.0f;
    constexpr float readOutTextHeight = 12.5f;
    inline CanvasRect readOutRect (const MainKnob& knob)
    {
        return { knob.centreX - readOutWidth / 2.0f, knob.centreY + knob.diameter / 2.0f + 2.0f, readOutWidth,
                 readOutHeight };
    }

    float uiScaleFor (int width);

    // Each number times the scale, truncated on its own (so widths do not follow
    // from the truncated corners).
    juce::Rectangle<int> scaled (CanvasRect r, float uiScale);

    struct MainPage
    {
        float uiScale = 1.0f;
        std::array<juce::Rectangle<int>, 6> knobs;
        juce::Rectangle<int> mixFader, presetBox, previousPreset, nextPreset, amountSlider, tuneButton, keyBox,
            scaleBox, proPanelsButton, openMixerButton, modeList;
        std::array<juce::Rectangle<int>, 6> readOuts;
    };
    MainPage layoutMainPage (int width);

    // The nine effect panels of the "PRO PANELS" page, in reading order.
    enum class PanelId
    {
        autoTune,
        doubler,
        compressor,
        equalizer,
        deEsser,
        saturation,
        delay,
        reverb,
        output
    };
    constexpr int numPanels = 9;

    // Which panel sits where: three rows, each panel taking its share of the content
    // width in thousandths, left to right.
    struct PanelPlace
    {
        PanelId id;
        int share;
    };
    constexpr std::array<std::array<PanelPlace, 4>, 3> panelRows { {
        { { { PanelId::autoTune, 560 }, { PanelId::doubler, 440 }, {}, {} } },
        { { { PanelId::compressor, 360 }, { PanelId::equalizer, 400 }, { PanelId::deEsser, 240 }, {} } },
        { { { PanelId::saturation, 170 }, { PanelId::delay, 300 }, { PanelId::reverb, 300 }, { PanelId::output, 230 } } },
    } };

    struct SidePage
    {
        juce::Rectangle<int> presetBox, previousPreset, nextPreset, amountSlider, proPanelsButton, openMixerButton,
            saveButton, loadButton, presetMessage;
        // The header's free area under the tuner line: A/B compare, the three meters and
        // the place the live-mode switch goes.
        juce::Rectangle<int> compareA, compareB, compareCopy, inputMeter, outputMeter, gainMeter, liveModeSlot;
        juce::Rectangle<int> content; // both the panel page and the mixer viewport
        int mixerContentWidth = 0;
        std::array<juce::Rectangle<int>, numPanels> panels; // by PanelId, relative to the content

        const juce::Rectangle<int>& panel (PanelId id) const { return panels[(size_t) id]; }
    };
    SidePage layoutSidePage (int width, int height);

    // A panel: the title row, a row of toggles and drop-downs, then the knob grid.
    enum class RowItem
    {
        toggle,
        choice
    };

    struct PanelGrid
    {
        juce::Rectangle<int> infoLabel;
        juce::Rectangle<int> titleExtra; // a small meter between the title and the info label
        std::vector<juce::Rectangle<int>> rowItems;
        std::vector<juce::Rectangle<int>> knobs;
    };
    PanelGrid layoutPanel (int width, int height, const std::vector<RowItem>& rowItems, int numKnobs);

    // A caption over a control: the caption gets at most captionHeight from the top.
    struct Captioned
    {
        juce::Rectangle<int> caption, control;
    };
    Captioned splitCaption (int width, int height, int captionHeight);

    constexpr int knobCaptionHeight = 15;
    constexpr int choiceCaptionHeight = 14;

    // The mixer list: one row per group header or parameter, 28 pixels apart.
    constexpr int mixerRowPitch = 28;
    int mixerContentHeight (int numRows);

    enum class MixerControl
    {
        header,
        slider,
        toggle,
        choice
    };
    struct MixerRow
    {
        juce::Rectangle<int> label, control;
    };
    MixerRow layoutMixerRow (int rowIndex, MixerControl control, int width);

    // Mode list rows: the title takes the top 17 of every 85 units, the items share
    // the next 67. Returns the item under y, or -1 for the title and below the list.
    int modeListIndexAt (float y, float height, int numItems);
} // namespace editorlayout
