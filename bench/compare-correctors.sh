#!/usr/bin/env bash
# Side by side, in one run: our pitch corrector in each latency mode (Studio, Live, Live
# high voices), x42's fat1 (Debian x42-plugins, LV2) and Autotalent (Debian autotalent,
# LADSPA), each set to the same key and scale: the latency each reports and where an
# impulse comes out; on generated held notes and phrases with their true pitch, settle,
# time on the note (with vibrato too), octave errors, half- and 1.5-pitch levels, level
# and the log-spectral distance to the ideal render; then the CPU time each takes per
# second of the demo voice at 44.1 and 48 kHz. Run by hand; not part of the test
# command. Needs the Debian packages below (installed when missing and run as root).
# --cpu-only skips the scores and prints only the CPU table (the median of RUNS runs
# taken in turn, against ours in Studio mode and against fat1, with the load).
# Usage: bench/compare-correctors.sh [--cpu-only] [BUILD_DIR] [SECONDS] [RUNS]
#        (default: build/, 60 s, 5 runs)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cpuOnly=0
if [ "${1:-}" = "--cpu-only" ]; then
    cpuOnly=1
    shift
fi
build="${1:-$here/build}"
seconds="${2:-60}"
runs="${3:-5}"

packages=(x42-plugins autotalent liblilv-dev ladspa-sdk pkg-config)
missing=()
for p in "${packages[@]}"; do
    dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "compare-correctors: please install: ${missing[*]}" >&2
        exit 1
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

# A fresh configure picks up lilv and the LADSPA header if they came just now.
(cd "$here" && cmake --preset release -B "$build" >/dev/null)
cmake --build "$build" --parallel 4 --target zg_corrector_compare zelvo-demo-voice

voices="$(mktemp -d)"
trap 'rm -rf "$voices"' EXIT
shim="$build/bench/compare/libzg_finite_math_shim.so"
[ "$cpuOnly" = 1 ] || "$build/bench/compare/zg_corrector_compare" "$shim"
for rate in 44100 48000; do
    "$build/tools/zelvo-demo-voice" "$voices/voice-$rate.wav" "$rate" >/dev/null
    "$build/bench/compare/zg_corrector_compare" "$shim" --cpu "$voices/voice-$rate.wav" "$seconds" "$runs"
done
