#!/usr/bin/env bash
# Side by side, in one run: our pitch corrector in each latency mode (Studio, Live, Live
# high voices), x42's fat1 (Debian x42-plugins, LV2) and Autotalent (Debian autotalent,
# LADSPA), each set to the same key and scale: the latency each reports and where an
# impulse comes out; on generated held notes and phrases with their true pitch, settle,
# time on the note (with vibrato too), octave errors, half- and 1.5-pitch levels, level
# and the log-spectral distance to the ideal render; then the CPU time each takes per
# second of the demo voice at 44.1 and 48 kHz. Run by hand; not part of the test
# command. Needs the Debian packages below (installed when missing and run as root).
# Usage: bench/compare-correctors.sh [BUILD_DIR] [SECONDS]   (default: build/, 60 s)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$here/build}"
seconds="${2:-60}"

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
"$build/bench/compare/zg_corrector_compare" "$build/bench/compare/libzg_finite_math_shim.so"
for rate in 44100 48000; do
    "$build/tools/zelvo-demo-voice" "$voices/voice-$rate.wav" "$rate" >/dev/null
    "$build/bench/compare/zg_corrector_compare" "$build/bench/compare/libzg_finite_math_shim.so" --cpu "$voices/voice-$rate.wav" "$seconds"
done
