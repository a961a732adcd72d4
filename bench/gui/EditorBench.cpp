// What the window costs on the message thread: a full repaint of each page at its
// default size, one display-timer tick (the tuner or header repaint it triggers), and
// opening the window (the artwork decode included). Painted with JUCE's software
// renderer into an image, as the Linux and Windows peers do.

#include "ZelvoGruskProcessor.h"
#include "gui/ZelvoGruskEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    using Page = ZelvoGruskEditor::Page;

    std::unique_ptr<ZelvoGruskEditor> openEditor (ZelvoGruskProcessor& processor, Page page)
    {
        auto editor = std::unique_ptr<ZelvoGruskEditor> (static_cast<ZelvoGruskEditor*> (processor.createEditor()));
        editor->showPage (page);
        processor.pitchValidDisplay.store (true);
        processor.detectedPitchDisplay.store (6912.0f);
        processor.targetPitchDisplay.store (6900.0f);
        processor.gainChangeDisplay.store (-4.2f);
        editor->timerCallback();
        return editor;
    }

    void paintArea (ZelvoGruskEditor& editor, juce::Image& image, juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        editor.paintEntireComponent (g, true);
    }

    void fullRepaint (benchmark::State& state, Page page)
    {
        ZelvoGruskProcessor processor;
        auto editor = openEditor (processor, page);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        for (auto _ : state)
            paintArea (*editor, image, editor->getLocalBounds());
        state.SetLabel (std::to_string (editor->getWidth()) + " x " + std::to_string (editor->getHeight()));
    }

    void tunerTick (benchmark::State& state, Page page)
    {
        ZelvoGruskProcessor processor;
        auto editor = openEditor (processor, page);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        float pitch = 6900.0f;
        for (auto _ : state)
        {
            pitch = pitch > 6960.0f ? 6890.0f : pitch + 3.7f;
            processor.detectedPitchDisplay.store (pitch);
            editor->timerCallback();
            paintArea (*editor, image, editor->getTunerRepaintArea());
        }
        state.SetLabel (editor->getTunerRepaintArea().toString().toStdString());
    }

    // A header tick with the meters moving: the tuner lines and the three meters, each
    // painted where it repaints itself.
    void BM_MetersTickHeader (benchmark::State& state)
    {
        ZelvoGruskProcessor processor;
        auto editor = openEditor (processor, Page::proPanels);
        juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);
        float level = 0.1f;
        double now = 1000.0;
        for (auto _ : state)
        {
            level = level > 0.9f ? 0.1f : level * 1.3f;
            processor.inputPeakDisplay.store (level);
            processor.outputPeakDisplay.store (level * 0.8f);
            processor.gainChangePeakDisplay.store (-level * 10.0f);
            now += 50.0;
            editor->tick (now);
            auto area = editor->getTunerRepaintArea();
            for (auto* meter : { &editor->getInputMeter(), &editor->getOutputMeter(), &editor->getGainMeter() })
                area = area.getUnion (meter->getBounds());
            paintArea (*editor, image, area);
        }
    }

    // A window drag: every new size stretches the picture again before painting.
    void BM_ResizeAndRepaintMainPage (benchmark::State& state)
    {
        ZelvoGruskProcessor processor;
        auto editor = openEditor (processor, Page::main);
        juce::Image image (juce::Image::ARGB, 1400, 800, true);
        int width = 1300;
        for (auto _ : state)
        {
            width = width == 1300 ? 1302 : 1300;
            editor->setSize (width, width * 752 / 1380);
            paintArea (*editor, image, editor->getLocalBounds());
        }
    }

    void BM_FullRepaintMainPage (benchmark::State& state)
    {
        fullRepaint (state, Page::main);
    }
    void BM_FullRepaintProPanels (benchmark::State& state)
    {
        fullRepaint (state, Page::proPanels);
    }
    void BM_FullRepaintMixer (benchmark::State& state)
    {
        fullRepaint (state, Page::mixer);
    }
    void BM_TunerTickMainPage (benchmark::State& state)
    {
        tunerTick (state, Page::main);
    }
    void BM_TunerTickHeader (benchmark::State& state)
    {
        tunerTick (state, Page::proPanels);
    }

    void BM_EditorConstructor (benchmark::State& state)
    {
        ZelvoGruskProcessor processor;
        for (auto _ : state)
        {
            auto editor = std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());
            benchmark::DoNotOptimize (editor.get());
        }
    }
} // namespace

BENCHMARK (BM_FullRepaintMainPage)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResizeAndRepaintMainPage)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FullRepaintProPanels)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FullRepaintMixer)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TunerTickMainPage)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_TunerTickHeader)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MetersTickHeader)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_EditorConstructor)->Unit (benchmark::kMillisecond);

// JUCE's GUI classes need their message manager and a display (run under xvfb-run
// where there is none).
int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
