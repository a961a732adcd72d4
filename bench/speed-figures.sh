#!/usr/bin/env bash
# Builds the benchmark programs and the renderer in release and prints the speed figures
# of the whole chain, the corrector alone and the renderer (bench/speed-figures.py):
# medians of interleaved runs, with the machine's load beside them. On a machine others
# use, compare instruction counts (valgrind --tool=callgrind) as well before deciding.
# Run by hand; not part of the test command.
# Usage: bench/speed-figures.sh [BUILD_DIR] [--repetitions N] [--only chain|corrector|render]...
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$here/build"
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
    build="$1"
    shift
fi
if ! configured="$(cd "$here" && cmake --preset release -B "$build" 2>&1)"; then
    echo "$configured" >&2
    exit 1
fi
cmake --build "$build" --parallel 4 --target zg_dsp_bench zelvo-render zelvo-demo-voice >/dev/null
exec python3 "$here/bench/speed-figures.py" "$build" "$@"
