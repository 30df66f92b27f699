#!/usr/bin/env bash
# From a mouse to the saved state: in the real standalone application (web view, JACK dummy
# device, fresh home folder), skip the intro, drag the DRIVE knob up by 60 px, wait a few
# seconds, kill the application outright as a crash would, and find drive at +4.0 dB (15 px per
# dB) in the saved "filterState": the application saves on its own shortly after a change. The
# drag's frames are shown over the stage's canvas until the stage has rested a while and takes
# them into it: the unit must look the same before and after.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_begin --jack --home app tool artefacts -- "$@"

e2e_open_at_hero "$app" "$artefacts/standalone_drag_intro.png"
import -window root "$e2e_dir/before.png"
# Positions inside the window at its default size, in the hero framing.
e2e_drag_up $((X + 209)) $((Y + 566)) # DRIVE
sleep 0.3
import -window root "$e2e_dir/drawn.png"
sleep 3
import -window root "$artefacts/standalone_drag_after.png"
# How many pixels of the region (WxH+X+Y) differ between two screenshots, by more than the fuzz.
differing() {
  convert "$2" -crop "$1" +repage "$e2e_dir/a.png"
  convert "$3" -crop "$1" +repage "$e2e_dir/b.png"
  local n
  n=$(compare -metric AE -fuzz "$4" "$e2e_dir/a.png" "$e2e_dir/b.png" null: 2>&1 || true)
  echo "${n%% *}"
}
moved=$(differing "400x660+$((X + 140))+$((Y + 180))" "$e2e_dir/drawn.png" "$artefacts/standalone_drag_after.png" 2%)
echo "the unit as the drag's frames left it and after the stage took them in: $moved pixels differ"
[ "$moved" -eq 0 ] || { echo "the unit changed when the stage took the drag's frames in" >&2; exit 1; }
# The knob and its readout on the screen: the frames a drag draws reach the web view's picture.
turned=$(differing "150x130+$((X + 134))+$((Y + 516))" "$e2e_dir/before.png" "$artefacts/standalone_drag_after.png" 3%)
echo "DRIVE's knob and readout: $turned pixels changed on the screen"
[ "$turned" -gt 150 ] || { echo "the screen does not show DRIVE turned" >&2; exit 1; }
sleep 3

kill -KILL "$app_pid"
e2e_wait_for_exit
"$tool" print "$XDG_CONFIG_HOME/KAV BRV 720.settings" > "$e2e_dir/state.txt"
grep -qx "drive 4" "$e2e_dir/state.txt" || { echo "drive was not saved at +4 dB:" >&2; cat "$e2e_dir/state.txt" >&2; exit 1; }
echo "drive +4.0 dB saved after a 60 px drag, and kept through a kill"
