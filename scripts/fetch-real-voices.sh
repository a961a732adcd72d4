#!/usr/bin/env bash
# Fetches real sung recordings from Debian's archive for the real-voice measurement:
# the a cappella voice pack "Singer" of hedgewars-data (GFDL-1.3; one trained voice,
# 60 short sung lines, about 70 s) and AndItsAll.wav of csoundqt-examples (LGPL-2.1+;
# 6.2 s sung with vibrato). The packages are downloaded with `apt-get download` (about
# 190 MB), only the recordings and the packages' copyright files are unpacked, and the
# packages are deleted again: nothing is installed. The recordings stay outside the
# repository and are never committed.
# Usage: scripts/fetch-real-voices.sh [CACHE_DIR]
#        (default: $ZG_VOICE_CACHE, else ${XDG_CACHE_HOME:-~/.cache}/zelvo-grusk-voices)
# Prints the folder that holds the recordings; does nothing when they are there.
set -euo pipefail
cache="${1:-${ZG_VOICE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zelvo-grusk-voices}}"
voices="$cache/voices"
singer_glob='./usr/share/games/hedgewars/Data/Sounds/voices/Singer/*.ogg'
anditsall='./usr/share/csoundqt/Examples/SourceMaterials/AndItsAll.wav'

have_all() {
    [ -f "$voices/.complete" ] && [ "$(find "$voices/singer" -name '*.ogg' 2>/dev/null | wc -l)" -eq 60 ] \
        && [ -f "$voices/AndItsAll.wav" ]
}

if have_all; then
    echo "$voices"
    exit 0
fi

command -v apt-get >/dev/null || { echo "fetch-real-voices: needs apt-get (Debian)" >&2; exit 1; }
mkdir -p "$cache"
work="$(mktemp -d "$cache/fetch.XXXXXX")"
trap 'rm -rf "$work"' EXIT
# apt's download user must be able to write into the folder.
chmod 755 "$work"

(cd "$work" && apt-get download -q hedgewars-data csoundqt-examples) || {
    echo "fetch-real-voices: apt-get download failed (try 'apt-get update' first)" >&2
    exit 1
}

unpack() { # PACKAGE_DEB DESTINATION PATTERN...
    local deb="$1" dest="$2"
    shift 2
    mkdir -p "$dest"
    dpkg-deb --fsys-tarfile "$deb" | tar -x -C "$dest" --wildcards "$@"
}

tree="$work/tree"
unpack "$work"/hedgewars-data_*.deb "$tree" "$singer_glob" ./usr/share/doc/hedgewars-data/copyright
unpack "$work"/csoundqt-examples_*.deb "$tree" "$anditsall" ./usr/share/doc/csoundqt-examples/copyright

rm -rf "$voices"
mkdir -p "$voices/singer"
cp "$tree"/usr/share/games/hedgewars/Data/Sounds/voices/Singer/*.ogg "$voices/singer/"
cp "$tree/${anditsall#./}" "$voices/AndItsAll.wav"
cp "$tree/usr/share/doc/hedgewars-data/copyright" "$voices/singer/copyright"
cp "$tree/usr/share/doc/csoundqt-examples/copyright" "$voices/AndItsAll.copyright"
touch "$voices/.complete"
have_all || { echo "fetch-real-voices: the packages did not hold the expected recordings" >&2; exit 1; }
echo "$voices"
