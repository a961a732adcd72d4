#!/usr/bin/env bash
# Fails if a C++ source is not laid out as .clang-format says; see scripts/format.sh.
# Usage: scripts/check-format.sh [FILE...]
exec "$(dirname "${BASH_SOURCE[0]}")/format.sh" --check "$@"
