#!/usr/bin/env bash
# Installs, from Debian 12's packages, what a use of the tree needs:
#   demo        build the plug-ins, zelvo-render and the demo vocal, and run the demo
#   fast        ... and the DSP, processor and thread tests (scripts/test.sh fast)
#   host        ... and the host tests: lilv, Ardour, xdotool, the package checks
#               (scripts/test.sh host)
#   sanitizers  ... and clang with its sanitizer runtimes and clang-tidy
#   windows     ... and the MinGW-w64 cross-build and Wine (scripts/setup-windows.sh)
#   real-voices the demo's and what scripts/test-real-voices.sh needs (Praat, Python 3)
# Without a tier: everything scripts/test.sh runs (all but windows).
# Idempotent: when everything is present it installs nothing.
# Usage: scripts/setup.sh [TIER...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

demo=(
    build-essential cmake pkg-config ccache patch
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    libsndfile1-dev libebur128-dev
)
fast=(libgtest-dev libbenchmark-dev clang-format xvfb xauth sox)
host=(lilv-utils lv2-dev sordi ardour xdotool imagemagick desktop-file-utils help2man lintian appstream man-db jackd2)
sanitizers=(clang libclang-rt-14-dev clang-tidy)
real_voices=(praat python3 sox)

tiers=("$@")
if [ ${#tiers[@]} -eq 0 ]; then
    tiers=(fast host sanitizers)
fi

packages=("${demo[@]}")
windows=0
for tier in "${tiers[@]}"; do
    case "$tier" in
        demo) ;;
        fast) packages+=("${fast[@]}") ;;
        host) packages+=("${fast[@]}" "${host[@]}") ;;
        sanitizers) packages+=("${fast[@]}" "${sanitizers[@]}") ;;
        windows)
            packages+=("${fast[@]}")
            windows=1
            ;;
        real-voices | --real-voices) packages+=("${real_voices[@]}") ;;
        *)
            echo "Usage: scripts/setup.sh [demo|fast|host|sanitizers|windows|real-voices...]" >&2
            exit 2
            ;;
    esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all dependencies present (${tiers[*]})"
else
    echo "setup: installing ${missing[*]}"
    sudo_cmd=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if [ "$windows" -eq 1 ]; then
    "$here/scripts/setup-windows.sh"
fi
