#!/usr/bin/env bash
# Cross-builds the Windows x64 deliverables and runs them under Wine (wine64, a private
# WINEPREFIX in the build folder, on a private Xvfb display):
#   - the imported DLLs of every binary are Windows system DLLs;
#   - the DSP, processor and thread test programs pass;
#   - the installer, run silently (/S), puts the VST3 bundle in the common VST3 folder
#     and the standalone, zelvo-render.exe and the licence under Program Files, each
#     file as built, with a Start-menu entry and an uninstaller registered with
#     Windows. The checks below run on what it installed:
#   - the host tests pass on the installed VST3;
#   - the installed zelvo-render.exe sings the demo vocal through "4 - Zelvo Pro" and
#     its output equals the native renderer's to float rounding;
#   - zelvo-plugin-info.exe loads the installed VST3 and sees our identity, 99
#     parameters (and the host's bypass), 1908 samples of latency at 44.1 kHz, and an
#     impulse 1908 samples late;
#   - the installed standalone opens its window (screenshot:
#     BUILD_DIR/wine-test/standalone.png);
#   - a second install over the first leaves the same files and registration, and the
#     uninstaller then removes every file and registry key the installer wrote.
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
run_tests dsp-tests "$build/tests/dsp/zg_dsp_tests.exe"

step "Processor tests"
run_tests plugin-tests "$build/tests/plugin/zg_plugin_tests.exe"

step "Thread tests: state, presets and parameters from a second thread while audio runs"
run_tests thread-tests "$build/tests/threads/zg_thread_tests.exe"

# What the installer writes, as Wine lays out the Windows folders (drive C: in the
# prefix), and what each installed file must equal.
drive_c="$WINEPREFIX/drive_c"
program_dir="$drive_c/Program Files/Zelvo Grusk 2 Pro"
installed_vst3="$drive_c/Program Files/Common Files/VST3/Zelvo Grusk 2 Pro.vst3"
start_menu_entry="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Zelvo Grusk 2 Pro.lnk"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Zelvo Grusk 2 Pro'
built_vst3="$artefacts/VST3/Zelvo Grusk 2 Pro.vst3"
installed_files=(
    "$program_dir/Zelvo Grusk 2 Pro.exe|$artefacts/Standalone/Zelvo Grusk 2 Pro.exe"
    "$program_dir/zelvo-render.exe|$build/tools/zelvo-render.exe"
    "$program_dir/LICENSE.txt|$here/LICENSE"
)
installers=("$build"/zelvo-grusk-2-pro-*-setup.exe)
installer="${installers[0]}"

# The uninstall key's values, one "NAME VALUE" line each.
registration() {
    "$wine64" reg query "$uninstall_key" 2>/dev/null | tr -d '\r' |
        sed -n 's/^ *\([A-Za-z]*\) *REG_[A-Z_]* *\(.*\)$/\1 \2/p'
}

# Runs the installer silently and checks what it left; returns 1 on any fault.
install_and_check() {
    local round="$1" ok=0 pair file built
    if ! (cd "$out" && "$wine64" "$installer" /S) >"$out/install-$round.log" 2>&1; then
        cat "$out/install-$round.log"
        fail "the installer ($round install) exited with an error"
        return 1
    fi
    for pair in "${installed_files[@]}"; do
        file="${pair%%|*}" built="${pair#*|}"
        cmp -s "$file" "$built" || { fail "$round install: ${file#$drive_c/} is missing or not the built file"; ok=1; }
    done
    [ -f "$program_dir/Uninstall.exe" ] || { fail "$round install: no uninstaller"; ok=1; }
    diff -r "$built_vst3" "$installed_vst3" >"$out/install-$round-vst3.diff" 2>&1 ||
        { cat "$out/install-$round-vst3.diff"; fail "$round install: the VST3 bundle in the common VST3 folder is not the built one"; ok=1; }
    [ -f "$start_menu_entry" ] || { fail "$round install: no Start-menu entry"; ok=1; }
    local values
    values="$(registration)"
    echo "$values" | sed 's/^/    /'
    local expected
    for expected in "DisplayName Zelvo Grusk 2 Pro" "DisplayVersion 2.0.0" "Publisher quenderhalrk" \
        'UninstallString "C:\Program Files\Zelvo Grusk 2 Pro\Uninstall.exe"' \
        'QuietUninstallString "C:\Program Files\Zelvo Grusk 2 Pro\Uninstall.exe" /S'; do
        grep -qxF "$expected" <<<"$values" || { fail "$round install: the uninstall registration lacks: $expected"; ok=1; }
    done
    return $ok
}

step "Installer: a silent install as administrator"
installed=0
if [ ! -f "$installer" ]; then
    fail "no installer in $build (is makensis installed? scripts/setup-windows.sh installs nsis)"
elif install_and_check first; then
    installed=1
    echo "installed: $(cd "$drive_c" && find "Program Files/Zelvo Grusk 2 Pro" "Program Files/Common Files/VST3/Zelvo Grusk 2 Pro.vst3" -type f | sort | paste -s -d ',' | sed 's/,/, /g')"
fi
# The checks that follow run on the installed files; should the install have failed
# (reported above), on the built ones, so that they still say what they find.
if [ "$installed" -eq 1 ]; then
    vst3_under_test="$installed_vst3"
    renderer_under_test="$program_dir/zelvo-render.exe"
    standalone_under_test="$program_dir/Zelvo Grusk 2 Pro.exe"
else
    vst3_under_test="$built_vst3"
    renderer_under_test="$build/tools/zelvo-render.exe"
    standalone_under_test="$artefacts/Standalone/Zelvo Grusk 2 Pro.exe"
fi
# JUCE 7.0.5's VST3 hosting on Windows opens the module file inside the bundle (a scan
# of a plug-in folder finds it there).
vst3_module="$(winepath -w "$vst3_under_test/Contents/x86_64-win/Zelvo Grusk 2 Pro.vst3")"

step "Host tests: the installed VST3 in JUCE's VST3 hosting"
ZG_VST3_BUNDLE="$vst3_module" run_tests host-tests "$build/tests/host/zg_host_tests.exe"

step "Demo vocal through \"4 - Zelvo Pro\": Windows renderer against the native one"
vocal="$build/demo/demo-vocal.wav"
render_args=(--preset "4 - Zelvo Pro" --set key=A --set "scale=Minor (Natural)" --block-size 128 --float)
"$host_build/tools/zelvo-render" "${render_args[@]}" "$vocal" "$out/demo-native.wav" >"$out/render-native.log" 2>&1
if (cd "$out" && "$wine64" "$renderer_under_test" "${render_args[@]}" --plot "$(winepath -w "$out/demo-pitch.png")" \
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

step "Installed VST3 in JUCE's VST3 hosting (zelvo-plugin-info.exe)"
if (cd "$out" && "$wine64" "$build/tools/zelvo-plugin-info.exe" "$vst3_module" --impulse) >"$out/plugin-info.raw" 2>&1; then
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
(cd "$out" && exec "$wine64" "$standalone_under_test") >"$out/standalone.log" 2>&1 &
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

if [ "$installed" -eq 1 ]; then
    step "Installer: a second install over the first, then the uninstaller"
    install_and_check second || true
    # The uninstaller copies itself to a temporary folder and runs from there: wait for
    # every Wine process to end.
    if (cd "$out" && "$wine64" "$program_dir/Uninstall.exe" /S) >"$out/uninstall.log" 2>&1; then
        wineserver -w
        for pair in "${installed_files[@]}"; do
            file="${pair%%|*}"
            [ ! -e "$file" ] || fail "the uninstaller left ${file#$drive_c/}"
        done
        for left in "$program_dir/Uninstall.exe" "$program_dir" "$installed_vst3" "$start_menu_entry"; do
            [ ! -e "$left" ] || fail "the uninstaller left ${left#$drive_c/}"
        done
        if "$wine64" reg query "$uninstall_key" >/dev/null 2>&1; then
            fail "the uninstaller left the registry key $uninstall_key"
        else
            echo "uninstalled: no file, folder, Start-menu entry or registry key left"
        fi
    else
        cat "$out/uninstall.log"
        fail "the uninstaller exited with an error"
    fi
    wineserver -k || true
fi

echo
if [ ${#failures[@]} -gt 0 ]; then
    echo "test-windows: FAILED:"
    printf '  %s\n' "${failures[@]}"
    exit 1
fi
echo "test-windows: all Windows checks passed under Wine"
