# The hardening Debian's own packages are built with (dpkg-buildflags with
# hardening=+all): fortified C library calls, stack protection, format-string checks,
# read-only relocations bound at load time. Native Linux builds only: the MinGW
# runtime has no fortified functions without libssp, and the sanitizer builds bring
# their own checks (fortified calls would hide accesses from them).
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang"
   AND NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize")
    add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
    # The fortified calls need the optimiser; a debug build would only be warned.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
