#!/usr/bin/env bash
# Configures and builds what a user runs: the VST3, LV2 and standalone plug-ins, the
# zelvo-render renderer, the demo vocal and the manual pages and changelog that
# `cmake --install` and the Debian package take. With --all, everything: tools, tests and
# benchmarks too (scripts/test.sh builds that way). Configures the `release` preset.
# Usage: scripts/build.sh [--all] [BUILD_DIR]   (default: build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
targets=(--target ZelvoGrusk2Pro_All zelvo-render demo-vocal zg_install_docs)
if [ "${1:-}" = "--all" ]; then
    targets=()
    shift
fi
build="${1:-$here/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

cmake -S "$here" --preset release -B "$build"
cmake --build "$build" --parallel "$jobs" "${targets[@]}"
