#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class ZelvoGruskProcessor;

// The plug-in window. For now a plain panel naming the plug-in and its latency.
class ZelvoGruskEditor : public juce::AudioProcessorEditor
{
public:
    explicit ZelvoGruskEditor (ZelvoGruskProcessor& owner);

    void paint (juce::Graphics& g) override;

private:
    ZelvoGruskProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZelvoGruskEditor)
};
