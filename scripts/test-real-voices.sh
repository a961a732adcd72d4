#!/usr/bin/env bash
# The pitch corrector on real singers: fetches the recordings from Debian's archive
# (scripts/fetch-real-voices.sh, about 190 MB once, kept in a cache outside the
# repository), renders each through zelvo-render with the corrector alone (retune 0 ms,
# correction 100 %, chromatic, every other stage off) and prints the table of
# tools/real-voices/score-real-voices.py: shares within 5 / 10 cents of the nearest
# note at onsets, offsets, steady notes, vibrato and note changes, scored by Praat, for
# the output and the input. Its own tier: not part of scripts/test.sh.
# Usage: scripts/test-real-voices.sh [BUILD_DIR] [score-real-voices.py options]
#        (default: build; ZG_VOICE_CACHE moves the cache)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    build="$1"
    shift
fi
jobs="$(nproc 2>/dev/null || echo 2)"

"$here/scripts/setup.sh" --real-voices
voices="$("$here/scripts/fetch-real-voices.sh" | tail -n 1)"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$here" --preset release -B "$build"
fi
cmake --build "$build" --parallel "$jobs" --target zelvo-render
python3 "$here/tools/real-voices/score-real-voices.py" --render "$build/tools/zelvo-render" \
    --voices "$voices" --jobs "$jobs" "$@"
