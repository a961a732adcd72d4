#include "RenderJob.h"
#include "RenderOptions.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // The processor's parameters and their listeners expect a message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    return runRenderJob (commandLineArguments (argc - 1, argv + 1), std::cout, std::cerr);
}
