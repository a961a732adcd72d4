# C++17 without compiler extensions and ccache where installed, for the main project
# and the state fuzzer (a project of its own).
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CCACHE_PROGRAM}")
endif()

# Products and sums round one at a time, as written, on every processor: the kernels
# built for AVX-512 (and every build for a target whose baseline has fused
# multiply-add) would otherwise fuse them and give other results than the SSE2 build.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_compile_options(-ffp-contract=off)
endif()
