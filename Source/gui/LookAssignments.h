#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// The controls that draw with the artwork look instead of the look they inherit from
// the editor, each listed once with when it wears it. The list sets their looks on
// every page switch and, when it goes, hands every control back to its inherited
// look, so none still points at a look that is being destroyed: declare it after the
// looks and after the controls it lists.
class LookAssignments
{
public:
    enum class When
    {
        always,
        onMainPage
    };

    LookAssignments (juce::LookAndFeel& artLook, juce::LookAndFeel& ownLook) : art (artLook), own (ownLook) {}

    ~LookAssignments()
    {
        for (const auto& entry : entries)
            entry.control->setLookAndFeel (nullptr);
    }

    // A control listed as always wearing the artwork look takes it at once.
    void add (juce::Component& control, When when)
    {
        entries.push_back ({ &control, when });
        if (when == When::always)
            control.setLookAndFeel (&art);
    }

    void showPage (bool mainPage)
    {
        for (const auto& entry : entries)
            if (entry.when == When::onMainPage)
                entry.control->setLookAndFeel (mainPage ? &art : &own);
    }

    struct Entry
    {
        juce::Component* control;
        When when;
    };
    const std::vector<Entry>& getEntries() const noexcept { return entries; }

private:
    juce::LookAndFeel& art;
    juce::LookAndFeel& own;
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (LookAssignments)
};
