#!/usr/bin/env bash
# A preset that lasts: in the real standalone application (web view, JACK dummy device, a home
# and data folder of the test's own) started with DRIVE at +5 dB, save a preset named "my take"
# from the bar, and find its file, "MY TAKE.xml", in the user's preset folder. Quit, start again
# with DRIVE at 0 dB, open the browser's USER tab, where "MY TAKE" is the one row, and click it:
# DRIVE is back at +5 dB in the saved state. Saving "my take" again asks before it replaces the
# file.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_begin --jack --home app tool artefacts -- "$@"

settings="$XDG_CONFIG_HOME/KAV BRV 720.settings"
folder="$XDG_DATA_HOME/KAV Audio/BRV 720/Presets"
file="$folder/MY TAKE.xml"

# Positions inside the window at its default size: the preset bar at the top of the page, the
# browser's USER tab (on the tabs' second line) and the first row of its list.
save_x=409 save_y=96
browse_x=476 browse_y=96
user_tab_x=183 user_tab_y=286
first_row_x=100 first_row_y=565

# Waits up to ten seconds for a command to succeed.
wait_until() {
  for _ in $(seq 40); do
    "$@" && return 0
    sleep 0.25
  done
  return 1
}

"$tool" write "$settings" drive=5
e2e_open_at_hero "$app" "$artefacts/standalone_presets_save_intro.png"
xdotool mousemove $((X + save_x)) $((Y + save_y)) click 1
sleep 1
xdotool type --delay 80 "my take"
import -window root "$artefacts/standalone_presets_typed.png"
xdotool key Return
wait_until test -f "$file" || { echo "no preset file in $folder:" >&2; ls -la "$folder" >&2 || true; exit 1; }
sleep 1 # the web view draws the bar's new state a little after the file is written
import -window root "$artefacts/standalone_presets_saved.png"
grep -q '<BRV720 .*name="MY TAKE"' "$file" || { echo "the file does not name the preset:" >&2; cat "$file" >&2; exit 1; }
grep -q '<PARAM id="drive" value="5"' "$file" || { echo "the file does not hold DRIVE at +5 dB:" >&2; cat "$file" >&2; exit 1; }
e2e_click_close "KAV BRV 720"
e2e_wait_for_exit

"$tool" write "$settings" drive=0
e2e_open_at_hero "$app" "$artefacts/standalone_presets_load_intro.png"
xdotool mousemove $((X + browse_x)) $((Y + browse_y)) click 1
sleep 1
xdotool mousemove $((X + user_tab_x)) $((Y + user_tab_y)) click 1
sleep 1
import -window root "$artefacts/standalone_presets_user_tab.png"
xdotool mousemove $((X + first_row_x)) $((Y + first_row_y)) click 1
# The application saves a couple of seconds after a change.
drive_back() { "$tool" print "$settings" 2>/dev/null | grep -qx "drive 5"; }
for _ in $(seq 4); do drive_back && break; sleep 2; done
import -window root "$artefacts/standalone_presets_applied.png"
drive_back || { echo "the USER tab's row did not bring DRIVE back to +5 dB:" >&2; "$tool" print "$settings" >&2; exit 1; }

# Saving the name again asks first, in the page's own box; Enter says yes, and the file is
# written anew (beside the old one, then moved over it: a new file).
xdotool key Escape
first=$(stat -c %i "$file")
xdotool mousemove $((X + save_x)) $((Y + save_y)) click 1
sleep 1
xdotool type --delay 80 "my take"
xdotool key Return
sleep 2
import -window root "$artefacts/standalone_presets_question.png"
[ "$(stat -c %i "$file")" = "$first" ] || { echo "the preset was replaced without a question" >&2; exit 1; }
xdotool key Return
replaced() { [ "$(stat -c %i "$file")" != "$first" ]; }
wait_until replaced || { echo "saying yes to the question did not replace the preset" >&2; exit 1; }
e2e_click_close "KAV BRV 720"
e2e_wait_for_exit
echo "\"my take\" saved as $(basename "$file"), found again after a restart in the USER tab, replaced after a question"
