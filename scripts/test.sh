#!/usr/bin/env bash
# Builds and runs the tests, whole or by tier. Without a tier: everything on Linux, as
# the README's test command promises: the layout of the sources, every target, the DSP
# and processor tests, the built VST3/LV2 bundles in host programs (also as installed
# and packaged, and in Ardour), an `ldd -r` check of every built binary, the thread test
# under ThreadSanitizer, a bounded fuzz run of the state and preset readers and
# clang-tidy. A tier alone (several may be given):
#   fast        format check, DSP, processor and thread tests; no sanitizer build
#   host        the plug-in formats, the ldd -r check and the host tests (tests/host)
#   sanitizers  the thread test under ThreadSanitizer (BUILD_DIR-tsan), the fuzz run
#               (BUILD_DIR-fuzz) and clang-tidy over our files
#   windows     the Windows x64 cross-build and its tests under Wine (BUILD_DIR-windows;
#               needs scripts/setup.sh windows)
# scripts/setup.sh TIER installs what a tier needs. All builds configure through the
# presets of CMakePresets.json (release, tsan, fuzz, windows).
# Usage: scripts/test.sh [TIER...] [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="$(nproc 2>/dev/null || echo 2)"

tiers=()
build=""
for argument in "$@"; do
    case "$argument" in
        fast | host | sanitizers | windows) tiers+=("$argument") ;;
        -*)
            echo "Usage: scripts/test.sh [fast|host|sanitizers|windows...] [BUILD_DIR]" >&2
            exit 2
            ;;
        *)
            if [ -n "$build" ]; then
                echo "test: one build folder only (got $build and $argument)" >&2
                exit 2
            fi
            build="$argument"
            ;;
    esac
done
build="$(realpath -m "${build:-$here/build}")"

# JUCE's GUI classes want an X display even without a window; give them one.
run_display() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}

configure() {
    cmake -S "$here" --preset release -B "$build" >/dev/null
}

build_targets() {
    cmake --build "$build" --parallel "$jobs" --target "$@"
}

run_ctest() {
    run_display ctest --test-dir "$build" --output-on-failure --no-tests=error --parallel "$jobs" "$@"
}

check_binaries() {
    "$here/scripts/check-binaries.sh" "$build"
    # ... and the check itself must fail where there is nothing to check.
    if "$here/scripts/check-binaries.sh" "$build/no-such-build" >/dev/null; then
        echo "test: check-binaries passed without a single binary" >&2
        exit 1
    fi
}

tier_fast() {
    "$here/scripts/check-format.sh"
    configure
    build_targets zg_dsp_tests zg_plugin_tests zg_thread_tests
    run_ctest --label-regex '^(dsp|plugin|threads)$'
}

tier_host() {
    configure
    build_targets ZelvoGrusk2Pro_All zg_host_tests zg_ardour_tests zelvo-plugin-info zelvo-render zelvo-demo-voice \
        zg_install_docs zg-jack-probe
    check_binaries
    run_ctest --label-regex '^host$'
}

tier_sanitizers() {
    # The thread test under ThreadSanitizer (clang, the `tsan` preset): only that
    # program and the code it links are built.
    local tsan="$build-tsan"
    cmake -S "$here" --preset tsan -B "$tsan" >/dev/null
    cmake --build "$tsan" --target zg_thread_tests --parallel "$jobs"
    run_display ctest --test-dir "$tsan" --label-regex '^threads$' --output-on-failure --no-tests=error

    "$here/scripts/fuzz.sh" "$build"

    # clang-tidy reads the release build's compile commands; the binary data header is
    # the one generated file our sources include.
    configure
    build_targets ZelvoGrusk2Pro_resources
    "$here/scripts/tidy.sh" "$build"
}

tier_windows() {
    "$here/scripts/test-windows.sh" "$build-windows" "$build"
}

if [ ${#tiers[@]} -eq 0 ]; then
    "$here/scripts/check-format.sh"
    "$here/scripts/build.sh" --all "$build"
    check_binaries
    run_ctest
    tier_sanitizers
    exit 0
fi

for tier in "${tiers[@]}"; do
    echo "== test: $tier"
    "tier_$tier"
done
