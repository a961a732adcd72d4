# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 toolchain (POSIX threads).
# Libraries and headers come from the MinGW sysroot and from the prefix that
# scripts/setup-windows.sh fills with static libraries (image, audio file, GoogleTest); programs
# (juceaide from juce-tools, the generators of a host build) come from the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZG_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZG_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZG_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZG_MINGW_TRIPLE}-windres)

# prefix-2: the library set of scripts/setup-windows.sh (the number changes with it).
if(NOT ZG_MINGW_PREFIX)
    if(DEFINED ENV{ZG_MINGW_CACHE})
        set(ZG_MINGW_PREFIX "$ENV{ZG_MINGW_CACHE}/prefix-2")
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(ZG_MINGW_PREFIX "$ENV{XDG_CACHE_HOME}/zelvo-grusk-mingw/prefix-2")
    else()
        set(ZG_MINGW_PREFIX "$ENV{HOME}/.cache/zelvo-grusk-mingw/prefix-2")
    endif()
endif()
set(ZG_MINGW_PREFIX "${ZG_MINGW_PREFIX}" CACHE PATH "Static MinGW libraries from scripts/setup-windows.sh")
# try_compile projects get the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZG_MINGW_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${ZG_MINGW_TRIPLE} "${ZG_MINGW_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Package configs from both sides: JUCE's (host, /usr/lib/cmake) brings the host
# juceaide; GoogleTest's comes from the MinGW prefix.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Debian installs JUCE's package under the build machine's multiarch folder, which a
# Windows target does not search.
if(NOT JUCE_DIR)
    file(GLOB ZG_HOST_JUCE_DIRS /usr/lib/*/cmake/JUCE-7* /usr/lib/cmake/JUCE-7*)
    if(ZG_HOST_JUCE_DIRS)
        list(GET ZG_HOST_JUCE_DIRS 0 ZG_HOST_JUCE_DIR)
        set(JUCE_DIR "${ZG_HOST_JUCE_DIR}" CACHE PATH "JUCE's CMake package (Debian's juce-modules-source)")
    endif()
endif()

# Nothing but Windows' own DLLs beside the binaries: the GCC and C++ runtimes and
# winpthread link statically.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -static")
# GCC keeps the Windows x64 stack aligned to 16 bytes only, yet spills AVX registers
# with aligned moves that need 32 or 64 (GCC bug 54412); the AVX kernels chosen at run
# time would fault. The assembler turns those moves into unaligned ones, which cost the
# same on processors that have AVX.
set(CMAKE_C_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")
# Release binaries without symbols (MinGW's static runtime brings its debug sections
# along): about half the size.
foreach(kind EXE SHARED MODULE)
    set(CMAKE_${kind}_LINKER_FLAGS_RELEASE_INIT "-s")
endforeach()
# pkg-config (libsndfile, libebur128) reads the prefix only, and lists what the static
# libraries need in turn (FLAC, Ogg, Vorbis, Opus).
set(ENV{PKG_CONFIG_LIBDIR} "${ZG_MINGW_PREFIX}/lib/pkgconfig")
set(PKG_CONFIG_ARGN --static)

# zlib as libz.a, not its import library (libz-mingw-w64-dev has both).
set(ZLIB_USE_STATIC_LIBS ON)
