#!/usr/bin/env bash
# The plug-ins as a Linux user gets them: installed by `cmake --install` into a
# temporary prefix ("install"), or unpacked from the .deb CPack builds ("package"),
# then loaded from there: the VST3 and the LV2 by JUCE's hosting classes
# (zelvo-plugin-info), the LV2 by lilv, the installed renderer run on a sung phrase.
# The package must pass lintian without an error or a warning, and the software-centre
# entry appstreamcli's validation.
# Usage: InstalledBundles.sh install|package BUILD_DIR PLUGIN_INFO DEMO_VOICE LV2_URI
set -euo pipefail
mode="$1" build="$2" pluginInfo="$3" demoVoice="$4" uri="$5"

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$mode" = install ]; then
    cmake --install "$build" --prefix "$scratch/usr" >/dev/null
else
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >/dev/null
    debs=("$scratch"/deb/*.deb)
    [ -f "${debs[0]}" ] || fail "cpack made no .deb"
    contents="$(dpkg-deb -c "${debs[0]}")"
    for path in "./usr/lib/vst3/Zelvo Grusk 2 Pro.vst3/Contents/x86_64-linux/Zelvo Grusk 2 Pro.so" \
                "./usr/lib/lv2/Zelvo Grusk 2 Pro.lv2/manifest.ttl" \
                "./usr/bin/zelvo-grusk-2-pro" "./usr/bin/zelvo-render" \
                "./usr/share/applications/zelvo-grusk-2-pro.desktop"; do
        grep -qF "$path" <<< "$contents" || fail "the package lacks $path"
    done
    # Informational tags are shown too, but only errors and warnings fail.
    status=0
    report="$(lintian --display-info --fail-on error,warning "${debs[0]}" 2>&1)" || status=$?
    grep -v "running with root privileges" <<< "$report" || true
    [ "$status" -eq 0 ] || fail "lintian finds errors or warnings in the package"
    dpkg-deb -x "${debs[0]}" "$scratch"
fi

prefix="$scratch/usr"
vst3="$prefix/lib/vst3/Zelvo Grusk 2 Pro.vst3"
lv2="$prefix/lib/lv2/Zelvo Grusk 2 Pro.lv2"
for binary in "$vst3/Contents/x86_64-linux/Zelvo Grusk 2 Pro.so" "$lv2/libZelvo Grusk 2 Pro.so" \
              "$prefix/bin/zelvo-grusk-2-pro" "$prefix/bin/zelvo-render"; do
    [ -f "$binary" ] || fail "not installed: $binary"
    if ldd -r "$binary" 2>&1 | grep -qE "undefined symbol|not found"; then
        fail "unresolved symbols in $binary"
    fi
done
[ -f "$prefix/share/icons/hicolor/256x256/apps/zelvo-grusk-2-pro.png" ] || fail "no icon"
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix/share/applications/zelvo-grusk-2-pro.desktop"
fi
# Every issue but the ID's unknown top-level domain (.invalid, on purpose) fails.
appstreamcli validate --no-net --strict --override=cid-maybe-not-rdns=pedantic \
    "$prefix/share/metainfo/invalid.quenderhalrk.zelvo_grusk_2_pro.metainfo.xml" ||
    fail "the AppStream entry does not validate"
for page in zelvo-grusk-2-pro zelvo-render; do
    text="$(man -l "$prefix/share/man/man1/$page.1.gz" 2>/dev/null)" || fail "no manual page for $page"
    grep -q "^NAME" <<< "$text" || fail "the manual page of $page has no NAME section"
done

expectLoaded() {
    local what="$1" output="$2"
    grep -q "Name: *Zelvo Grusk 2 Pro" <<< "$output" || fail "$what: not the plug-in: $output"
    grep -q "Latency: *1908 samples at 44100 Hz" <<< "$output" || fail "$what: wrong latency: $output"
}

# zelvo-plugin-info hosts an LV2 bundle where it lies, although JUCE's LV2 hosting
# searches only ~/.lv2, /usr/lib/lv2 and /usr/local/lib/lv2, and ahead of another copy
# of the plug-in there: ~/.lv2 holds one whose library is missing.
export HOME="$scratch/home"
decoy="$HOME/.lv2/Zelvo Grusk 2 Pro.lv2"
mkdir -p "$decoy"
cp "$lv2"/*.ttl "$decoy/"
expectLoaded VST3 "$("$pluginInfo" "$vst3")"
expectLoaded LV2 "$("$pluginInfo" "$lv2")"

# Whole outputs first: grep -q leaving a pipe early would fail the pipeline.
listed="$(LV2_PATH="$prefix/lib/lv2" lv2ls)"
grep -qxF "$uri" <<< "$listed" || fail "lv2ls does not list $uri: $listed"
described="$(LV2_PATH="$prefix/lib/lv2" lv2info "$uri")"
grep -q "Name: *Zelvo Grusk 2 Pro" <<< "$described" || fail "lv2info does not read the bundle: $described"

"$demoVoice" "$scratch/voice.wav" >/dev/null
"$prefix/bin/zelvo-render" --preset "4 - Zelvo Pro" "$scratch/voice.wav" "$scratch/out.wav" >/dev/null
[ -s "$scratch/out.wav" ] || fail "the installed renderer wrote nothing"
echo "ok: $mode"
