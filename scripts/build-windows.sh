#!/usr/bin/env bash
# Cross-builds the Windows x64 deliverables with Debian's MinGW-w64 (the `windows`
# preset): the VST3 bundle, the standalone .exe, zelvo-render.exe, the installer that
# holds those three (NSIS), zelvo-plugin-info.exe and the DSP, processor, thread and
# host test programs. The generators the build runs (the demo
# vocal) come from a native build, which this configures when missing and builds.
# Needs scripts/setup-windows.sh first.
# Usage: scripts/build-windows.sh [BUILD_DIR] [HOST_BUILD_DIR]   (default: build-windows, build)
# Jobs: ZG_JOBS (default: all cores).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-windows}")"
host_build="$(realpath -m "${2:-$here/build}")"
jobs="${ZG_JOBS:-$(nproc 2>/dev/null || echo 2)}"

if [ ! -f "$host_build/CMakeCache.txt" ]; then
    cmake -S "$here" --preset release -B "$host_build"
fi
cmake --build "$host_build" --parallel "$jobs" --target zg_generators

cmake -S "$here" --preset windows -B "$build" -DZG_HOST_BUILD_DIR="$host_build"
cmake --build "$build" --parallel "$jobs"

artefacts="$build/ZelvoGrusk2Pro_artefacts/Release"
echo
echo "Windows x64 deliverables:"
for file in "$artefacts/VST3/Zelvo Grusk 2 Pro.vst3/Contents/x86_64-win/Zelvo Grusk 2 Pro.vst3" \
    "$artefacts/Standalone/Zelvo Grusk 2 Pro.exe" \
    "$build/tools/zelvo-render.exe" "$build"/zelvo-grusk-2-pro-*-setup.exe "$build/tools/zelvo-plugin-info.exe" \
    "$build/tests/dsp/zg_dsp_tests.exe" "$build/tests/plugin/zg_plugin_tests.exe" "$build/tests/host/zg_host_tests.exe" \
    "$build/tests/threads/zg_thread_tests.exe"; do
    printf '  %8s KiB  %s\n' "$(( $(stat -c %s "$file") / 1024 ))" "${file#$build/}"
done
