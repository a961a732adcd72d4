#!/usr/bin/env bash
# Checks the layout of the sources, builds everything and runs every test: the DSP
# tests, the processor tests, the built VST3/LV2 bundles in host programs (also as
# installed by cmake --install), a check of every built binary for undefined symbols,
# the thread test under ThreadSanitizer, and a bounded fuzz run of the state and
# preset readers.
# Usage: scripts/test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

"$here/scripts/check-format.sh"
"$here/scripts/build.sh" --all "$build"
"$here/scripts/check-binaries.sh" "$build"
# ... and the check itself must fail where there is nothing to check.
if "$here/scripts/check-binaries.sh" "$build/no-such-build" >/dev/null; then
    echo "test: check-binaries passed without a single binary" >&2
    exit 1
fi

# JUCE's GUI classes want an X display even without a window; give them one.
run_display() {
    if [ -n "${DISPLAY:-}" ]; then "$@"; else xvfb-run -a -s "-screen 0 1280x1024x24" "$@"; fi
}
run_display ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

# The thread test once more under ThreadSanitizer (clang, the `tsan` preset): only that
# program and the code it links are built, in BUILD_DIR-tsan.
tsan="$build-tsan"
(cd "$here" && cmake --preset tsan -B "$tsan" >/dev/null)
cmake --build "$tsan" --target zg_thread_tests --parallel "$jobs"
run_display ctest --test-dir "$tsan" --label-regex threads --output-on-failure

if [ -x "$here/scripts/fuzz.sh" ]; then
    "$here/scripts/fuzz.sh" "$build"
fi
