#!/usr/bin/env bash
# Installs what the Windows x64 cross-build and its Wine tests need, from Debian 12's
# packages only: the MinGW-w64 toolchain (POSIX threads), zlib for MinGW, Wine, Xvfb,
# a screenshot tool and NSIS (the installer). Debian has no MinGW builds of the libraries the build links:
# libjpeg and libpng (JUCE's image loaders, since Debian's JUCE drops its bundled
# copies), libsndfile with FLAC, Ogg, Vorbis and Opus, and libebur128 (the renderer),
# and GoogleTest. This builds them as static libraries from Debian's own sources
# (apt-get source; GoogleTest from libgtest-dev's /usr/src/googletest) into a prefix
# under a cache folder, once. MP3 (lame, mpg123) is left out of the Windows libsndfile.
# Idempotent: with everything present it installs and builds nothing.
# Usage: scripts/setup-windows.sh
# The prefix: ${ZG_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-grusk-mingw}/prefix-2
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${ZG_MINGW_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-grusk-mingw}"
# The number names the set of libraries: raise it (here and in the toolchain file) when
# the set changes, so that a checkout of another revision sharing the cache keeps its own.
prefix="$cache/prefix-2"
host=x86_64-w64-mingw32

"$here/scripts/setup.sh" fast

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
    nsis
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

stamp="$prefix/.built-jpeg-png-gtest-ogg-vorbis-flac-opus2-sndfile2-ebur128-flac2-opus3"
if [ -f "$stamp" ] && [ -f "$prefix/include/jpegint.h" ]; then
    fix_jconfig
    echo "setup-windows: MinGW libraries present in $prefix"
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
    # The packaging tarball may be missing while the upstream (orig) one came: the
    # sources are all in the latter.
    local orig
    orig="$(find "$src" -maxdepth 1 -name "${package}_*.orig.tar.*" | head -1)"
    if [ -n "$orig" ]; then
        echo "setup-windows: unpacking $(basename "$orig") without its Debian packaging"
        tar -xf "$orig" -C "$src"
        return 0
    fi
    echo "setup-windows: no source of $package could be fetched" >&2
    return 1
}
chmod 755 "$cache" "$src"
for package in libjpeg-turbo libpng1.6 libogg libvorbis flac opus libsndfile libebur128; do
    fetch_source "$package"
done
source_dir() { find "$src" -maxdepth 1 -type d -name "$1" | head -1; }

toolchain="$here/cmake/mingw-w64-x86_64.cmake"
jobs=4
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"

# A static CMake build installed into the prefix: build_cmake NAME SOURCE [OPTION...]
build_cmake() {
    local name="$1" source="$2"
    shift 2
    cmake -S "$source" -B "$src/build-$name" \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DZG_MINGW_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
        -DBUILD_SHARED_LIBS=OFF "$@"
    cmake --build "$src/build-$name" --parallel "$jobs"
    cmake --install "$src/build-$name"
}

# libjpeg-turbo: the static library only, without the SIMD code (it needs nasm and
# image decoding is not on any audio path).
jpeg_src="$(source_dir 'libjpeg-turbo-*')"
build_cmake jpeg "$jpeg_src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF
# JUCE's loader reads the decoder's internal structures (JPEG_INTERNALS), as Debian's
# libjpeg62-turbo-dev allows by shipping this header.
install -m 644 "$jpeg_src/jpegint.h" "$prefix/include/"
fix_jconfig

# libpng against the MinGW zlib from libz-mingw-w64-dev.
build_cmake png "$(source_dir 'libpng1.6-*')" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
    -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=OFF

# GoogleTest from the sources libgtest-dev ships.
build_cmake gtest /usr/src/googletest -DBUILD_GMOCK=ON -Dgtest_disable_pthreads=OFF

# The codecs libsndfile reads and writes through, then libsndfile and libebur128.
build_cmake ogg "$(source_dir 'libogg-*')" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
build_cmake vorbis "$(source_dir 'libvorbis-*')"
# FLAC and opus without their hardening: the fortified memcpy and memset and the stack
# protector need MinGW's libssp, which nothing else here links.
build_cmake flac "$(source_dir 'flac-*')" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
    -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF
# Debian's opus source lacks a file its CMake build includes; its autotools build is
# whole. Its configure adds -D_FORTIFY_SOURCE=2 to CFLAGS whatever it is told, so it
# comes out of the generated Makefile.
(cd "$(source_dir 'opus-*')" &&
    ./configure -q --host="$host" CC="$host-gcc-posix" --prefix="$prefix" \
        --disable-shared --enable-static --disable-doc --disable-extra-programs --disable-hardening &&
    sed -i -e 's/ -D_FORTIFY_SOURCE=2//' Makefile &&
    make -j "$jobs" && make install)
# FLAC__NO_DLL: the static FLAC, not its DLL import stubs.
build_cmake sndfile "$(source_dir 'libsndfile-*')" -DCMAKE_C_FLAGS=-DFLAC__NO_DLL -DENABLE_MPEG=OFF -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_TESTING=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
build_cmake ebur128 "$(source_dir 'libebur128-*')" -DBUILD_STATIC_LIBS=ON -DENABLE_TESTS=OFF

touch "$stamp"
rm -rf "$src"
echo "setup-windows: MinGW libraries installed in $prefix"
