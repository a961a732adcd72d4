#!/usr/bin/env bash
# Lists our C++ sources, NUL-separated, for scripts/check-format.sh and
# scripts/format.sh: every .cpp and .h of the tree (git's list where there is one),
# never the fuzz corpus or a build folder.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' ':!tests/fuzz/corpus/*'
else
    find Source bench testing tests tools \( -path tests/fuzz/corpus -prune \) -o \
        -type f \( -name '*.cpp' -o -name '*.h' \) -print0
fi
