// Compiles the JUCE modules the host programs use, with plug-in hosting enabled.
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
