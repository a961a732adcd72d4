#!/usr/bin/env bash
# The standalone application as a producer meets it: on its own X display it opens
# with the main page at 1300 x 708 over the artwork, and its page buttons switch to
# the panels (1100 x 780) and back, and to the mixer; SAVE and LOAD open their
# dialogs. With no audio device (no sound card, no JACK server) the line above the
# editor says so in its warning red. Screenshots go to OUT_DIR.
# Usage: standalone-window.sh STANDALONE_EXE OUT_DIR
set -euo pipefail
exe="$1"
out="$2"
mkdir -p "$out"

if [ -z "${ZG_STANDALONE_ON_DISPLAY:-}" ]; then
    export ZG_STANDALONE_ON_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1920x1200x24" "$0" "$@"
fi

work="$(mktemp -d)"
export HOME="$work" # the standalone keeps its settings file under HOME
# A JACK server of this name never runs, so the JACK device type finds no device.
export JACK_DEFAULT_SERVER="zg-none-$$"
"$exe" > "$work/standalone.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; rm -rf "$work"' EXIT

fail() { echo "standalone-window: $*" >&2; exit 1; }

wid="$(timeout 30 xdotool search --sync --onlyvisible --name "Zelvo Grusk 2 Pro" | head -1)" || fail "no window"
[ -n "$wid" ] || fail "no window"

geometry() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Geometry: \([0-9]*\)x\([0-9]*\).*/\1 \2/p'; }
origin() { xdotool getwindowgeometry "$wid" | sed -n 's/.*Position: \([0-9]*\),\([0-9]*\).*/\1 \2/p'; }

# Waits until the window has the given size (the editor resizes it on a page switch).
wait_for_size() {
    for _ in $(seq 1 60); do
        [ "$(geometry)" = "$1 $2" ] && return 0
        sleep 0.1
    done
    fail "window is $(geometry), expected $1 x $2"
}

# The editor sits at the bottom of the window, inside an even border; its top-left
# in window coordinates, for an editor of the given size.
editor_x() { local w h; read -r w h < <(geometry); echo $(((w - $1) / 2)); }
editor_y() { local w h; read -r w h < <(geometry); echo $((h - (w - $1) / 2 - $2)); }

# Hex colour of a pixel at editor coordinates in a screenshot.
shot() { sleep 0.5; import -window root "$out/$1.png"; }
pixel() {
    local ox oy
    read -r ox oy < <(origin)
    convert "$out/$1.png" -format "%[hex:p{$((ox + $2)),$((oy + $3))}]" info: | cut -c1-6
}
click() { xdotool mousemove --window "$wid" "$1" "$2" click 1; }

sleep 1
read -r w0 h0 < <(geometry)
[ "$w0" -ge 1300 ] && [ "$w0" -le 1320 ] || fail "main page window is $w0 wide"
x0="$(editor_x 1300)"; y0="$(editor_y 1300 708)"
shot standalone-page0
plate="$(pixel standalone-page0 $((x0 + 40)) $((y0 + 400)))"
[ "$((16#${plate:0:2}))" -gt "$((16#${plate:2:2} + 10))" ] || fail "no red faceplate at the artwork's place ($plate)"
[ "$(pixel standalone-page0 $((x0 + 1168)) $((y0 + 70)))" = "1A0B0A" ] || fail "no tuner box on the main page"
# Right of the text, left of the Settings... button, in the middle of the 30-pixel line.
if grep -qs "no soundcards" /proc/asound/cards || [ ! -e /proc/asound/cards ]; then
    [ "$(pixel standalone-page0 $((x0 + 1050)) $((y0 - 15)))" = "F9D6D0" ] ||
        fail "no warning line above the editor although there is no audio device"
else
    echo "standalone-window: this machine has a sound card; the no-device line is not checked"
fi

# "PRO PANELS" sits at canvas (935, 148, 148, 31), so its centre at 1300 wide is (951, 154).
click $((x0 + 951)) $((y0 + 154))
wait_for_size $((w0 - 200)) $((h0 + 72))
x1="$(editor_x 1100)"; y1="$(editor_y 1100 780)"
shot standalone-page1
[ "$(pixel standalone-page1 $((x1 + 3)) $((y1 + 3)))" = "120505" ] || fail "no header strip on the panels page"

# "SAVE" (1006, 70, 40, 24) and "LOAD" (1050, 70, 40, 24) open their file dialogs;
# Escape closes them again.
for button in "1026 Save preset" "1070 Load preset"; do
    read -r x title <<< "$button"
    click $((x1 + x)) $((y1 + 82))
    dialog="$(timeout 10 xdotool search --sync --onlyvisible --name "$title" | head -1)" || fail "no \"$title\" dialog"
    xdotool windowfocus --sync "$dialog"
    xdotool key Escape
    for _ in $(seq 1 30); do
        xdotool search --onlyvisible --name "$title" > /dev/null || break
        sleep 0.1
    done
done

# "BACK" on the panels page: (806, 70, 96, 24).
click $((x1 + 854)) $((y1 + 82))
wait_for_size "$w0" "$h0"

# "OPEN MIXER" at canvas (1093, 148, 140, 30): centre (1096, 153) at 1300 wide.
click $((x0 + 1096)) $((y0 + 153))
wait_for_size $((w0 - 200)) $((h0 + 72))
shot standalone-page2
[ "$(pixel standalone-page2 $((x1 + 3)) $((y1 + 3)))" = "120505" ] || fail "no header strip on the mixer page"

kill -0 "$pid" || fail "the standalone exited"
echo "standalone-window: opened at ${w0} x ${h0}, switched to the panels, opened the preset dialogs, went back and to the mixer"
