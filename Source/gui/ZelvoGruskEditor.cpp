#include "ZelvoGruskEditor.h"

#include "../ZelvoGruskProcessor.h"

ZelvoGruskEditor::ZelvoGruskEditor (ZelvoGruskProcessor& owner)
    : juce::AudioProcessorEditor (owner), processor (owner)
{
    setSize (640, 360);
}

void ZelvoGruskEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15161a));
    g.setColour (juce::Colour (0xffff5a4e));
    g.setFont (28.0f);
    g.drawText ("Zelvo Grusk 2 Pro", getLocalBounds().removeFromTop (getHeight() / 2), juce::Justification::centredBottom);
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (15.0f);
    g.drawText ("Latency " + juce::String (processor.getLatencySamples()) + " samples (reported to host)",
                getLocalBounds().removeFromBottom (getHeight() / 2), juce::Justification::centredTop);
}
