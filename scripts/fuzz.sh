#!/usr/bin/env bash
# A bounded fuzz run of the host-state and preset-file readers: clang's libFuzzer
# with the address and undefined-behaviour sanitizers (a fixed-seed driver where
# libFuzzer is missing), 20 000 inputs, every parameter checked after each one.
# Usage: scripts/fuzz.sh [BUILD_DIR]   (the fuzzer builds in BUILD_DIR-fuzz)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}-fuzz"
jobs="$(nproc 2>/dev/null || echo 2)"

compilers=()
if command -v clang++ >/dev/null; then
    compilers=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang)
fi
cmake -S "$here/tests/fuzz" -B "$build" "${compilers[@]}"
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure
