#!/usr/bin/env bash
# The standalone application keeps the user's state in its settings file: a first run in a
# fresh home folder, asked to quit, leaves a "filterState" at the defaults; a second run with a
# prepared settings file starts from it, and closing its window saves it again.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_begin --jack --home app tool -- "$@"

settings="$XDG_CONFIG_HOME/KAV BRV 720.settings"

# First run: asked to quit by the system (a termination signal).
e2e_run_app "$app"
sleep 4
kill -TERM "$app_pid"
e2e_wait_for_exit
[ -f "$settings" ] || { echo "no settings file at $settings" >&2; ls -laR "$HOME" >&2; exit 1; }
"$tool" print "$settings" > "$e2e_dir/first.txt"
"$tool" write "$e2e_dir/defaults.settings"
"$tool" print "$e2e_dir/defaults.settings" > "$e2e_dir/defaults.txt"
diff -u "$e2e_dir/defaults.txt" "$e2e_dir/first.txt" || { echo "the first run did not save the defaults" >&2; exit 1; }

# Second run: a prepared state, saved again when the user closes the window.
"$tool" write "$settings" drive=5.5 cc20=drive
e2e_run_app "$app"
sleep 4
e2e_click_close "KAV BRV 720"
e2e_wait_for_exit
"$tool" print "$settings" > "$e2e_dir/second.txt"
grep -qx "drive 5.5" "$e2e_dir/second.txt" || { echo "drive was not kept:" >&2; cat "$e2e_dir/second.txt" >&2; exit 1; }
grep -qx "cc 20 drive" "$e2e_dir/second.txt" || { echo "the binding was not kept" >&2; exit 1; }
echo "settings kept across runs"
