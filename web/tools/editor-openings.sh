#!/usr/bin/env bash
# The editor's openings in the real web view, on a virtual display: one instance's editor opened,
# closed and opened again, with screenshots of its area as fast as they can be taken. Prints, for
# each opening, how long after it the unit showed and how many screenshots showed the splash, and
# fails on a screenshot with a light patch in the editor's area (more than 2 % of it near white,
# read in cells of 16 pixels square: the web view's own white or its toolkit's light grey before
# the page paints; the thin white marks, texts and lamps of the unit, the tour and the splash
# mostly average out in a cell: at most 0.3 % of the cells on this machine), on a first opening
# without the splash, on a later one with it, on one that never showed the unit, and on one whose
# unit went from the screen after it showed (between the kept picture and the page's own frame).
#   web/tools/editor-openings.sh build/tests/brv720_editor_reopen [OPENINGS]
set -euo pipefail
tool=$1
openings=${2:-2}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/lib.sh"

e2e_fresh_home
shots="$e2e_dir/shots"
mkdir -p "$shots"
# A black root window: only the editor may bring light to its area.
e2e_start_display 1280x1024x24 -br

start=$(date +%s%3N)
"$tool" "$openings" 9 2 >"$e2e_dir/tool.log" 2>"$e2e_dir/tool.err" &
app_pid=$!
e2e_pids=("$app_pid" "${e2e_pids[@]}")
while e2e_app_alive; do
  import -window root -crop 640x880+0+0 "$shots/$(( $(date +%s%3N) - start )).png" 2>/dev/null || true
done
wait "$app_pid" || { echo "the editor tool failed:" >&2; cat "$e2e_dir/tool.err" >&2; exit 1; }

# Each shot: its time, the share of its 16-pixel cells near white, and its counts of the
# faceplate's green value texts and of white in the middle of the editor (the splash's logo and
# words).
for shot in "$shots"/*.png; do
  t=$(basename "$shot" .png)
  light=$(convert "$shot" -colorspace Gray -scale 40x55! -threshold 85% -format "%[fx:mean]" info:)
  green=$(convert "$shot" -fuzz 12% -fill black +opaque "#5ff08f" -fill white -opaque "#5ff08f" -format "%[fx:round(mean*w*h)]" info:)
  white=$(convert "$shot" -crop 400x300+120+290 -colorspace Gray -threshold 85% -format "%[fx:round(mean*w*h)]" info:)
  echo "$t $light $green $white"
done | sort -n >"$e2e_dir/shots.txt"

/usr/bin/python3 - "$e2e_dir/tool.log" "$e2e_dir/shots.txt" "$openings" <<'PY'
import sys
events = [line.split() for line in open(sys.argv[1])]
opened = {int(i): float(t) for what, i, t in events if what == "open"}
closed = {int(i): float(t) for what, i, t in events if what == "close"}
shots = [tuple(float(v) for v in line.split()) for line in open(sys.argv[2])]
failures = []
for t, light, green, white in shots:
    if light > 0.02:
        failures.append(f"a light patch in the editor's area {t:.0f} ms after the start ({light:.0%} of it near white)")
for i in range(1, int(sys.argv[3]) + 1):
    during = [s for s in shots if opened[i] <= s[0] <= closed[i]]
    unit = [t for t, light, green, white in during if green > 300]
    splash = [t for t, light, green, white in during if green <= 300 and white > 800]
    if not unit:
        failures.append(f"opening {i}: the unit never showed ({len(during)} screenshots)")
        continue
    print(f"opening {i}: the unit showed {unit[0] - opened[i]:.0f} ms after it; "
          f"{len(splash)} screenshots of the splash among {len(during)}")
    # Once a later opening has shown it (a kept picture first, then the page's own frames), the
    # unit stays until the closing; a screenshot begun just before it may already catch the
    # window going. (A first opening's tour comes close to parts of it.)
    gone = [t for t, light, green, white in during if i > 1 and unit[0] < t < closed[i] - 500 and green <= 300]
    if gone:
        failures.append(f"opening {i}: the unit went from the screen {gone[0] - opened[i]:.0f} ms after it, having shown")
    if i == 1 and not splash:
        failures.append("the first opening showed no splash")
    if i > 1 and splash:
        failures.append(f"opening {i} showed the splash ({len(splash)} screenshots)")
for f in failures:
    print("FAILED: " + f)
sys.exit(1 if failures else 0)
PY
