/*
 * Shows the processor's latency mode as the button's text and tooltip and changes it through a
 * popup menu. The processor holds the real mode; `shown` only remembers what the button last
 * displayed, so refresh() can tell when the two differ. A click builds the menu, its later result
 * goes to choose(), and choose() updates the processor and the host before refresh() redraws the
 * text and calls onModeChange.
 */
#include "LatencyModeButton.h"

#include "../ZelvoGruskProcessor.h"
#include "VocalEngine.h"

namespace
{
    constexpr LatencyMode allModes[] { LatencyMode::studio, LatencyMode::live, LatencyMode::liveHigh };

    const char* longName (LatencyMode mode)
    {
        switch (mode)
        {
            case LatencyMode::live: return "Live";
            case LatencyMode::liveHigh: return "Live, high voices";
            case LatencyMode::studio:
            default: return "Studio";
        }
    }
}

LatencyModeButton::LatencyModeButton (ZelvoGruskProcessor& owner)
    : processor (owner)
{
    shown = processor.getLatencyMode();
    setButtonText (shortName (shown));
    setTooltip ("Latency mode: " + menuText (shown));
}

juce::String LatencyModeButton::shortName (LatencyMode mode)
{
    switch (mode)
    {
        case LatencyMode::live: return "LIVE";
        case LatencyMode::liveHigh: return "LIVE HI";
        case LatencyMode::studio:
        default: return "STUDIO";
    }
}

juce::String LatencyModeButton::menuText (LatencyMode mode) const
{
    // Before the host's first prepare the rate is unknown: the figures of 44.1 kHz.
    const double rate = processor.getPreparedRate() > 0.0 ? processor.getPreparedRate() : 44100.0;
    // Samples to milliseconds: 441 samples at 44100 Hz give 1000 * 441 / 44100 = 10.0 ms.
    const double ms = 1000.0 * VocalEngine::reportedLatencyFor (rate, mode) / rate;
    return juce::String (longName (mode)) + ": " + juce::String (ms, 1) + " ms";
}

void LatencyModeButton::choose (LatencyMode mode)
{
    if (mode == processor.getLatencyMode())
        return;
    processor.setLatencyMode (mode);
    // Not a parameter, so the host hears of the edit only this way (and saves it).
    processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
    // `shown` still holds the old mode here, which is how refresh() sees a difference and calls
    // onModeChange.
    refresh();
}

bool LatencyModeButton::refresh()
{
    const auto mode = processor.getLatencyMode();
    if (mode == shown && getButtonText() == shortName (mode))
        return false;
    shown = mode;
    setButtonText (shortName (mode));
    setTooltip ("Latency mode: " + menuText (mode));
    if (onModeChange)
        onModeChange();
    return true;
}

void LatencyModeButton::clicked()
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("LATENCY MODE");
    // Item ids are the mode's value plus one, because the menu reports 0 when it is dismissed. The
    // callback takes the one off again.
    for (const auto mode : allModes)
        menu.addItem (1 + (int) mode, menuText (mode), true, mode == processor.getLatencyMode());

    // The menu stays open after this method returns, and the button may be deleted meanwhile; the
    // pointer then turns null and the result is dropped.
    juce::Component::SafePointer<LatencyModeButton> button (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [button] (int result) {
        if (button != nullptr && result > 0)
            button->choose ((LatencyMode) (result - 1));
    });
}
