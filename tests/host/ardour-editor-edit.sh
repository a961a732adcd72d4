#!/usr/bin/env bash
# An edit in the LV2's own editor as a producer makes it in Ardour's window: the
# session SESSION_FOLDER/SESSION_NAME.ardour (one track whose first plug-in is ours)
# opens in Ardour on its own X display, on the Dummy backend; the plug-in's editor is
# opened from the track's mixer strip and its Dry/Wet fader dragged down; then Ctrl+Q,
# and "Save and quit" if Ardour asks. Prints, for the caller to judge:
#   ZG editor <0|1>     the plug-in's editor window opened
#   ZG modified <0|1>   Ardour marked the session modified after the drag (title "*...")
#   ZG asked <0|1>      Ardour asked whether to save on quitting
# HOME must be the caller's Ardour home (LV2_PATH set); screenshots go to OUT_DIR.
# Usage: ardour-editor-edit.sh SESSION_FOLDER SESSION_NAME OUT_DIR
set -euo pipefail
folder="$1"
name="$2"
out="$3"
mkdir -p "$out"

if [ -z "${ZG_ARDOUR_ON_DISPLAY:-}" ]; then
    export ZG_ARDOUR_ON_DISPLAY=1
    exec xvfb-run -a -s "-screen 0 1600x1000x24" "$0" "$@"
fi

fail() {
    import -window root "$out/failed.png" 2> /dev/null || true
    echo "ardour-editor-edit: $*" >&2
    exit 1
}

# Ardour's first-run wizard is skipped once its marker exists; the Dummy backend is
# hidden from the GUI unless asked for, and started without the engine dialog.
config="$HOME/.config/ardour7"
mkdir -p "$config"
touch "$config/.a7"
if [ ! -f "$config/config" ]; then
    cat > "$config/config" << 'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="" device="Silence" input-device="" output-device="" sample-rate="44100" buffer-size="1024" n-periods="2" input-latency="0" output-latency="0" lm-input="" lm-output="" active="1" use-buffered-io="0" midi-option="" lru="1">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF
fi

# The main window is titled "NAME - Ardour", "*NAME - Ardour" once modified.
find_main() { xdotool search --onlyvisible --name "^\*?$name - Ardour\$" 2> /dev/null | head -1; }
# Ardour now and then fails to open its display connection right after the display
# started ("could not initialize Ardour"); one more start is allowed for that.
main=""
pid=""
trap 'if [ -n "$pid" ]; then kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; fi' EXIT
for attempt in 1 2; do
    ardour -n -a "$folder/$name.ardour" > "$out/ardour-$attempt.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 600); do
        main="$(find_main)" && [ -n "$main" ] && break 2
        kill -0 "$pid" 2> /dev/null || break
        grep -q 'could not initialize Ardour' "$out/ardour-$attempt.log" && break
        # A warning about the locked-memory limit may stand in front; its OK button has focus.
        if warning="$(xdotool search --onlyvisible --name '^Ardour$' 2> /dev/null | head -1)" && [ -n "$warning" ]; then
            xdotool windowfocus --sync "$warning" key Return 2> /dev/null || true
        fi
        sleep 0.1
    done
    kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    echo "ardour-editor-edit: Ardour did not open the session (attempt $attempt): $(tail -3 "$out/ardour-$attempt.log")" >&2
done
[ -n "$main" ] || fail "no session window"
sleep 2
[ "$(xdotool getwindowname "$main")" = "$name - Ardour" ] || fail "the session is modified right after it opened"

# The mixer (Alt+M), then a double click on the plug-in, the first processor of the
# first strip, opens its own editor.
xdotool windowfocus --sync "$main" key alt+m
sleep 2
import -window root "$out/mixer.png"
xdotool mousemove 340 206 click --repeat 2 --delay 80 1
editor=""
for _ in $(seq 1 100); do
    editor="$(xdotool search --onlyvisible --name '^Vox: Zelvo Grusk 2 Pro' 2> /dev/null | head -1)" && [ -n "$editor" ] && break
    sleep 0.1
done
[ -n "$editor" ] || fail "the plug-in's editor did not open"
printf 'ZG editor\t1\n'
sleep 2
import -window root "$out/editor.png"

# Dry/Wet: the fader at the right of the main page, its thumb at the top (100 %).
xdotool mousemove 1046 384 mousedown 1
for _ in $(seq 1 10); do
    xdotool mousemove_relative 0 10
    sleep 0.05
done
xdotool mouseup 1
sleep 2
import -window root "$out/dragged.png"
case "$(xdotool getwindowname "$main")" in
    "*$name - Ardour") printf 'ZG modified\t1\n' ;;
    *) printf 'ZG modified\t0\n' ;;
esac

# Quit; a modified session makes Ardour ask, and Return picks "Save and quit".
xdotool windowfocus --sync "$main" key ctrl+q
asked=0
for _ in $(seq 1 50); do
    kill -0 "$pid" 2> /dev/null || break
    if question="$(xdotool search --onlyvisible --name '^Save and Quit$|^Unsaved Session$' 2> /dev/null | head -1)" && [ -n "$question" ]; then
        asked=1
        import -window root "$out/asked.png"
        xdotool windowfocus --sync "$question" key Return
        break
    fi
    sleep 0.1
done
printf 'ZG asked\t%s\n' "$asked"
for _ in $(seq 1 300); do
    kill -0 "$pid" 2> /dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2> /dev/null && fail "Ardour did not quit"
trap - EXIT
printf 'ZG done\t1\n'
