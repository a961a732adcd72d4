#!/usr/bin/env bash
# Cross-builds the Windows x64 deliverables and runs them under Wine (wine64, a private
# WINEPREFIX in the build folder, on a private Xvfb display):
#   - the imported DLLs of every binary are Windows system DLLs;
#   - the DSP, processor and thread test programs pass, and the host tests pass on the VST3;
#   - zelvo-render.exe sings the demo vocal through "4 - Zelvo Pro" and its output
#     equals the native renderer's to float rounding;
#   - zelvo-plugin-info.exe loads the Windows VST3 and sees our identity, 99 parameters
#     (and the host's bypass), 1908 samples of latency at 44.1 kHz, and an impulse
#     1908 samples late;
#   - the standalone .exe opens its window (screenshot: BUILD_DIR/wine-test/standalone.png).
# Needs scripts/setup-windows.sh first.
# Usage: scripts/test-windows.sh [BUILD_DIR] [HOST_BUILD_DIR]   (default: build-windows, build)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath -m "${1:-$here/build-windows}")"
host_build="$(realpath -m "${2:-$here/build}")"
jobs="${ZG_JOBS:-$(nproc 2>/dev/null || echo 2)}"

# Everything below runs on one Xvfb display of its own.
if [ -z "${ZG_WINE_TEST_DISPLAY:-}" ]; then
    "$here/scripts/build-windows.sh" "$build" "$host_build"
    cmake --build "$host_build" --parallel "$jobs" --target zelvo-render
    "$here/scripts/check-windows-binaries.sh" "$build"
    export ZG_WINE_TEST_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$build" "$host_build"
fi

out="$build/wine-test"
rm -rf "$out"
mkdir -p "$out"
# Debian's wine64 package keeps the 64-bit loader out of PATH.
wine64="$(command -v wine64 || echo /usr/lib/wine/wine64)"
export WINELOADER="$wine64"
export WINEPREFIX="$build/wine"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko installer dialogs: nothing here needs .NET or a browser engine.
export WINEDLLOVERRIDES="mscoree,mshtml="
artefacts="$build/ZelvoGrusk2Pro_artefacts/Release"
failures=()

step() { echo; echo "== $*"; }
fail() { echo "FAILED: $*"; failures+=("$*"); }

step "Wine prefix $WINEPREFIX"
wineboot --init >"$out/wineboot.log" 2>&1 || true
wineserver -w

# A GoogleTest program under Wine, its log in $out/NAME.log.
run_tests() {
    local name="$1" program="$2"
    if (cd "$out" && "$wine64" "$program" --gtest_brief=1) >"$out/$name.log" 2>&1; then
        grep -E "^\[  (PASSED|SKIPPED) " "$out/$name.log" || true
    else
        tail -60 "$out/$name.log"
        fail "$(basename "$program") under Wine"
    fi
}

step "DSP tests"
run_tests dsp-tests "$build/zg_dsp_tests.exe"

step "Processor tests"
run_tests plugin-tests "$build/tests/plugin/zg_plugin_tests.exe"

step "Thread tests: state, presets and parameters from a second thread while audio runs"
run_tests thread-tests "$build/tests/threads/zg_thread_tests.exe"

step "Host tests: the Windows VST3 in JUCE's VST3 hosting"
run_tests host-tests "$build/tests/host/zg_host_tests.exe"

step "Demo vocal through \"4 - Zelvo Pro\": Windows renderer against the native one"
vocal="$build/demo/demo-vocal.wav"
render_args=(--preset "4 - Zelvo Pro" --set key=A --set "scale=Minor (Natural)" --block-size 128 --float)
"$host_build/tools/zelvo-render" "${render_args[@]}" "$vocal" "$out/demo-native.wav" >"$out/render-native.log" 2>&1
if (cd "$out" && "$wine64" "$build/tools/zelvo-render.exe" "${render_args[@]}" --plot "$(winepath -w "$out/demo-pitch.png")" \
    "$(winepath -w "$vocal")" "$(winepath -w "$out/demo-windows.wav")") >"$out/render-windows.log" 2>&1; then
    difference="$("$here/scripts/wav-difference.py" "$out/demo-native.wav" "$out/demo-windows.wav")" || fail "render comparison"
    echo "native against Windows: $difference"
    largest="${difference##*largest=}"
    largest="${largest%% *}"
    # The same IEEE single-precision code on both sides; only the C libraries' sin, exp,
    # pow and the like may differ, by an ulp. One step of a 24-bit sample is 1.2e-7.
    if ! python3 -c "import sys; sys.exit(0 if float('$largest') <= 1.0e-5 else 1)"; then
        fail "Windows render differs from the native one by $largest"
    fi
    [ -s "$out/demo-pitch.png" ] || fail "zelvo-render.exe wrote no pitch plot"
else
    cat "$out/render-windows.log"
    fail "zelvo-render.exe under Wine"
fi

step "Windows VST3 in JUCE's VST3 hosting (zelvo-plugin-info.exe)"
# JUCE 7.0.5's VST3 hosting on Windows opens the module file inside the bundle (a scan
# of a plug-in folder finds it there).
vst3="$artefacts/VST3/Zelvo Grusk 2 Pro.vst3/Contents/x86_64-win/Zelvo Grusk 2 Pro.vst3"
if (cd "$out" && "$wine64" "$build/tools/zelvo-plugin-info.exe" "$(winepath -w "$vst3")" --impulse) >"$out/plugin-info.raw" 2>&1; then
    tr -d '\r' <"$out/plugin-info.raw" >"$out/plugin-info.log"
    grep -E "^\s+\S" "$out/plugin-info.log"
    expect() {
        grep -qE "$1" "$out/plugin-info.log" || fail "the hosted VST3 does not show: $2"
    }
    expect "^VST3 hosts see:$" "a VST3 scan result"
    expect "^\s+Name:\s+Zelvo Grusk 2 Pro\s*$" "name Zelvo Grusk 2 Pro"
    expect "^\s+Manufacturer:\s+quenderhalrk\s*$" "manufacturer quenderhalrk"
    expect "^\s+Version:\s+2\.0\.0\s*$" "version 2.0.0"
    expect "^\s+Category:\s+Fx\s*$" "category Fx"
    expect "^\s+Channels:\s+2 in, 2 out\s*$" "stereo in and out"
    # 99 parameters and the bypass the VST3 wrapper adds for the host.
    expect "^\s+Parameters:\s+100\s*$" "99 parameters plus the host bypass"
    expect "^\s+Latency:\s+1908 samples at 44100 Hz\s*$" "1908 samples of latency at 44.1 kHz"
    expect "^\s+Impulse:\s+in at 300, out at 2208 \(1908 samples late\), peak 1\s*$" "an impulse 1908 samples late at full height"
else
    cat "$out/plugin-info.raw"
    fail "zelvo-plugin-info.exe could not host the Windows VST3"
fi

step "Standalone window"
standalone="$artefacts/Standalone/Zelvo Grusk 2 Pro.exe"
(cd "$out" && exec "$wine64" "$standalone") >"$out/standalone.log" 2>&1 &
standalone_pid=$!
shown=0
# The first start of a Wine program in a fresh prefix takes a while: wait up to 120 s
# for the window to be mapped.
for _ in $(seq 240); do
    if xwininfo -root -tree 2>/dev/null | grep -q '"Zelvo Grusk 2 Pro"'; then
        shown=1
        break
    fi
    kill -0 "$standalone_pid" 2>/dev/null || break
    sleep 0.5
done
if [ "$shown" -eq 1 ]; then
    sleep 3 # let the editor paint
    window="$(xwininfo -root -tree | grep '"Zelvo Grusk 2 Pro"' | head -1)"
    echo "$window"
    import -window root "$out/standalone.png"
    echo "screenshot: $out/standalone.png"
    # A painted window is not one flat colour: the spread of its pixels must be more than
    # a few levels of 255.
    geometry="$(echo "$window" | grep -oE '[0-9]+x[0-9]+\+-?[0-9]+\+-?[0-9]+' | head -1 || true)"
    spread="$(convert "$out/standalone.png" -crop "$geometry" -format '%[fx:standard_deviation]' info: 2>/dev/null || echo 0)"
    echo "window $geometry, pixel spread $spread"
    python3 -c "import sys; sys.exit(0 if float('$spread') > 0.02 else 1)" || fail "the standalone's window is blank"
else
    cat "$out/standalone.log"
    fail "the standalone showed no window"
fi
kill "$standalone_pid" 2>/dev/null || true
wineserver -k || true
wait "$standalone_pid" 2>/dev/null || true

echo
if [ ${#failures[@]} -gt 0 ]; then
    echo "test-windows: FAILED:"
    printf '  %s\n' "${failures[@]}"
    exit 1
fi
echo "test-windows: all Windows checks passed under Wine"
