#!/usr/bin/env bash
# Installs every build and test dependency from Debian 12's packages.
# Idempotent: when everything is present it installs nothing.
# Usage: scripts/setup.sh [--real-voices]
#   --real-voices  also what scripts/test-real-voices.sh needs (Praat, Python 3)
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source juce-tools
    libasound2-dev libfreetype-dev libfontconfig1-dev fonts-dejavu-core
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libxcomposite-dev libgl-dev
    libgtest-dev libbenchmark-dev
    lilv-utils xvfb xauth xdotool imagemagick
    libsndfile1-dev libebur128-dev sox
    ardour
    clang libclang-rt-14-dev clang-format
    desktop-file-utils
    help2man lintian appstream
)
if [ "${1:-}" = "--real-voices" ]; then
    packages+=(praat python3 sox)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "setup: all dependencies present"
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
