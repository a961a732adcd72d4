#pragma once

#include "ControlSlider.h"
#include "EditorLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The "OPEN MIXER" list: every parameter in table order with its host name and a
// control, under a header for each group. Its height is fixed when it is built; the
// editor sets its width.
class MapContent : public juce::Component
{
public:
    explicit MapContent (juce::AudioProcessorValueTreeState& state);
    ~MapContent() override;

    void resized() override;

    struct Row
    {
        int isHeader = 0;
        juce::String group;
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<ControlSlider> slider;
        std::unique_ptr<juce::ToggleButton> toggle;
        std::unique_ptr<juce::ComboBox> box;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> boxAttachment;

        editorlayout::MixerControl control() const;
    };

    const std::vector<std::unique_ptr<Row>>& getRows() const noexcept { return rows; }
    int getContentHeight() const noexcept { return contentHeight; }

private:
    std::vector<std::unique_ptr<Row>> rows;
    int contentHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapContent)
};
