/*
 * Builds a flat list of rows from the parameter table, each a label with a toggle, slider or
 * drop-down bound to its parameter, and puts a header row wherever the group changes. The
 * constructor creates and binds everything once; resized() only places the existing rows. Row
 * order and row kind drive the layout, which editorlayout works out from the row's index.
 */
#include "MapContent.h"

#include "Palette.h"
#include "Panel.h"

using Attachments = juce::AudioProcessorValueTreeState;

// The kind is read from which control the row owns, so it must be asked after the row is filled: a
// row with neither toggle nor box counts as a slider.
editorlayout::MixerControl MapContent::Row::control() const
{
    if (isHeader != 0)
        return editorlayout::MixerControl::header;
    if (toggle != nullptr)
        return editorlayout::MixerControl::toggle;
    if (box != nullptr)
        return editorlayout::MixerControl::choice;
    return editorlayout::MixerControl::slider;
}

MapContent::MapContent (juce::AudioProcessorValueTreeState& state)
{
    juce::String previousGroup;
    for (int i = 0; i < numParams; ++i)
    {
        const auto& param = paramTable[(size_t) i];
        const juce::String group (param.group);

        // Only the previous parameter's group is compared, so a group's parameters must stand
        // together in the table: groups A, A, B, A would give three headers, two of them for A.
        if (group != previousGroup)
        {
            auto header = std::make_unique<Row>();
            header->isHeader = 1;
            header->group = group;
            header->label = std::make_unique<juce::Label> (juce::String(), group);
            header->label->setFont (juce::Font (15.0f, juce::Font::bold));
            header->label->setColour (juce::Label::textColourId, accentColour);
            addAndMakeVisible (*header->label);
            // The header goes in before the row of the parameter that caused it, and `header` is
            // empty from here on.
            rows.push_back (std::move (header));
            previousGroup = group;
        }

        auto row = std::make_unique<Row>();
        row->label = std::make_unique<juce::Label> (juce::String(), juce::String (param.name));
        row->label->setColour (juce::Label::textColourId, palette::mixerName);
        addAndMakeVisible (*row->label);

        switch (param.kind)
        {
            case ParamKind::Bool:
                row->toggle = std::make_unique<juce::ToggleButton> ("ON");
                // The button's text is just "ON", so the title is what tells a screen reader which
                // parameter it switches.
                row->toggle->setTitle (param.name);
                addAndMakeVisible (*row->toggle);
                row->buttonAttachment = widgetsetup::attach<Attachments::ButtonAttachment> (state, i, *row->toggle);
                break;

            case ParamKind::Float:
                row->slider = std::make_unique<ControlSlider> (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
                row->slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 20);
                row->slider->setNumDecimalPlacesToDisplay (widgetsetup::decimalPlacesFor (param));
                row->slider->setTextValueSuffix (widgetsetup::suffixFor (param));
                row->slider->setDoubleClickReturnValue (true, param.defaultValue);
                row->slider->setWantsKeyboardFocus (true);
                row->slider->setTitle (param.name);
                // The list scrolls under the wheel; Ctrl turns the slider under the pointer.
                row->slider->setWheelNeedsCtrl (true);
                addAndMakeVisible (*row->slider);
                row->sliderAttachment = widgetsetup::attach<Attachments::SliderAttachment> (state, i, *row->slider);
                break;

            case ParamKind::Choice:
                row->box = std::make_unique<juce::ComboBox>();
                // The choices must be in the box before it is attached, because the attachment
                // selects the current one as it is made and an empty box has nothing to select.
                widgetsetup::fillChoices (*row->box, i);
                row->box->setTitle (param.name);
                addAndMakeVisible (*row->box);
                row->boxAttachment = widgetsetup::attach<Attachments::ComboBoxAttachment> (state, i, *row->box);
                break;
        }
        rows.push_back (std::move (row));
    }

    // Headers count as rows here: three parameters in two groups make five rows.
    contentHeight = editorlayout::mixerContentHeight ((int) rows.size());
    // Changing the size calls resized(), so this comes after all rows exist. The width is only a
    // starting value.
    setSize (200, contentHeight);
}

MapContent::~MapContent()
{
    // Bindings go before the controls they bind.
    for (auto& row : rows)
    {
        row->sliderAttachment.reset();
        row->buttonAttachment.reset();
        row->boxAttachment.reset();
    }
}

void MapContent::resized()
{
    const int width = getWidth();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto& row = *rows[i];
        // The index counts headers too, as the content height does, so the two agree on where the
        // list ends. A header has no control and uses only the label's place.
        const auto place = editorlayout::layoutMixerRow ((int) i, row.control(), width);
        row.label->setBounds (place.label);
        if (row.slider != nullptr)
            row.slider->setBounds (place.control);
        if (row.toggle != nullptr)
            row.toggle->setBounds (place.control);
        if (row.box != nullptr)
            row.box->setBounds (place.control);
    }
}
