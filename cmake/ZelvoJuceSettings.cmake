# The JUCE configuration every JUCE build of this tree shares: the plug-in and its
# shared code, the host programs of tools/host and the state fuzzer (its own project).
#
# Debian's JUCE links the system codecs, so FLAC and Ogg Vorbis are off: with them on,
# the plug-in's shared objects would carry undefined symbols and fail to load in a host.
# No web browser, no curl, no splash screen, no usage reporting; reference-counted
# pointers without implicit conversions.
set(ZG_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1)

# juce_audio_processors as Debian ships it plus our fixes, for every target of the build.
include("${CMAKE_CURRENT_LIST_DIR}/PatchedJuceModules.cmake")
zg_use_patched_juce_audio_processors()
