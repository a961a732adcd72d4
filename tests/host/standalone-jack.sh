#!/usr/bin/env bash
# The standalone on JACK, as a studio user runs it: a private JACK server on the dummy
# driver (48 kHz, 256-frame periods), the standalone started with the JACK device type
# chosen in its settings and its input unmuted, test clients patched into its ports.
# An impulse played into it must come out of both channels at full height exactly the
# latency the processor reports at 48 kHz later: the standalone adds no buffering of
# its own. Exits 77 (skipped) where jackd is not installed.
# Usage: standalone-jack.sh STANDALONE_EXE PROBE_EXE
set -euo pipefail
exe="$1"
probe="$2"

if ! command -v jackd >/dev/null; then
    echo "standalone-jack: skipped, jackd is not installed (scripts/setup.sh installs jackd2)"
    exit 77
fi
if [ -z "${ZG_STANDALONE_ON_DISPLAY:-}" ]; then
    export ZG_STANDALONE_ON_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi

work="$(mktemp -d)"
export HOME="$work" # the standalone keeps its settings file under HOME
# Every JACK client below talks to this server only.
export JACK_DEFAULT_SERVER="zg-test-$$"
jack_pid=""
standalone_pid=""
# The server goes first: in synchronous mode it would wait out its client timeout on a
# standalone that died under it.
cleanup() {
    [ -z "$jack_pid" ] || { kill "$jack_pid" 2>/dev/null; wait "$jack_pid" 2>/dev/null; } || true
    [ -z "$standalone_pid" ] || kill "$standalone_pid" 2>/dev/null || true
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "standalone-jack: $*" >&2
    for log in jackd standalone; do
        echo "--- $log.log" >&2
        tail -20 "$work/$log.log" >&2 || true
    done
    exit 1
}

rate=48000
# Synchronous, with a generous client timeout: on a busy machine the server waits for
# the graph rather than dropping the cycle (the dummy driver keeps no real time anyway).
jackd --no-realtime --sync --timeout 5000 -n "$JACK_DEFAULT_SERVER" -d dummy -r "$rate" -p 256 -C 2 -P 2 >"$work/jackd.log" 2>&1 &
jack_pid=$!
jack_wait --wait --timeout 20 >/dev/null || fail "the JACK server did not start"

latency="$("$probe" settings "$HOME/.config/Zelvo Grusk 2 Pro.settings" "$rate" 256)" || fail "no settings file"
"$exe" >"$work/standalone.log" 2>&1 &
standalone_pid=$!

measured="$("$probe" impulse "Zelvo Grusk 2 Pro")" || fail "the standalone's JACK ports could not be played through"
echo "$measured"
for side in left right; do
    grep -qx "$side delay $latency peak 1" <<<"$measured" ||
        fail "the $side channel is not the impulse at full height $latency samples late (the latency reported at $rate Hz)"
done
kill -0 "$standalone_pid" || fail "the standalone exited"
echo "standalone-jack: the impulse passed through the standalone on JACK, $latency samples late at $rate Hz"
