#!/usr/bin/env bash
# Lays out the C++ sources as .clang-format says (clang-format 14, Debian 12's), in
# place; with --check it changes nothing, prints each line it would change and fails
# if there is one (scripts/check-format.sh, the first step of scripts/test.sh).
# Without FILEs: every .cpp and .h of the tree (git's list, untracked files included,
# where there is one), never the fuzz corpus or a build folder.
# Usage: scripts/format.sh [--check] [FILE...]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

mode=(-i)
if [ "${1:-}" = "--check" ]; then
    mode=(--dry-run -Werror)
    shift
fi
formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
    echo "format: clang-format not found (scripts/setup.sh installs it)" >&2
    exit 1
fi

sources() {
    if [ $# -gt 0 ]; then
        printf '%s\0' "$@"
    elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
        git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' ':!tests/fuzz/corpus/*'
    else
        find Source bench testing tests tools -path tests/fuzz/corpus -prune -o \
            -type f \( -name '*.cpp' -o -name '*.h' \) -print0
    fi
}
sources "$@" | xargs -0 -r "$formatter" --style=file "${mode[@]}"
if [ "${mode[0]}" != -i ]; then
    echo "format: every file follows .clang-format"
fi
