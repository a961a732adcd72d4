#!/usr/bin/env bash
# Lays out every C++ source of the tree (or the files given) as .clang-format says,
# in place.
# Usage: scripts/format.sh [FILE...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
    echo "format: clang-format not found (scripts/setup.sh installs it)" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    printf '%s\0' "$@" | xargs -0 "$formatter" --style=file -i
else
    "$here/scripts/format-files.sh" | xargs -0 "$formatter" --style=file -i
fi
