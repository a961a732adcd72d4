/*
 * Draws the doubler modes as a list and turns presses and arrow keys into a chosen index.
 * `selected` is the one piece of state: setSelected() changes it silently, while pressAt() and
 * keyPressed() change it and report through onChange. Painting and hit testing each work out the
 * rows from the component's height, so a change to the row geometry in paint() must be matched in
 * editorlayout::modeListIndexAt.
 */
#include "ModeList.h"

#include "../dsp/ParamTable.h"
#include "EditorLayout.h"
#include "Palette.h"

// paint() reads one label for each index below numModes, so a shorter label table would be read
// past its end.
static_assert (ModeList::numModes == (int) doublerModeLabels.size(), "one list entry per doubler mode");

ModeList::ModeList()
{
    setWantsKeyboardFocus (true);
    setTitle ("Doubler Mode");
}

ModeList::~ModeList() = default;

void ModeList::setSelected (int index)
{
    // The index is stored without a range check; one outside the list simply lights no row.
    // onChange stays silent, so an owner that calls this from its own update does not get the
    // change sent back.
    if (index == selected)
        return;
    selected = index;
    repaint();
}

void ModeList::mouseDown (const juce::MouseEvent& event)
{
    pressAt (event.position.y);
}

bool ModeList::keyPressed (const juce::KeyPress& key)
{
    const int step = key == juce::KeyPress::upKey ? -1 : (key == juce::KeyPress::downKey ? 1 : 0);
    // Other keys are left unhandled so that the parent can use them.
    if (step == 0)
        return false;
    // Down on the last mode gives 4 + 1 = 5, held at 4: nothing changes and onChange is not
    // called, yet the key still counts as used.
    const int index = juce::jlimit (0, numModes - 1, selected + step);
    if (index != selected)
    {
        selected = index;
        repaint();
        if (onChange)
            onChange (index);
    }
    return true;
}

std::unique_ptr<juce::AccessibilityHandler> ModeList::createAccessibilityHandler()
{
    // Read as a list box showing its chosen mode; the arrow keys choose another.
    struct Chosen : public juce::AccessibilityTextValueInterface
    {
        explicit Chosen (ModeList& l) : list (l) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override
        {
            // Held in range because setSelected() accepts any index.
            return doublerModeLabels[(size_t) juce::jlimit (0, numModes - 1, list.getSelected())];
        }
        void setValueAsString (const juce::String&) override {}
        ModeList& list;
    };
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::list,
                                                         juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<Chosen> (*this) });
}

void ModeList::pressAt (float y)
{
    const int index = editorlayout::modeListIndexAt (y, (float) getHeight(), numModes);
    // A negative index means the press hit no row, so the choice stays and nobody is told.
    if (index < 0)
        return;
    if (index != selected)
    {
        selected = index;
        repaint();
    }
    // `selected` is already updated, so a callback that asks getSelected() gets the new mode.
    if (onChange)
        onChange (index);
}

void ModeList::paint (juce::Graphics& g)
{
    // Designed for a height of 85; everything scales with the height.
    const auto w = (float) getWidth();
    // At a height of 170, u is 2 and the 9.6 unit row text is drawn at 19.2.
    const auto u = (float) getHeight() / 85.0f;

    g.fillAll (palette::modeBackground);

    g.setColour (palette::modeTitle);
    g.setFont (juce::Font (8.2f * u, juce::Font::bold));
    g.drawText ("DOUBLER MODE", juce::Rectangle<float> (6.0f * u, u, w, 14.0f * u), juce::Justification::centredLeft,
                true);

    juce::Path arrow;
    arrow.addTriangle (w - 15.0f * u, 5.5f * u, w - 6.0f * u, 5.5f * u, w - 10.5f * u, 11.0f * u);
    g.setColour (accentColour);
    g.fillPath (arrow);

    g.setColour (palette::modeSeparator);
    g.fillRect (juce::Rectangle<float> (3.0f * u, 16.0f * u, w - 6.0f * u, 1.0f));

    // Five rows share 67 units, 13.4 each, starting at 17. Each is drawn one unit short to leave a
    // gap, so the last runs from 70.6 to 83 of the 85.
    const auto h = 67.0f * u / (float) numModes;
    for (int i = 0; i < numModes; ++i)
    {
        const auto y = (float) i * h + 17.0f * u;
        if (i == selected)
        {
            g.setColour (palette::modeHighlight);
            g.fillRoundedRectangle (juce::Rectangle<float> (3.0f * u, y, w - 6.0f * u, h - u), 2.5f * u);
            g.setColour (palette::modeSelectedText);
            g.setFont (juce::Font (9.6f * u, juce::Font::bold));
        }
        else
        {
            g.setColour (palette::modeText);
            g.setFont (juce::Font (9.6f * u));
        }
        // In a very narrow list the width would go negative, so it stops at zero.
        g.drawText (doublerModeLabels[(size_t) i],
                    juce::Rectangle<float> (8.0f * u, y, juce::jmax (w - 11.0f * u, 0.0f), h - u),
                    juce::Justification::centredLeft, true);
    }
}
