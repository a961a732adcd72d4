#!/usr/bin/env bash
# Builds the renderer and the demo vocal, sings the demo phrase (A minor, some notes
# 20 to 40 cents off key) through the "4 - Zelvo Pro" preset in A minor, and writes
# the processed audio and a picture of the pitch correction.
# Usage: scripts/demo.sh [BUILD_DIR]   (default: build/ in the repository)
# Output: BUILD_DIR/demo/out.wav and BUILD_DIR/demo/pitch.png (their paths are printed).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" --preset release -B "$build"
fi
# demo-vocal runs the generator into demo/demo-vocal.wav.
cmake --build "$build" --parallel "$jobs" --target zelvo-render demo-vocal

demo="$build/demo"
vocal="$demo/demo-vocal.wav"
out="$demo/out.wav"
plot="$demo/pitch.png"

"$build/tools/zelvo-render" \
    --preset "4 - Zelvo Pro" \
    --set key=A --set "scale=Minor (Natural)" \
    --block-size 128 \
    --plot "$plot" \
    "$vocal" "$out"

echo
echo "demo vocal:  $vocal"
echo "processed:   $out"
echo "pitch plot:  $plot"
