#include "RenderJob.h"
#include "RenderOptions.h"
#include "TemporaryFiles.h"

#include <juce_events/juce_events.h>

#include <exception>
#include <iostream>

int main (int argc, char* argv[])
{
    // The processor's parameters and their listeners expect a message manager.
    juce::ScopedJuceInitialiser_GUI juce;

    removeTemporaryFilesOnSignals();

    // Unwound, not terminated: the temporary files' owners remove them on the way out.
    try
    {
        return runRenderJob (commandLineArguments (argc - 1, argv + 1), std::cout, std::cerr);
    }
    catch (const std::exception& e)
    {
        std::cerr << "zelvo-render: error: " << e.what() << "\n";
        return renderFailed;
    }
}
