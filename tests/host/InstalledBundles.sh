#!/usr/bin/env bash
# The plug-ins as a Linux user gets them: installed by `cmake --install` into a
# temporary prefix ("install"), unpacked from the .deb CPack builds ("package"), or
# installed from that .deb by apt as the README says, then removed again ("apt"), then
# loaded from there: the VST3 and the LV2 by JUCE's hosting classes (zelvo-plugin-info),
# the LV2 by lilv, the installed renderer run on a sung phrase. The package must pass
# lintian without an error or a warning, and the software-centre entry appstreamcli's
# validation.
# "apt" installs into the machine's own /usr, /etc and /var, each under an overlay in a
# private mount namespace: apt, dpkg and the triggers run for real, and nothing outside
# this script sees the package or its removal. It needs root (skipped, exit 77, without).
# Usage: InstalledBundles.sh install|package|apt BUILD_DIR PLUGIN_INFO DEMO_VOICE LV2_URI
set -euo pipefail
mode="$1" build="$2" pluginInfo="$3" demoVoice="$4" uri="$5"
package=zelvo-grusk-2-pro

fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# The scratch folder belongs to the outer run: inside the namespace its layers are a
# mount point, which only the outer run can remove afterwards.
scratch="${ZG_INSTALL_SCRATCH:-}"
if [ -z "$scratch" ]; then
    scratch="$(mktemp -d)"
    trap 'rm -rf "$scratch"' EXIT
    if [ "$mode" = apt ]; then
        [ "$(id -u)" -eq 0 ] || skip "installing the package with apt needs root"
        command -v unshare >/dev/null || skip "no unshare here"
        status=0
        ZG_INSTALL_SCRATCH="$scratch" ZG_OUTER_MOUNTS="$(readlink /proc/self/ns/mnt)" \
            unshare --mount --propagation private "$0" "$@" || status=$?
        exit "$status"
    fi
fi

buildPackage() {
    cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/deb" >/dev/null
    debs=("$scratch"/deb/*.deb)
    [ -f "${debs[0]}" ] || fail "cpack made no .deb"
    deb="${debs[0]}"
}

if [ "$mode" = install ]; then
    cmake --install "$build" --prefix "$scratch/usr" >/dev/null
    prefix="$scratch/usr"
elif [ "$mode" = package ]; then
    buildPackage
    contents="$(dpkg-deb -c "$deb")"
    for path in "./usr/lib/vst3/Zelvo Grusk 2 Pro.vst3/Contents/x86_64-linux/Zelvo Grusk 2 Pro.so" \
                "./usr/lib/lv2/Zelvo Grusk 2 Pro.lv2/manifest.ttl" \
                "./usr/bin/zelvo-grusk-2-pro" "./usr/bin/zelvo-render" \
                "./usr/share/applications/zelvo-grusk-2-pro.desktop"; do
        grep -qF "$path" <<< "$contents" || fail "the package lacks $path"
    done
    # Informational tags are shown too, but only errors and warnings fail.
    status=0
    report="$(lintian --display-info --fail-on error,warning "$deb" 2>&1)" || status=$?
    grep -v "running with root privileges" <<< "$report" || true
    [ "$status" -eq 0 ] || fail "lintian finds errors or warnings in the package"
    dpkg-deb -x "$deb" "$scratch"
    prefix="$scratch/usr"
elif [ "$mode" = apt ]; then
    # Never mount over the machine's own folders outside the private namespace.
    [ -n "${ZG_OUTER_MOUNTS:-}" ] && [ "$(readlink /proc/self/ns/mnt)" != "$ZG_OUTER_MOUNTS" ] ||
        fail "not in a private mount namespace"
    if dpkg-query -W "$package" >/dev/null 2>&1; then
        skip "$package is already installed on this machine"
    fi
    layers="$scratch/layers"
    mkdir -p "$layers"
    mount -t tmpfs zg-install-layers "$layers" || skip "cannot mount a tmpfs in a private mount namespace"
    for folder in usr etc var; do
        mkdir -p "$layers/$folder/upper" "$layers/$folder/work"
        mount -t overlay zg-install-overlay \
            -o "lowerdir=/$folder,upperdir=$layers/$folder/upper,workdir=$layers/$folder/work" "/$folder" ||
            skip "no overlay file system over /$folder here"
    done
    buildPackage
    aptGet() {
        DEBIAN_FRONTEND=noninteractive apt-get -y "$@" >"$scratch/apt.log" 2>&1 ||
            { cat "$scratch/apt.log" >&2; fail "apt-get $*"; }
    }
    expectInstalled() {
        [ "$(dpkg-query -W -f='${Status}' "$package")" = "install ok installed" ] ||
            fail "after $1 dpkg does not have $package installed"
        dpkg --verify "$package" || fail "after $1 the installed files differ from the package's"
    }
    aptGet install "$deb"
    expectInstalled "apt-get install"
    # As a second install over the first.
    aptGet install --reinstall "$deb"
    expectInstalled "a second install over the first"
    installed="$(dpkg -L "$package")"
    # What a user then finds by name: the programs on the PATH, the manual pages in
    # man's index, the software-centre entry in AppStream's catalogue.
    [ "$(command -v zelvo-render)" = /usr/bin/zelvo-render ] || fail "zelvo-render is not on the PATH"
    [ "$(command -v zelvo-grusk-2-pro)" = /usr/bin/zelvo-grusk-2-pro ] || fail "the standalone is not on the PATH"
    for page in zelvo-grusk-2-pro zelvo-render; do
        man -w "$page" >/dev/null 2>&1 || fail "man does not find the page of $page"
    done
    appstreamcli refresh-cache --force >/dev/null
    appstreamcli get invalid.quenderhalrk.zelvo_grusk_2_pro >/dev/null ||
        fail "AppStream's catalogue does not list the standalone"
    prefix=/usr
else
    fail "unknown mode $mode"
fi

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

if [ "$mode" = apt ]; then
    aptGet remove "$package"
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null)" || status=
    case "$status" in "" | *not-installed) ;; *) fail "after apt-get remove dpkg still has $package: $status" ;; esac
    # Every file is gone; a folder may stay only while another package owns it.
    while IFS= read -r path; do
        if [ -d "$path" ] && [ ! -L "$path" ]; then
            dpkg -S "$path" >/dev/null 2>&1 || fail "apt-get remove left the folder $path"
        elif [ -e "$path" ] || [ -L "$path" ]; then
            fail "apt-get remove left $path"
        fi
    done <<< "$installed"
    appstreamcli refresh-cache --force >/dev/null
    if appstreamcli get invalid.quenderhalrk.zelvo_grusk_2_pro >/dev/null 2>&1; then
        fail "AppStream's catalogue still lists the standalone after apt-get remove"
    fi
fi
echo "ok: $mode"
