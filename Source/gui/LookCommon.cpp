/*
 * Puts the palette into JUCE's own widgets, paints the menu background and builds the keyboard
 * focus ring, keeping no state of its own. The colours are stored in the look passed in, and menu
 * painting reads its fill back from that look, so a menu colour the look sets later is the one
 * painted.
 */
#include "LookCommon.h"

#include "Palette.h"

namespace lookcommon
{
    void usePaletteForFrameworkParts (juce::LookAndFeel_V4& look)
    {
        namespace p = palette;
        // The nine colours are matched by position, from window background to menu text, so their
        // order matters. Setting a scheme also resets the look's standard colours, so the
        // setColour calls below must come after it.
        look.setColourScheme ({ p::frame::dialogBackground, p::controlFill, p::zelvo::menuBackground, p::dullRed,
                                p::lightText, p::deepRed, p::frame::selectedText, p::frame::selection, p::lightText });

        look.setColour (juce::BubbleComponent::backgroundColourId, p::frame::bubbleBackground);
        look.setColour (juce::BubbleComponent::outlineColourId, p::frame::bubbleOutline);
        look.setColour (juce::TooltipWindow::textColourId, p::lightText);
        look.setColour (juce::TooltipWindow::backgroundColourId, p::frame::bubbleBackground);
        look.setColour (juce::TooltipWindow::outlineColourId, p::frame::bubbleOutline);

        look.setColour (juce::TextEditor::highlightColourId, p::frame::selection);
        look.setColour (juce::TextEditor::highlightedTextColourId, p::frame::selectedText);
        look.setColour (juce::TextEditor::focusedOutlineColourId, p::frame::editingOutline);
        look.setColour (juce::CaretComponent::caretColourId, p::frame::caret);
        // A label hands these three colours to the text editor it opens, so they decide how typing
        // in a label looks.
        look.setColour (juce::Label::backgroundWhenEditingColourId, p::controlFill);
        look.setColour (juce::Label::textWhenEditingColourId, p::lightText);
        look.setColour (juce::Label::outlineWhenEditingColourId, p::frame::editingOutline);

        look.setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, p::frame::selection);
        look.setColour (juce::DirectoryContentsDisplayComponent::textColourId, p::lightText);
        look.setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, p::frame::selectedText);
        look.setColour (juce::FileChooserDialogBox::titleTextColourId, accentColour);
    }

    void paintMenuBackground (juce::LookAndFeel& look, juce::Graphics& g, int width, int height)
    {
        g.fillAll (look.findColour (juce::PopupMenu::backgroundColourId));
        g.setColour (palette::frame::menuBorder);
        // Drawn after the fill, which would otherwise cover it.
        g.drawRect (0, 0, width, height);
    }

    // Each call makes a new outline, which the caller owns and which in turn owns its Ring.
    std::unique_ptr<juce::FocusOutline> createFocusRing()
    {
        struct Ring : public juce::FocusOutline::OutlineWindowProperties
        {
            juce::Rectangle<int> getOutlineBounds (juce::Component& focused) override
            {
                // Screen coordinates, because the outline is drawn in windows of its own around
                // the control. A control of 100 by 20 gets an outline of 106 by 26.
                return focused.getScreenBounds().expanded (focusRingGap);
            }

            void drawOutline (juce::Graphics& g, int width, int height) override
            {
                const auto bounds = juce::Rectangle<float> ((float) width, (float) height);
                g.setColour (palette::frame::focusRing);
                g.drawRoundedRectangle (bounds.reduced (1.0f), 5.0f, 2.0f);
                g.setColour (palette::frame::focusRingInner);
                g.drawRoundedRectangle (bounds.reduced (2.5f), 3.5f, 1.0f);
            }
        };
        return std::make_unique<juce::FocusOutline> (std::make_unique<Ring>());
    }
} // namespace lookcommon
