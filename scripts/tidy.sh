#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy: a few checks that find real faults) over every C++
# file of ours that BUILD_DIR compiles, in parallel; fails on any finding. Reads the
# build's compile_commands.json, so the build must be configured (and its generated
# headers, such as the binary data, built).
# Usage: scripts/tidy.sh [BUILD_DIR] [FILE...]   (default: build; FILEs: only those)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build}")"
shift || true
jobs="$(nproc 2>/dev/null || echo 2)"

tidy="$(command -v clang-tidy-14 || command -v clang-tidy || true)"
if [ -z "$tidy" ]; then
    echo "tidy: clang-tidy not found (scripts/setup.sh sanitizers installs it)" >&2
    exit 1
fi
if [ ! -f "$build/compile_commands.json" ]; then
    echo "tidy: no $build/compile_commands.json (configure the build first)" >&2
    exit 1
fi

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\?$/\1/p' "$build/compile_commands.json" |
        grep -E "^$here/(Source|tests|testing|tools|bench)/.*\.cpp$" | sort -u)
fi
if [ ${#files[@]} -eq 0 ]; then
    echo "tidy: no files of ours in $build/compile_commands.json" >&2
    exit 1
fi

log="$build/tidy.log"
status=0
printf '%s\n' "${files[@]}" | xargs -P "$jobs" -n 2 "$tidy" -p "$build" --quiet >"$log" 2>&1 || status=$?
findings="$(grep -E "^/.*: (warning|error): " "$log" | sort -u || true)"
if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    grep -v -E "^[0-9]+ warnings? (and [0-9]+ errors? )?generated|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing" "$log" | head -200
    echo "tidy: findings in ${#files[@]} files (whole log: $log)" >&2
    exit 1
fi
echo "tidy: ${#files[@]} files, no findings"
