#!/usr/bin/env bash
# Installs what the Windows x64 cross-build and its Wine tests need, from Debian 12's
# packages only: the MinGW-w64 toolchain (POSIX threads), zlib for MinGW, Wine, Xvfb
# and a screenshot tool. Debian has no MinGW builds of libjpeg or libpng (JUCE's image
# loaders need them, since Debian's JUCE drops its bundled copies) nor of GoogleTest,
# so this builds all three as static libraries from Debian's own sources (apt-get
# source; GoogleTest from libgtest-dev's /usr/src/googletest) into a prefix under a
# cache folder, once.
# Idempotent: with everything present it installs and builds nothing.
# Usage: scripts/setup-windows.sh
# The prefix: ${ZG_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-grusk-mingw}/prefix
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${ZG_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-grusk-mingw}"
prefix="$cache/prefix"
host=x86_64-w64-mingw32

"$here/scripts/setup.sh"

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

# The POSIX-threads flavour of the MinGW compilers (the toolchain file names it):
# std::thread and std::mutex, which JUCE uses, exist only there.
packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    libz-mingw-w64-dev
    wine64 wine
    xvfb xauth x11-utils imagemagick
    dpkg-dev python3
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup-windows: installing ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# libjpeg's jconfig.h for Windows skips its `boolean` typedef when <windows.h> (rpcndr.h)
# came first, leaving only the global one. JUCE includes jpeglib.h inside a namespace
# after <windows.h> and then names jpeglibNamespace::boolean, which must exist: keep
# the typedef unconditional. Both are unsigned char, and repeating a typedef of the same
# type is valid C and C++.
fix_jconfig() {
    local header="$prefix/include/jconfig.h"
    if grep -q '__RPCNDR_H__' "$header"; then
        sed -i -e '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$header"
    fi
    if grep -q '__RPCNDR_H__' "$header"; then
        echo "setup-windows: could not adjust $header" >&2
        return 1
    fi
}

stamp="$prefix/.built-libjpeg-turbo-libpng1.6-googletest"
if [ -f "$stamp" ] && [ -f "$prefix/lib/libjpeg.a" ] && [ -f "$prefix/include/jpegint.h" ] && [ -f "$prefix/lib/libpng16.a" ] && [ -f "$prefix/lib/libgtest.a" ]; then
    fix_jconfig
    echo "setup-windows: MinGW libjpeg, libpng and GoogleTest present in $prefix"
    exit 0
fi

# apt-get source needs a deb-src entry for the archive the binary packages come from.
if ! apt-get source --print-uris -qq libpng1.6 >/dev/null 2>&1; then
    list=/etc/apt/sources.list.d/zelvo-grusk-deb-src.sources
    echo "setup-windows: adding deb-src entries ($list)"
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
        sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
            "${sudo_cmd[@]}" tee "$list" >/dev/null
    else
        grep -E '^deb ' /etc/apt/sources.list | sed -e 's/^deb /deb-src /' |
            "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/zelvo-grusk-deb-src.list >/dev/null
    fi
    "${sudo_cmd[@]}" apt-get update -qq
fi

src="$cache/src"
rm -rf "$src" "$prefix"
mkdir -p "$src" "$prefix"
# A mirror may lack the newest source version (a security update, say): fall back to
# the older versions the archive lists.
fetch_source() {
    local package="$1" version
    for version in $(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -u -r -V); do
        if (cd "$src" && apt-get source -qq "$package=$version"); then
            return 0
        fi
        echo "setup-windows: $package $version not fetched, trying an older version"
    done
    echo "setup-windows: no source of $package could be fetched" >&2
    return 1
}
chmod 755 "$cache" "$src"
fetch_source libjpeg-turbo
fetch_source libpng1.6

toolchain="$here/cmake/mingw-w64-x86_64.cmake"
jobs=4

# libjpeg-turbo: the static library only, without the SIMD code (it needs nasm and
# image decoding is not on any audio path).
jpeg_src="$(find "$src" -maxdepth 1 -type d -name 'libjpeg-turbo-*' | head -1)"
cmake -S "$jpeg_src" -B "$src/build-jpeg" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
cmake --build "$src/build-jpeg" --parallel "$jobs"
cmake --install "$src/build-jpeg"
# JUCE's loader reads the decoder's internal structures (JPEG_INTERNALS), as Debian's
# libjpeg62-turbo-dev allows by shipping this header.
install -m 644 "$jpeg_src/jpegint.h" "$prefix/include/"
fix_jconfig

# libpng against the MinGW zlib from libz-mingw-w64-dev.
png_src="$(find "$src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -1)"
cmake -S "$png_src" -B "$src/build-png" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=OFF
cmake --build "$src/build-png" --parallel "$jobs"
cmake --install "$src/build-png"

# GoogleTest from the sources libgtest-dev ships, built the same way for Windows.
cmake -S /usr/src/googletest -B "$src/build-gtest" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON -DBUILD_SHARED_LIBS=OFF -Dgtest_disable_pthreads=OFF
cmake --build "$src/build-gtest" --parallel "$jobs"
cmake --install "$src/build-gtest"

touch "$stamp"
rm -rf "$src"
echo "setup-windows: MinGW libjpeg, libpng and GoogleTest installed in $prefix"
