#include "EditorPictures.h"
#include "ZelvoGruskProcessor.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

namespace
{
    using Page = ZelvoGruskEditor::Page;

    class LatencyModeSwitch : public ::testing::Test
    {
    protected:
        ZelvoGruskProcessor processor;
        std::unique_ptr<ZelvoGruskEditor> editor { static_cast<ZelvoGruskEditor*> (processor.createEditor()) };
        LatencyModeButton& button() { return editor->getLatencyModeButton(); }
    };
}

// The switch names the mode and each menu line the delay that mode gives at the rate
// the host prepared; choosing one switches the processor and tells the host at once.
TEST_F (LatencyModeSwitch, ChoosingAModeSwitchesTheProcessorAndShowsIt)
{
    processor.prepareToPlay (48000.0, 256);
    const struct
    {
        LatencyMode mode;
        const char* text;
        const char* menu;
    } cases[] {
        { LatencyMode::live, "LIVE", "Live: 8.6 ms" },
        { LatencyMode::liveHigh, "LIVE HI", "Live, high voices: 5.5 ms" },
        { LatencyMode::studio, "STUDIO", "Studio: 43.0 ms" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        button().choose (c.mode);
        EXPECT_EQ (processor.getLatencyMode(), c.mode);
        EXPECT_EQ (processor.getLatencySamples(), VocalEngine::reportedLatencyFor (48000.0, c.mode));
        EXPECT_EQ (button().getButtonText(), c.text);
        EXPECT_EQ (button().menuText (c.mode), juce::String (c.menu));
        EXPECT_EQ (button().getTooltip(), juce::String ("Latency mode: ") + c.menu);
    }
    processor.releaseResources();
}

// A host's restore switches the mode behind the editor's back; the next display tick
// shows it and has the header's latency line repainted.
TEST_F (LatencyModeSwitch, ARestoreIsShownAtTheNextTick)
{
    ZelvoGruskProcessor source;
    source.setLatencyMode (LatencyMode::liveHigh);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    int changes = 0;
    auto editorsOwn = button().onModeChange;
    button().onModeChange = [&] {
        ++changes;
        editorsOwn();
    };
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (button().getButtonText(), "STUDIO");
    editor->timerCallback();
    EXPECT_EQ (button().getButtonText(), "LIVE HI");
    EXPECT_EQ (changes, 1);
    editor->timerCallback();
    EXPECT_EQ (changes, 1);
}

// In the header of pages 1 and 2 only, filling the place the layout keeps for it at
// every width the side pages take.
TEST_F (LatencyModeSwitch, FillsItsPlaceInTheSidePagesHeader)
{
    for (const auto page : { Page::main, Page::proPanels, Page::mixer })
    {
        editor->showPage (page);
        EXPECT_EQ (button().isVisible() && editor->getLiveModeSlot().isVisible(), page != Page::main);
    }

    editor->showPage (Page::proPanels);
    for (const int width : { editorlayout::sidePageMinWidth, editorlayout::sidePageWidth, 2000 })
    {
        SCOPED_TRACE (width);
        editor->setSize (width, editorlayout::sidePageHeight);
        const auto place = editorlayout::layoutSidePage (width, editorlayout::sidePageHeight).liveModeSlot;
        EXPECT_FALSE (place.isEmpty());
        EXPECT_EQ (editor->getLocalArea (&button(), button().getLocalBounds()), place);
    }

    editor->setSize (editorlayout::sidePageWidth, editorlayout::sidePageHeight);
    for (const auto mode : { LatencyMode::studio, LatencyMode::liveHigh })
    {
        button().choose (mode);
        editorpictures::save (editorpictures::render (*editor), juce::String ("side-page-latency-") + latencyModeName (mode));
    }
}
