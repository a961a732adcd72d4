#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The standalone application's window: JUCE's StandalonePluginHolder runs the processor
// on the audio device and keeps the settings file; the window shows the editor with the
// options menu in its title bar, and above the editor a line that says what keeps the
// voice from reaching the processor.
class StandaloneWindow : public juce::DocumentWindow
{
public:
    // `settings` stays the caller's and must outlive the window.
    StandaloneWindow (const juce::String& title, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    juce::StandalonePluginHolder& getHolder() { return *holder; }

    void closeButtonPressed() override;
    void resized() override;

private:
    class Content;

    // A window resized by its border keeps to the limits and aspect ratio of the
    // editor inside it.
    struct EditorLimits : public juce::ComponentBoundsConstrainer
    {
        void checkBounds (juce::Rectangle<int>& bounds,
                          const juce::Rectangle<int>& previousBounds,
                          const juce::Rectangle<int>& limits,
                          bool isStretchingTop,
                          bool isStretchingLeft,
                          bool isStretchingBottom,
                          bool isStretchingRight) override;

        Content* content = nullptr;
    };

    void makeContent();
    void showOptionsMenu();
    void resetToDefaultState();

    std::unique_ptr<juce::StandalonePluginHolder> holder;
    juce::TextButton optionsButton { "Options" };
    EditorLimits editorLimits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
