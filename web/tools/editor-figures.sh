#!/usr/bin/env bash
# Prints what opening the editor costs, for one or more builds of the editor tool
# (tests/EditorReopen.cpp, built as build/tests/brv720_editor_reopen), side by side, on virtual
# displays (software GL):
#   - the first opening's timeline and eleven openings of one instance: the first, then ten
#     reopenings, with how long after each the unit showed (median and worst of the ten), the
#     screenshots of the editor's area that were near white, and those that showed the splash
#     (editor-openings.sh beside this script takes and reads the screenshots);
#   - the PSS of each process of the editor (the application, its web view's helper, the web and
#     network processes), 45 s into a first opening, at rest after the intro.
#
#   web/tools/editor-figures.sh TOOL [TOOL ...]
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/lib.sh"

# PSS in MB of each process in the tree under $1, by name.
tree_pss() {
  local pid=$1 name child
  name=$(cat "/proc/$pid/comm" 2>/dev/null) || return
  awk -v n="$name" '/^Pss:/ { printf "%s %.0f\n", n, $2 / 1024 }' "/proc/$pid/smaps_rollup" 2>/dev/null
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree_pss "$child"; done
}

e2e_start_display 1280x1024x24 -br || exit 1
for tool in "$@"; do
  echo "== $tool"
  "$here/editor-openings.sh" "$tool" 11 2>&1 | tee "$e2e_dir/openings.txt"
  /usr/bin/python3 - "$e2e_dir/openings.txt" <<'PY'
import re, statistics, sys
times = [int(m.group(2)) for m in re.finditer(r"opening (\d+): the unit showed (\d+) ms", open(sys.argv[1]).read())]
if len(times) > 1:
    again = times[1:]
    print(f"first opening: unit after {times[0]} ms; reopenings ({len(again)}): median {statistics.median(again):.0f} ms, worst {max(again)} ms")
PY
  HOME="$e2e_dir/pss-home" "$tool" 1 50 0 >/dev/null 2>&1 &
  tool_pid=$!
  sleep 45
  tree_pss "$tool_pid" | awk '{ total += $2; print "  PSS " $0 " MB" } END { print "  PSS total " total " MB" }'
  wait "$tool_pid"
done
