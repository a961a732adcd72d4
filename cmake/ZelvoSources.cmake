# The product's own sources, found in one place for every target that compiles them:
# zg_dsp (the JUCE-free DSP), the plug-in's shared code (processor, state, editor) and
# the state fuzzer, which compiles all of it again with its sanitizers.
#
#   zg_add_product_sources(TARGET PARTS dsp|plugin... [COMPILE_OPTIONS option...])
#
#   dsp     Source/dsp and every folder below it; its folders become TARGET's public
#           include folders, so a DSP header is included by its name and nothing above
#           Source/dsp is reachable from it
#   plugin  Source/ and Source/gui/, with Source/ as the public include folder, and the
#           pictures of Resources/ as binary data (ZG_HAS_BINARY_DATA=1)
#
# COMPILE_OPTIONS apply to these files only, never to the JUCE module sources a JUCE
# target compiles beside them.
#
# A DSP file named *Avx.cpp, *Avx2.cpp or *Avx512.cpp holds a kernel's form for that
# instruction set and is compiled for it (-mavx, -mavx2, -mavx512f) with GCC or Clang on
# x86-64; the rest of the library stays at the baseline, and the form runs only where
# the processor has the set.
get_filename_component(ZG_PRODUCT_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

function(zg_add_product_sources target)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "PARTS;COMPILE_OPTIONS")
    if(ARG_UNPARSED_ARGUMENTS OR NOT ARG_PARTS)
        message(FATAL_ERROR "zg_add_product_sources(${target} PARTS dsp|plugin... [COMPILE_OPTIONS ...])")
    endif()

    set(sources)
    foreach(part IN LISTS ARG_PARTS)
        if(part STREQUAL "dsp")
            file(GLOB_RECURSE part_sources CONFIGURE_DEPENDS "${ZG_PRODUCT_ROOT}/Source/dsp/*.cpp")
            file(GLOB_RECURSE entries LIST_DIRECTORIES true "${ZG_PRODUCT_ROOT}/Source/dsp/*")
            set(folders "${ZG_PRODUCT_ROOT}/Source/dsp")
            foreach(entry IN LISTS entries)
                if(IS_DIRECTORY "${entry}")
                    list(APPEND folders "${entry}")
                endif()
            endforeach()
            target_include_directories(${target} PUBLIC ${folders})
        elseif(part STREQUAL "plugin")
            file(GLOB part_sources CONFIGURE_DEPENDS
                "${ZG_PRODUCT_ROOT}/Source/*.cpp"
                "${ZG_PRODUCT_ROOT}/Source/gui/*.cpp")
            target_include_directories(${target} PUBLIC "${ZG_PRODUCT_ROOT}/Source")

            file(GLOB resources CONFIGURE_DEPENDS "${ZG_PRODUCT_ROOT}/Resources/*.jpg" "${ZG_PRODUCT_ROOT}/Resources/*.png")
            if(resources)
                juce_add_binary_data(${target}_resources SOURCES ${resources})
                target_link_libraries(${target} PRIVATE ${target}_resources)
                target_compile_definitions(${target} PUBLIC ZG_HAS_BINARY_DATA=1)
            endif()
        else()
            message(FATAL_ERROR "zg_add_product_sources: no part '${part}' (dsp, plugin)")
        endif()
        list(APPEND sources ${part_sources})
    endforeach()

    target_sources(${target} PRIVATE ${sources})
    if(ARG_COMPILE_OPTIONS)
        set_source_files_properties(${sources} TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "${ARG_COMPILE_OPTIONS}")
    endif()
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
        foreach(source IN LISTS sources)
            set(isa_flag "")
            if(source MATCHES "/Source/dsp/.*Avx512\\.cpp$")
                set(isa_flag -mavx512f)
            elseif(source MATCHES "/Source/dsp/.*Avx2\\.cpp$")
                set(isa_flag -mavx2)
            elseif(source MATCHES "/Source/dsp/.*Avx\\.cpp$")
                set(isa_flag -mavx)
            endif()
            if(isa_flag)
                set_property(SOURCE "${source}" TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS ${isa_flag})
            endif()
        endforeach()
    endif()
endfunction()
