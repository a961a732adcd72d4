#!/usr/bin/env bash
# Checks that every C++ source of the tree is laid out as .clang-format says (clang-format
# 14, Debian 12's). Prints each line it would change and fails if there is any;
# scripts/format.sh applies the layout.
# Usage: scripts/check-format.sh [FILE...]   (default: every source of the tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
    echo "check-format: clang-format not found (scripts/setup.sh installs it)" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    printf '%s\0' "$@" | xargs -0 "$formatter" --style=file --dry-run -Werror
else
    "$here/scripts/format-files.sh" | xargs -0 "$formatter" --style=file --dry-run -Werror
fi
echo "check-format: every file follows .clang-format"
