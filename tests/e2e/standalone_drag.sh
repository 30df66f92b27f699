#!/usr/bin/env bash
# From a mouse to the saved state: in the real standalone application (web view, JACK dummy
# device, fresh home folder), skip the intro, drag the DRIVE knob up by 60 px, wait a few
# seconds, kill the application outright as a crash would, and find drive at +4.0 dB (15 px per
# dB) in the saved "filterState": the application saves on its own shortly after a change.
set -euo pipefail
app=$1
tool=$2
artefacts=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

e2e_start_jack
e2e_fresh_home
mkdir -p "$artefacts"
e2e_open_at_hero "$app" "$artefacts/standalone_drag_intro.png"
import -window root "$e2e_dir/before.png"
# Positions inside the window at its default size, in the hero framing.
e2e_drag_up $((X + 209)) $((Y + 566)) # DRIVE
sleep 2
import -window root "$artefacts/standalone_drag_after.png"
# The knob and its readout on the screen: the frames a drag draws reach the web view's picture.
region="150x130+$((X + 134))+$((Y + 516))"
convert "$e2e_dir/before.png" -crop "$region" +repage "$e2e_dir/knob-before.png"
convert "$artefacts/standalone_drag_after.png" -crop "$region" +repage "$e2e_dir/knob-after.png"
turned=$(compare -metric AE -fuzz 3% "$e2e_dir/knob-before.png" "$e2e_dir/knob-after.png" null: 2>&1 || true)
echo "DRIVE's knob and readout: ${turned%% *} pixels changed on the screen"
[ "${turned%% *}" -gt 150 ] || { echo "the screen does not show DRIVE turned" >&2; exit 1; }
sleep 3

kill -KILL "$app_pid"
e2e_wait_for_exit
"$tool" print "$XDG_CONFIG_HOME/KAV BRV 720.settings" > "$e2e_dir/state.txt"
grep -qx "drive 4" "$e2e_dir/state.txt" || { echo "drive was not saved at +4 dB:" >&2; cat "$e2e_dir/state.txt" >&2; exit 1; }
echo "drive +4.0 dB saved after a 60 px drag, and kept through a kill"
