# Debian's JUCE with our fixes to juce_audio_processors, one copy for every target of a
# build: the plug-in formats, the host programs and the fuzzer, native and MinGW alike.
# The module is copied into the build folder and patched there (each patch checked to
# apply before it is applied), then takes the place of Debian's: its sources compile
# from the copy, and every include of <juce_audio_processors/...> finds the copy first,
# so no binary holds two versions of one of its templates. Debian's files stay as
# installed. The patches are in cmake/patches, each with a note of what it mends.

set(ZG_JUCE_PATCHES
    "${CMAKE_CURRENT_LIST_DIR}/patches/juce_audio_processors-vst3-channel-mapping.patch")

function(zg_use_patched_juce_audio_processors)
    if(NOT TARGET juce_audio_processors)
        message(FATAL_ERROR "find_package(JUCE) first: there is no juce_audio_processors to patch")
    endif()

    find_program(ZG_PATCH_PROGRAM patch REQUIRED)
    set(original "${JUCE_MODULES_DIR}/juce_audio_processors")
    set(root "${CMAKE_BINARY_DIR}/juce-patched")
    set(copy "${root}/juce_audio_processors")

    # Copied and patched again only when JUCE or a patch changed, so that a configure
    # run does not touch the copy's files (and rebuild everything).
    set(fingerprint "${JUCE_VERSION} ${original}")
    foreach(patch IN LISTS ZG_JUCE_PATCHES)
        file(SHA256 "${patch}" hash)
        string(APPEND fingerprint " ${hash}")
    endforeach()
    set(stamp "${root}/juce_audio_processors.stamp")
    set(previous "")
    if(EXISTS "${stamp}" AND EXISTS "${copy}")
        file(READ "${stamp}" previous)
    endif()

    if(NOT previous STREQUAL fingerprint)
        file(REMOVE_RECURSE "${copy}")
        file(REMOVE "${stamp}")
        file(COPY "${original}" DESTINATION "${root}")
        foreach(patch IN LISTS ZG_JUCE_PATCHES)
            foreach(step --dry-run "")
                execute_process(
                    COMMAND "${ZG_PATCH_PROGRAM}" --batch --forward --silent -p1 ${step} -d "${copy}" -i "${patch}"
                    RESULT_VARIABLE failed
                    OUTPUT_VARIABLE output
                    ERROR_VARIABLE output)
                if(failed)
                    file(REMOVE_RECURSE "${copy}")
                    message(FATAL_ERROR "${patch} does not apply to ${original} (JUCE ${JUCE_VERSION}):\n${output}")
                endif()
            endforeach()
        endforeach()
        file(WRITE "${stamp}" "${fingerprint}")
    endif()

    get_target_property(sources juce_audio_processors INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${original}/" "${copy}/")
    set_property(TARGET juce_audio_processors PROPERTY INTERFACE_SOURCES "${sources}")

    # Ahead of Debian's module folder, which every JUCE module adds to the include path.
    include_directories(BEFORE "${root}")
endfunction()
