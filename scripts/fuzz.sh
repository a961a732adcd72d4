#!/usr/bin/env bash
# A bounded fuzz run of the host-state and preset-file readers: clang's libFuzzer
# with the address and undefined-behaviour sanitizers (a fixed-seed driver where
# libFuzzer is missing), 20 000 inputs, every parameter checked after each one.
# The `fuzz` preset, in BUILD_DIR-fuzz.
# Usage: scripts/fuzz.sh [BUILD_DIR]   (default: build, so the fuzzer builds in build-fuzz)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build}")-fuzz"
jobs="$(nproc 2>/dev/null || echo 2)"

compilers=()
if ! command -v clang++ >/dev/null; then
    compilers=(-DCMAKE_CXX_COMPILER=c++ -DCMAKE_C_COMPILER=cc)
fi
# A folder configured from another source folder (the fuzzer's own, as it once was) cannot
# be configured again from this one.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$build/CMakeCache.txt"; then
    rm -rf "$build"
fi
cmake -S "$here" --preset fuzz -B "$build" "${compilers[@]}" >/dev/null
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --no-tests=error
