/*
 * Opens and closes the editor over and over on one processor, and checks that each editor appears
 * and is no longer registered once deleted. cycleEditors does this on the test thread, which also
 * pumps the JUCE messages. The second test adds two threads that process audio and load states
 * into the same processor meanwhile. They share the atomic stop flag with the test, and must be
 * joined before the processor goes.
 */
#include "EditorPictures.h"
#include "ZelvoGruskProcessor.h"
#include "gui/ZelvoGruskEditor.h"

#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// JUCE's own message pump (the plug-in code is built without modal loops, so
// runDispatchLoopUntil is not there).
namespace juce
{
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
    void pumpMessages (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
        while (juce::Time::getMillisecondCounter() < end)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::yield();
    }

    // The caller owns the result. createEditorIfNeeded hands back the active editor when there is
    // one, so the last editor must be deleted first or two pointers would own it.
    std::unique_ptr<juce::AudioProcessorEditor> openEditor (ZelvoGruskProcessor& processor)
    {
        return std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditorIfNeeded());
    }

    // Opens and closes the window as a host does, each time using it a little: a page
    // switch, timer ticks, attachment updates arriving from other threads, a paint.
    void cycleEditors (ZelvoGruskProcessor& processor, int times, const juce::MemoryBlock& state)
    {
        for (int i = 0; i < times; ++i)
        {
            auto editor = openEditor (processor);
            // A failed ASSERT leaves this function alone; the caller still goes on to stop and
            // join its threads.
            ASSERT_NE (editor, nullptr);
            auto& zelvo = dynamic_cast<ZelvoGruskEditor&> (*editor);
            zelvo.showPage (static_cast<ZelvoGruskEditor::Page> (i % 3));
            if (i % 10 == 0)
                processor.setStateInformation (state.getData(), (int) state.getSize());
            // Rounds 0, 4, 8 and so on stay open for 60 ms, the others for 2 ms, so the run mixes
            // lasting windows with ones closed almost at once.
            pumpMessages (i % 4 == 0 ? 60 : 2);
            zelvo.timerCallback();
            if (i % 25 == 0)
                editorpictures::render (zelvo);
            editor.reset();
            EXPECT_EQ (processor.getActiveEditor(), nullptr);
        }
    }

    juce::MemoryBlock presetState()
    {
        ZelvoGruskProcessor source;
        source.applyFactoryPreset (5, 0.8f);
        juce::MemoryBlock blob;
        source.getStateInformation (blob);
        return blob;
    }

    TEST (EditorLifecycle, OpensAndClosesBeforePrepareToPlay)
    {
        ZelvoGruskProcessor processor;
        cycleEditors (processor, 20, presetState());
    }

    TEST (EditorLifecycle, OpensAndClosesWhileAudioRunsAndStatesLoad)
    {
        const auto seed = testsignals::testSeed();
        const auto state = presetState();
        ZelvoGruskProcessor processor;
        processor.prepareToPlay (48000.0, 256);

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 }, loads { 0 };
        std::thread audio (
            [&] {
                juce::AudioBuffer<float> buffer (2, 256);
                juce::MidiBuffer midi;
                const auto noise = testsignals::noise (256, 0.3f, seed);
                while (! stop.load())
                {
                    // processBlock works in place, so the input is filled in again before each
                    // block.
                    for (int ch = 0; ch < 2; ++ch)
                        buffer.copyFrom (ch, 0, noise.data(), 256);
                    processor.processBlock (buffer, midi);
                    blocks.fetch_add (1);
                }
            });
        // A host restoring a project on its own thread while the window opens.
        std::thread host (
            [&] {
                while (! stop.load())
                {
                    processor.setStateInformation (state.getData(), (int) state.getSize());
                    loads.fetch_add (1);
                    std::this_thread::sleep_for (std::chrono::milliseconds (3));
                }
            });

        cycleEditors (processor, 100, state);

        // Both threads hold references to locals here, so they are joined before those go out of
        // scope; destroying a joinable std::thread ends the program.
        stop.store (true);
        audio.join();
        host.join();
        EXPECT_GT (blocks.load(), 0);
        EXPECT_GT (loads.load(), 0);
    }
} // namespace
