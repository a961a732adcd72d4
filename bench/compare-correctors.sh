#!/usr/bin/env bash
# Side by side: the CPU time our pitch corrector, x42's fat1 (Debian x42-plugins, LV2)
# and Autotalent (Debian autotalent, LADSPA) take per second of the same sung voice, in
# one run, at 44.1 and 48 kHz, with the ratios to ours. Run by hand; not part of the
# test command. Needs the Debian packages below (installed when missing and run as root).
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
for rate in 44100 48000; do
    "$build/tools/zelvo-demo-voice" "$voices/voice-$rate.wav" "$rate" >/dev/null
    "$build/bench/compare/zg_corrector_compare" "$voices/voice-$rate.wav" "$build/bench/compare/libzg_finite_math_shim.so" "$seconds"
    echo
done
