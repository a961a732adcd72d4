#include "BareDisplay.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor and its parameters expect JUCE's message manager to exist.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    provideWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
