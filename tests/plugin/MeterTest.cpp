#include "EditorPictures.h"
#include "PeakWindow.h"
#include "TestSignals.h"
#include "ZelvoGruskProcessor.h"
#include "gui/LevelMeter.h"
#include "gui/Palette.h"
#include "gui/ZelvoGruskEditor.h"

#include <gtest/gtest.h>

#include <cmath>

// The level meters: the audio thread's windowed peaks, the meters' ballistics, and what
// the header and the COMPRESSOR panel show.
namespace
{
    // A reader that looks every 50 ms sees every block's peak, however the blocks are cut,
    // one block longer than the window included; silence empties the window.
    TEST (Meters, EveryPeakReachesAReaderThatLooksEvery50Ms)
    {
        constexpr double rate = 48000.0;
        const int readEvery = (int) (rate * 0.05);
        for (int block : { 1, 37, 256, 4096, 8192 })
        {
            SCOPED_TRACE (block);
            PeakWindow window;
            window.prepare (rate, ZelvoGruskProcessor::meterWindowSeconds);
            ASSERT_GE (window.getWindowLength(), readEvery);

            int sinceRead = 0, reads = 0;
            bool spikeSinceRead = false;
            for (int n = 0; n < 20 * readEvery / block + 50; ++n)
            {
                const bool spike = n % 17 == 5;
                window.add (spike ? 0.9f : 0.1f, block);
                spikeSinceRead |= spike;
                for (sinceRead += block; sinceRead >= readEvery; sinceRead -= readEvery)
                {
                    if (spikeSinceRead)
                    {
                        ASSERT_EQ (window.get(), 0.9f) << "read " << reads;
                    }
                    spikeSinceRead = false;
                    ++reads;
                }
            }
            EXPECT_GT (reads, 0);

            for (int n = 0; n * block < 2 * window.getWindowLength(); ++n)
                window.add (0.0f, block);
            EXPECT_EQ (window.get(), 0.0f);
            window.add (std::numeric_limits<float>::quiet_NaN(), block);
            EXPECT_EQ (window.get(), 0.0f);
        }
    }

    // The processor publishes the input's and the output's peaks and the compressor's
    // deepest gain change of the last 64 ms.
    TEST (Meters, TheProcessorPublishesLevelsAndGainChange)
    {
        ZelvoGruskProcessor processor;
        processor.applyFactoryPreset (5, 1.0f); // compressor on, output gained
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        const auto noise = testsignals::noise (512, 0.5f, 7);
        for (int i = 0; i < 40; ++i)
        {
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, noise.data(), 512);
            buffer.setSample (0, 100, 0.95f);
            processor.processBlock (buffer, midi);
        }
        EXPECT_FLOAT_EQ (processor.inputPeakDisplay.load(), 0.95f);
        EXPECT_GT (processor.outputPeakDisplay.load(), 0.05f);
        EXPECT_LE (processor.outputPeakDisplay.load(), 1.0f);
        EXPECT_LT (processor.gainChangePeakDisplay.load(), -0.5f);
        EXPECT_LE (processor.gainChangePeakDisplay.load(), processor.gainChangeDisplay.load());
    }

    // A meter jumps to a new peak, falls at its release, holds its highest mark for the
    // hold time before that falls too, and lights its clip mark at full scale for a while.
    TEST (Meters, BarsFallAtTheirReleaseAndPeaksHold)
    {
        LevelMeter meter ("IN", {});
        const LevelMeter::Ballistics b;
        struct Step
        {
            double at;
            float peakDb;
            float shown, held;
            bool clip;
        };
        const Step steps[] {
            { 0.0, -6.0f, -6.0f, -6.0f, false },
            { 0.5, -40.0f, -6.0f - 0.5f * b.releaseDbPerSecond, -6.0f, false },
            { 1.0, -40.0f, -30.0f, -6.0f, false },
            { 1.4, -40.0f, -39.6f, -6.0f, false },                               // held inside 1.5 s
            { 1.6, -40.0f, -40.0f, -6.0f - 0.2f * b.releaseDbPerSecond, false }, // then falling
            { 2.0, 0.2f, 0.2f, 0.2f, true },                                     // at full scale
            { 4.9, -60.0f, b.floorDb, b.floorDb, true },                         // clip mark kept for 3 s
            { 5.1, -60.0f, b.floorDb, b.floorDb, false },
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.at);
            meter.update (step.peakDb, step.at);
            EXPECT_NEAR (meter.getShownDb(), step.shown, 1.0e-3f);
            EXPECT_NEAR (meter.getHeldDb(), step.held, 1.0e-3f);
            EXPECT_EQ (meter.isClipLit(), step.clip);
        }
    }

    // The editor's timer feeds the header's meters and the COMPRESSOR panel's gain
    // change meter from the published peaks; each meter repaints only itself.
    TEST (Meters, TheHeaderAndThePanelShowThePublishedPeaks)
    {
        ZelvoGruskProcessor processor;
        std::unique_ptr<ZelvoGruskEditor> editor (static_cast<ZelvoGruskEditor*> (processor.createEditor()));
        editor->showPage (ZelvoGruskEditor::Page::proPanels);
        processor.inputPeakDisplay.store (0.5f);
        processor.outputPeakDisplay.store (1.0f);
        processor.gainChangePeakDisplay.store (-6.0f);
        editor->tick (1000.0);

        EXPECT_NEAR (editor->getInputMeter().getShownDb(), -6.02f, 0.01f);
        EXPECT_TRUE (editor->getOutputMeter().isClipLit());
        EXPECT_NEAR (editor->getGainMeter().getShownDb(), 6.0f, 1.0e-4f);
        EXPECT_NEAR (editor->getPanelGainMeter().getShownDb(), 6.0f, 1.0e-4f);
        for (auto* meter : { &editor->getInputMeter(), &editor->getOutputMeter(), &editor->getGainMeter() })
        {
            EXPECT_TRUE (meter->isVisible());
            EXPECT_FALSE (meter->getBounds().isEmpty());
            EXPECT_TRUE (juce::Rectangle<int> (0, 0, editor->getWidth(), editorlayout::headerHeight).contains (meter->getBounds()));
        }
        EXPECT_TRUE (editor->getPanelGainMeter().isShowing() || ! editor->isShowing());
        EXPECT_EQ (editor->getPanelGainMeter().getParentComponent(), editor->getCompressorPanel());

        const auto picture = editorpictures::render (*editor);
        editorpictures::save (picture, "header-meters-1100x780");
        EXPECT_GT (editorpictures::countNear (picture, editor->getInputMeter().getBounds(), palette::meter::bar, 20), 20);
        EXPECT_GT (editorpictures::countNear (picture, editor->getOutputMeter().getBounds(), palette::meter::clip, 20), 4);

        editor->showPage (ZelvoGruskEditor::Page::main);
        EXPECT_FALSE (editor->getInputMeter().isVisible());
    }
} // namespace
