#pragma once

#include "ControlSlider.h"
#include "EditorLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The widgets of the "PRO PANELS" page. Each binds itself to one parameter row and
// owns its attachment, which is released before the controls it binds. They draw
// nothing themselves: the look and feel they inherit paints their children.

// A captioned rotary knob with a typed-value box under it.
class KnobComp : public juce::Component
{
public:
    KnobComp (juce::AudioProcessorValueTreeState& state, int rowIndex, const juce::String& caption);
    ~KnobComp() override;

    void resized() override;

    ControlSlider slider;
    juce::Label label;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
};

// A switch whose caption is its own text.
class ToggleComp : public juce::Component
{
public:
    ToggleComp (juce::AudioProcessorValueTreeState& state, int rowIndex, const juce::String& caption);
    ~ToggleComp() override;

    void resized() override;

    juce::ToggleButton button;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> attachment;
};

// A captioned drop-down of a choice row.
class ComboComp : public juce::Component
{
public:
    ComboComp (juce::AudioProcessorValueTreeState& state, int rowIndex, const juce::String& caption);
    ~ComboComp() override;

    void resized() override;

    juce::Label label;
    juce::ComboBox box;

private:
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment;
};

// A framed, titled box: a top row of toggles and drop-downs over an even knob grid.
class Panel : public juce::Component
{
public:
    Panel (const juce::String& title, juce::AudioProcessorValueTreeState& state);
    ~Panel() override;

    // An empty caption shows the row's host name.
    ToggleComp& addToggle (int rowIndex, const juce::String& caption);
    ComboComp& addChoice (int rowIndex, const juce::String& caption);
    KnobComp& addKnob (int rowIndex, const juce::String& caption);

    void paint (juce::Graphics& g) override;
    void resized() override;

    const juce::String& getTitle() const noexcept { return title; }
    int getNumRowItems() const noexcept { return (int) rowItems.size(); }
    juce::Component& getRowItem (int index) const { return *rowItems[(size_t) index]; }
    int getNumKnobs() const noexcept { return (int) knobs.size(); }
    KnobComp& getKnob (int index) const { return *knobs[(size_t) index]; }

    juce::Label infoLabel; // shown only where the editor gives it a reading
    // A small component (a meter) placed between the title and the info label; not owned.
    void setTitleExtra (juce::Component* extra);

private:
    juce::AudioProcessorValueTreeState* state;
    juce::String title;
    std::vector<std::unique_ptr<juce::Component>> rowItems;
    std::vector<size_t> choicePositions;
    std::vector<std::unique_ptr<KnobComp>> knobs;
    juce::Component* titleExtra = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Panel)
};

// Widgets' shared set-up, also used by the main page and the mixer list.
namespace widgetsetup
{
    // Decimal places a value text shows for a row: none for whole steps, one for
    // tenths, two below.
    int decimalPlacesFor (const ParamRow& row);
    // " " followed by the unit, so a unitless row ends in a blank.
    juce::String suffixFor (const ParamRow& row);
    // Rotary travel of every knob: 1.2 pi to 2.8 pi, the bottom gap of a hardware pot.
    void setRotaryTravel (juce::Slider& slider);
    void fillChoices (juce::ComboBox& box, int rowIndex);
    // The binding of a control to its row; empty when the parameter is not there, so
    // the control moves but changes nothing.
    template <typename Attachment, typename Control>
    std::unique_ptr<Attachment> attach (juce::AudioProcessorValueTreeState& state, int rowIndex, Control& control)
    {
        const char* id = paramTable[(size_t) rowIndex].id;
        if (state.getParameter (id) == nullptr)
            return {};
        return std::make_unique<Attachment> (state, id, control);
    }
    juce::String captionOrName (const juce::String& caption, int rowIndex);
} // namespace widgetsetup
