#!/usr/bin/env bash
# Shows whether a change moved the sound. Renders, with the working tree and with a
# reference commit, everything the product's sound is judged by, and compares them
# bit for bit:
#   - the demo (scripts/demo.sh: the demo vocal, its render and the pitch picture);
#   - the pitch accuracy tool's tables, in full and with --onsets-only;
#   - the test voices (tools/test-voices: held notes, syllables, runs, key phrases and
#     the demo phrase at 22.05, 44.1, 48, 96 and 192 kHz, and the recordings of
#     testing/data and ../shared/fixtures) through zelvo-render, in 32-bit float,
#     with the settings listed in `configs` below.
# WAV files are compared on their format and samples (scripts/audio-digest.py), texts
# byte for byte, except that a text may grow at its end: a table added after the
# existing ones is not a change to them.
#
# The reference is built from a scratch worktree in BUILD_DIR/identical/ref-src (kept,
# and checked out afresh each time, so its build is incremental) and its digests are
# kept per commit in BUILD_DIR/identical/, so checking again against the same commit
# renders the working tree only. Both sides render the same input files, written by
# the working tree's zelvo-test-voices.
#
# Usage: scripts/check-identical.sh [--ref COMMIT] [--jobs N] [--keep] [BUILD_DIR]
#   --ref COMMIT  what to compare against (default: the merge base of HEAD and main)
#   --jobs N      renders at a time (default 4)
#   --keep        keep the working tree's renders in BUILD_DIR/identical/current
#   BUILD_DIR     the working tree's build folder (default: build)
# Exit status 0 when everything is identical, 1 when something differs (each
# difference is listed; for a render, where the two renders differ most), 2 when the
# check could not run.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

ref=""
jobs=4
keep=0
build=""
while [ $# -gt 0 ]; do
    case "$1" in
        --ref) ref="${2:?--ref needs a commit}"; shift 2 ;;
        --jobs) jobs="${2:?--jobs needs a number}"; shift 2 ;;
        --keep) keep=1; shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
        -*) echo "check-identical: unknown option $1" >&2; exit 2 ;;
        *) build="$1"; shift ;;
    esac
done
build="$(mkdir -p "${build:-$here/build}" && cd "${build:-$here/build}" && pwd)"
ref="${ref:-$(git -C "$here" merge-base HEAD main)}"
if ! sha="$(git -C "$here" rev-parse --verify --quiet "$ref^{commit}")"; then
    echo "check-identical: $ref is not a commit" >&2
    exit 2
fi

# name|zelvo-render options. "alone" switches every stage after the corrector off, so
# the corrector's own output is compared; the presets run the whole chain.
alone="--set eqOn=0 --set dsOn=0 --set cpOn=0 --set satOn=0 --set dlOn=0 --set rvOn=0 --set limOn=0"
configs=(
    "corrector-retune0|--set tuneOn=1 --set retune=0 $alone"
    "corrector-retune15|--set tuneOn=1 --set retune=15 $alone"
    "corrector-down-partial|--set tuneOn=1 --set key=D --set scale=Major --set retune=40 --set tuneAmt=70 --set humanize=50 --set hyst=25 --set transpose=-5 --set fine=20 $alone"
    "corrector-up|--set tuneOn=1 --set key=A --set scale=1 --set retune=0 --set transpose=7 $alone"
    "chain-defaults|--set tuneOn=1"
    "chain-pro-max-block61|--preset 5 --set tuneOn=1 --block-size 61"
)

work="$build/identical"
mkdir -p "$work"
log="$work/log.txt"
: > "$log"
trap 'echo "check-identical: a step failed; see $log" >&2; exit 2' ERR
targets=(zelvo-render demo-vocal zg_pitch_accuracy)

configure_and_build() { # source build [extra targets]
    local src="$1" out="$2"
    shift 2
    if [ ! -f "$out/CMakeCache.txt" ]; then
        cmake -S "$src" --preset release -B "$out" >> "$log" 2>&1
    fi
    cmake --build "$out" --parallel "$(nproc 2>/dev/null || echo 2)" --target "${targets[@]}" "$@" >> "$log" 2>&1
}

digest() { python3 "$here/scripts/audio-digest.py" "$@"; }

# A program of a build, wherever that build's layout puts it.
program() { # build name
    local p
    for p in "$1/tools/$2" "$1/$2"; do
        [ -x "$p" ] && { echo "$p"; return; }
    done
    echo "check-identical: no $2 in $1" >&2
    return 1
}

# Renders everything with one tree into OUT: OUT/digests (kind name digest, sorted)
# and OUT/*.txt. The renders go to OUT/renders and are removed unless kept.
produce() { # source build out keep
    local src="$1" tree="$2" out="$3" keepRenders="$4"
    rm -rf "$out"
    mkdir -p "$out/renders"
    local list="$out/digests.unsorted"
    : > "$list"

    local accuracy render
    accuracy="$(program "$tree" zg_pitch_accuracy)"
    render="$(program "$tree" zelvo-render)"
    "$accuracy" > "$out/accuracy.txt" &
    local full=$!
    "$accuracy" --onsets-only > "$out/accuracy-onsets-only.txt" &
    local onsets=$!

    "$src/scripts/demo.sh" "$tree" >> "$log" 2>&1
    for f in demo-vocal.wav out.wav pitch.png; do
        echo "demo demo/$f $(digest "$tree/demo/$f" | cut -d' ' -f1)" >> "$list"
    done

    local entry name options
    for entry in "${configs[@]}"; do
        name="${entry%%|*}"
        options="${entry#*|}"
        mkdir -p "$out/renders/$name"
        # shellcheck disable=SC2086  # the options are words
        "$render" --bits float $options --out-dir "$out/renders/$name" --jobs "$jobs" \
            "$inputs"/*.wav >> "$log" 2>&1
        (cd "$out/renders" && digest "$name"/*.wav) | while read -r d file; do
            echo "render $file $d" >> "$list"
        done
    done
    [ "$keepRenders" = 1 ] || rm -rf "$out/renders"

    wait "$full" "$onsets"
    for f in accuracy.txt accuracy-onsets-only.txt; do
        echo "text $f $(sha256sum "$out/$f" | cut -d' ' -f1)" >> "$list"
    done
    sort -k2,2 "$list" > "$out/digests"
    rm "$list"
}

echo "check-identical: working tree against ${sha:0:12} ($(git -C "$here" log -1 --format=%s "$sha"))"

# The working tree, and the inputs from its generator.
configure_and_build "$here" "$build" zelvo-test-voices
inputs="$work/inputs"
rm -rf "$inputs"
mkdir -p "$inputs"
"$(program "$build" zelvo-test-voices)" "$inputs" >> "$log" 2>&1
for recordings in "$here/../shared/fixtures" "$here/testing/data"; do
    if compgen -G "$recordings/*.wav" > /dev/null; then
        cp "$recordings"/*.wav "$inputs"/
    fi
done
inputKey="$( (cd "$inputs" && digest ./*.wav; printf '%s\n' "${configs[@]}") | sha256sum | cut -c1-12)"
current="$work/current"
produce "$here" "$build" "$current" "$keep"

# The reference, rendered once per commit and set of inputs.
refOut="$work/ref-${sha:0:12}-$inputKey"
refSrc="$work/ref-src"
if [ ! -f "$refOut/digests" ]; then
    if [ ! -e "$refSrc/.git" ]; then
        rm -rf "$refSrc"
        git -C "$here" worktree add --detach "$refSrc" "$sha" >> "$log" 2>&1
    else
        git -C "$refSrc" checkout --detach --force "$sha" >> "$log" 2>&1
        git -C "$refSrc" clean -fdq >> "$log" 2>&1
    fi
    echo "check-identical: building the reference in $refSrc/build"
    if ! configure_and_build "$refSrc" "$refSrc/build"; then
        echo "check-identical: the reference does not build; see $log" >&2
        exit 2
    fi
    produce "$refSrc" "$refSrc/build" "$refOut.partial" 0
    rm -rf "$refOut"
    mv "$refOut.partial" "$refOut"
fi

# Compare.
status=0
same=0
while read -r kind name d; do
    refLine="$(awk -v n="$name" '$2 == n' "$refOut/digests")"
    refDigest="${refLine##* }"
    if [ -z "$refLine" ]; then
        echo "  new       $name (not in the reference)"
        continue
    fi
    if [ "$d" = "$refDigest" ]; then
        same=$((same + 1))
        continue
    fi
    if [ "$kind" = text ]; then
        refBytes="$(wc -c < "$refOut/$name")"
        if cmp -s -n "$refBytes" "$refOut/$name" "$current/$name"; then
            same=$((same + 1))
            echo "  same      $name, and $(($(wc -l < "$current/$name") - $(wc -l < "$refOut/$name"))) lines added at its end"
            continue
        fi
        echo "  DIFFERS   $name:"
        diff "$refOut/$name" "$current/$name" | head -20 | sed 's/^/              /' || true
    elif [ "$kind" = render ] && refRender="$(program "$refSrc/build" zelvo-render 2> /dev/null)"; then
        # Render this one file again with the reference's renderer to say where.
        config="${name%%/*}"
        file="${name#*/}"
        options=""
        for entry in "${configs[@]}"; do
            [ "${entry%%|*}" = "$config" ] && options="${entry#*|}"
        done
        place="$work/compare"
        rm -rf "$place"
        mkdir -p "$place/ref" "$place/current"
        # shellcheck disable=SC2086
        "$refRender" --bits float $options "$inputs/$file" "$place/ref/$file" >> "$log" 2>&1
        # shellcheck disable=SC2086
        "$(program "$build" zelvo-render)" --bits float $options "$inputs/$file" "$place/current/$file" >> "$log" 2>&1
        echo "  DIFFERS   $name: $(python3 "$here/scripts/wav-difference.py" "$place/ref/$file" "$place/current/$file" || true)"
    else
        echo "  DIFFERS   $name"
    fi
    status=1
done < "$current/digests"
while read -r _ name _; do
    if ! awk -v n="$name" '$2 == n { found = 1 } END { exit found ? 0 : 1 }' "$current/digests"; then
        echo "  MISSING   $name (in the reference only)"
        status=1
    fi
done < "$refOut/digests"

total="$(wc -l < "$current/digests")"
if [ "$status" = 0 ]; then
    echo "check-identical: identical to ${sha:0:12}: $same of $total outputs (demo, accuracy tables, renders)"
else
    echo "check-identical: differs from ${sha:0:12} ($same of $total outputs identical); log in $log"
fi
exit "$status"
