#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The doubler mode selector of the main page: a titled list of the five modes with
// the chosen one lit. A click asks for the mode's template, even when it is already
// lit, so a singer can get the template back after turning the doubler knobs.
class ModeList : public juce::Component
{
public:
    ModeList();
    ~ModeList() override;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& event) override;
    // Up and down choose the neighbouring mode, as a click on it would.
    bool keyPressed (const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    // Moves the highlight without asking for a template (automation, presets).
    void setSelected (int index);
    int getSelected() const noexcept { return selected; }

    // Handles a press at y inside the component; public for the timer-free tests.
    void pressAt (float y);

    std::function<void (int)> onChange;

    static constexpr int numModes = 5;

private:
    int selected = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModeList)
};
