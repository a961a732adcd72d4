/*
 * Builds the captioned controls for single parameter rows and the framed panel that holds them.
 * Each widget sets up its control first and attaches it to the row's parameter last, so the
 * parameter's value reaches a control that is ready for it. The panel keeps toggles and drop-downs
 * together in one list, in the order they were added, and knobs in a second one. Its resized hands
 * the make-up of both lists to editorlayout and places each child by its index in the answer.
 */
#include "Panel.h"

#include "../Parameters.h"
#include "Palette.h"

namespace widgetsetup
{
    int decimalPlacesFor (const ParamRow& row)
    {
        return row.step >= 1.0f ? 0 : (row.step >= 0.1f ? 1 : 2);
    }

    juce::String suffixFor (const ParamRow& row)
    {
        return " " + juce::String (row.unit);
    }

    // JUCE measures these angles clockwise from twelve o'clock, so the middle of the travel, 2.0
    // pi, points straight up. The knob turns through 1.6 pi, or 288 degrees, and the final true
    // stops a drag at the ends.
    void setRotaryTravel (juce::Slider& slider)
    {
        slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.2f, juce::MathConstants<float>::pi * 2.8f, true);
    }

    // Item ids start at 1 because a JUCE ComboBox uses id 0 for "nothing selected".
    void fillChoices (juce::ComboBox& box, int rowIndex)
    {
        box.addItemList (makeChoiceLabels (rowIndex), 1);
    }

    juce::String captionOrName (const juce::String& caption, int rowIndex)
    {
        return caption.isNotEmpty() ? caption : juce::String (paramTable[(size_t) rowIndex].name);
    }
} // namespace widgetsetup

namespace
{
    const juce::Font captionFont()
    {
        return juce::Font (11.5f);
    }
} // namespace

KnobComp::KnobComp (juce::AudioProcessorValueTreeState& state, int rowIndex, const juce::String& caption)
{
    const auto& row = paramTable[(size_t) rowIndex];

    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 72, 15);
    slider.setNumDecimalPlacesToDisplay (widgetsetup::decimalPlacesFor (row));
    slider.setTextValueSuffix (widgetsetup::suffixFor (row));
    slider.setDoubleClickReturnValue (true, row.defaultValue);
    widgetsetup::setRotaryTravel (slider);
    slider.setWantsKeyboardFocus (true); // Tab reaches it, the arrow keys step it
    // The title, which screen readers speak, is the row's full name even where the visible caption
    // is a shorter one.
    slider.setTitle (row.name);
    addAndMakeVisible (slider);

    label.setText (widgetsetup::captionOrName (caption, rowIndex), juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (captionFont());
    label.setColour (juce::Label::textColourId, palette::caption);
    addAndMakeVisible (label);

    attachment = widgetsetup::attach<juce::AudioProcessorValueTreeState::SliderAttachment> (state, rowIndex, slider);
}

// The explicit reset drops the attachment while the slider still exists, whatever order the
// members are declared in.
KnobComp::~KnobComp()
{
    attachment.reset();
}

void KnobComp::resized()
{
    const auto parts = editorlayout::splitCaption (getWidth(), getHeight(), editorlayout::knobCaptionHeight);
    label.setBounds (parts.caption);
    slider.setBounds (parts.control);
}

ToggleComp::ToggleComp (juce::AudioProcessorValueTreeState& state, int rowIndex, const juce::String& caption)
{
    button.setButtonText (widgetsetup::captionOrName (caption, rowIndex));
    button.setTitle (paramTable[(size_t) rowIndex].name);
    addAndMakeVisible (button);
    attachment = widgetsetup::attach<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, rowIndex, button);
}

ToggleComp::~ToggleComp()
{
    attachment.reset();
}

void ToggleComp::resized()
{
    button.setBounds (getLocalBounds());
}

ComboComp::ComboComp (juce::AudioProcessorValueTreeState& state, int rowIndex, const juce::String& caption)
{
    label.setText (widgetsetup::captionOrName (caption, rowIndex), juce::dontSendNotification);
    label.setFont (captionFont());
    label.setColour (juce::Label::textColourId, palette::caption);
    addAndMakeVisible (label);

    // The items have to be in the box before the attachment is made: it selects the parameter's
    // current choice at once, and an empty box would have nothing to select.
    widgetsetup::fillChoices (box, rowIndex);
    box.setTitle (paramTable[(size_t) rowIndex].name);
    addAndMakeVisible (box);
    attachment = widgetsetup::attach<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, rowIndex, box);
}

ComboComp::~ComboComp()
{
    attachment.reset();
}

void ComboComp::resized()
{
    const auto parts = editorlayout::splitCaption (getWidth(), getHeight(), editorlayout::choiceCaptionHeight);
    label.setBounds (parts.caption);
    box.setBounds (parts.control);
}

Panel::Panel (const juce::String& panelTitle, juce::AudioProcessorValueTreeState& parameterState)
    : state (&parameterState), title (panelTitle)
{
    addChildComponent (infoLabel);
}

Panel::~Panel()
{
    knobs.clear();
    choicePositions.clear();
    rowItems.clear();
}

// Passing null takes the present component out and leaves the place empty. The panel only borrows
// the pointer, so whoever owns the component has to take it out here before deleting it while the
// panel lives on.
void Panel::setTitleExtra (juce::Component* extra)
{
    if (titleExtra != nullptr)
        removeChildComponent (titleExtra);
    titleExtra = extra;
    if (titleExtra != nullptr)
        addAndMakeVisible (*titleExtra);
    resized();
}

ToggleComp& Panel::addToggle (int rowIndex, const juce::String& caption)
{
    auto toggle = std::make_unique<ToggleComp> (*state, rowIndex, caption);
    // The reference is taken before the move and stays good as the vector grows, since only the
    // owning pointers are moved, not the widgets.
    auto& added = *toggle;
    rowItems.push_back (std::move (toggle));
    addAndMakeVisible (added);
    return added;
}

ComboComp& Panel::addChoice (int rowIndex, const juce::String& caption)
{
    auto choice = std::make_unique<ComboComp> (*state, rowIndex, caption);
    auto& added = *choice;
    rowItems.push_back (std::move (choice));
    // rowItems holds plain Components, so the places of the drop-downs are noted here for resized.
    // One toggle followed by two choices gives the positions 1 and 2.
    choicePositions.push_back (rowItems.size() - 1);
    addAndMakeVisible (added);
    return added;
}

KnobComp& Panel::addKnob (int rowIndex, const juce::String& caption)
{
    auto knob = std::make_unique<KnobComp> (*state, rowIndex, caption);
    auto& added = *knob;
    knobs.push_back (std::move (knob));
    addAndMakeVisible (added);
    return added;
}

void Panel::resized()
{
    // Every row item counts as a toggle until choicePositions says otherwise. The order of kinds
    // must match rowItems, as the rectangles come back by the same index.
    std::vector<editorlayout::RowItem> kinds (rowItems.size(), editorlayout::RowItem::toggle);
    for (auto position : choicePositions)
        kinds[position] = editorlayout::RowItem::choice;

    const auto grid = editorlayout::layoutPanel (getWidth(), getHeight(), kinds, (int) knobs.size());
    infoLabel.setBounds (grid.infoLabel);
    if (titleExtra != nullptr)
        titleExtra->setBounds (grid.titleExtra);
    for (size_t i = 0; i < rowItems.size(); ++i)
        rowItems[i]->setBounds (grid.rowItems[i]);
    for (size_t i = 0; i < knobs.size(); ++i)
        knobs[i]->setBounds (grid.knobs[i]);
}

void Panel::paint (juce::Graphics& g)
{
    // The body sits 2 pixels inside the component, which leaves room for the 1.4 pixel frame: a
    // panel 300 wide gets a body of 296. The floor of 0 keeps a panel without a size from giving a
    // negative one.
    const auto body = juce::Rectangle<float> (2.0f, 2.0f, (float) juce::jmax (getWidth() - 4, 0),
                                              (float) juce::jmax (getHeight() - 4, 0));
    g.setColour (palette::panelBody);
    g.fillRoundedRectangle (body, 10.0f);

    g.setGradientFill (juce::ColourGradient (accentColour, 2.0f, 2.0f, palette::panelFrameEnd, body.getWidth() + 2.0f,
                                             body.getHeight() + 2.0f, false));
    g.drawRoundedRectangle (body, 10.0f, 1.4f);

    g.setColour (accentColour);
    g.setFont (juce::Font (13.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<int> (14, 6, 200, 18), juce::Justification::centredLeft, true);
}
