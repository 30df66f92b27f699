#!/usr/bin/env bash
# Undo and redo in the real standalone application (web view, JACK dummy device, fresh home
# folder): drag DRIVE up by 60 px (+4.0 dB), press Ctrl+Z, and find drive back at 0 dB in the
# saved state; Ctrl+Shift+Z then brings +4.0 dB back. The application saves on its own shortly
# after a change, and is killed outright as a crash would.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_begin --jack --home app tool artefacts -- "$@"

settings="$XDG_CONFIG_HOME/KAV BRV 720.settings"
saved_drive() {
  "$tool" print "$settings" > "$e2e_dir/state.txt"
  sed -n 's/^drive //p' "$e2e_dir/state.txt"
}
# Waits up to 10 s for the saved state to show drive at $1.
expect_drive() {
  for _ in $(seq 1 20); do
    [ -f "$settings" ] && [ "$(saved_drive)" = "$1" ] && return 0
    sleep 0.5
  done
  echo "drive was not saved at $1 dB ($2):" >&2
  cat "$e2e_dir/state.txt" >&2
  exit 1
}

e2e_open_at_hero "$app" "$artefacts/standalone_undo_intro.png"
e2e_drag_up $((X + 209)) $((Y + 566)) # DRIVE
expect_drive 4 "after the drag"
xdotool key ctrl+z
expect_drive 0 "after Ctrl+Z"
import -window root "$artefacts/standalone_undo_after.png"
xdotool key ctrl+shift+z
expect_drive 4 "after Ctrl+Shift+Z"

kill -KILL "$app_pid"
e2e_wait_for_exit
echo "a 60 px drag saved drive +4.0 dB, Ctrl+Z saved 0 dB again, Ctrl+Shift+Z +4.0 dB"
