#!/usr/bin/env bash
# The frosted glass in the real web view: in the standalone application under Xvfb (JACK dummy
# device, fresh home folder), open the preset browser over the hero framing and compare the fine
# detail of the screen beside the browser's panel with the same bands before it opened. The
# overlay's tint alone keeps about 0.3 of it (the web view draws no backdrop-filter); blurred, it
# keeps a few hundredths. Keeps both screenshots.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_begin --jack --home app artefacts -- "$@"

e2e_open_at_hero "$app" "$artefacts/standalone_glass_intro.png"
before="$artefacts/standalone_glass_hero.png"
after="$artefacts/standalone_glass_browser.png"
import -window root "$before"
xdotool mousemove $((X + 476)) $((Y + 96)) click 1    # BROWSE
xdotool mousemove 0 0                                 # no tooltip

# The mean difference between a band and itself blurred a little: its fine detail.
detail() {
  convert "$1" -crop "$2" +repage -colorspace gray \( +clone -blur 0x2 \) -compose difference -composite \
    -format "%[fx:mean]" info:
}
# Above and below the browser's panel: the chassis' top edge and the preset bar; its feet,
# the readout and the hint. On a busy machine the browser may take a while to show.
bands=("640x100+$((X + 4))+$((Y + 60))" "640x100+$((X + 4))+$((Y + 830))")
for _ in $(seq 30); do
  sleep 1
  import -window root "$after"
  report=()
  blurred=1
  for band in "${bands[@]}"; do
    open=$(detail "$before" "$band")
    covered=$(detail "$after" "$band")
    ratio=$(awk -v a="$covered" -v b="$open" 'BEGIN { printf "%.3f", a / b }')
    report+=("band $band: detail $open before the browser opened, $covered behind it (ratio $ratio)")
    awk -v r="$ratio" 'BEGIN { exit !(r < 0.15) }' || blurred=0
  done
  [ "$blurred" -eq 1 ] && break
done
printf '%s\n' "${report[@]}"
[ "$blurred" -eq 1 ] || { echo "the scene behind the browser is not blurred" >&2; exit 1; }
