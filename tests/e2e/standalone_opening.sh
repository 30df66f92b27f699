#!/usr/bin/env bash
# Opening the editor changes nothing: in the real standalone application (web view, JACK dummy
# device, fresh home folder) started on a saved state with the input stage off, the state saved
# after the window is closed again is the state it started from. The lit EQ lamp reads at least
# twice as bright as the unlit IN lamp in a screenshot of the web view. Then a second run
# double-clicks DRIVE, which goes back to 0 dB in the saved state and changes nothing else.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_begin --jack --home app tool artefacts -- "$@"

settings="$XDG_CONFIG_HOME/KAV BRV 720.settings"
"$tool" write "$settings" pre_in=0 drive=5 cc20=mix
"$tool" print "$settings" > "$e2e_dir/prepared.txt"

# Positions inside the window at its default size, in the hero framing.
drive_x=209 drive_y=566
in_lamp_x=213 in_lamp_y=374
eq_lamp_x=337 eq_lamp_y=273

# Mean luma (Rec. 709, 0..255) of the 13 x 13 pixels around a point of the window: a lamp's
# whole front at the default size.
luma() {
  convert "$1" -crop "13x13+$((X + $2 - 6))+$((Y + $3 - 6))" +repage -grayscale Rec709Luma -format "%[fx:round(mean*255)]" info:
}

e2e_open_at_hero "$app" "$artefacts/standalone_opening_first_intro.png"
shot="$artefacts/standalone_opening_hero.png"
import -window root "$shot"
lit=$(luma "$shot" $eq_lamp_x $eq_lamp_y)
unlit=$(luma "$shot" $in_lamp_x $in_lamp_y)
echo "lamp luma: EQ lit $lit, IN unlit $unlit"
[ "$lit" -ge $((2 * unlit)) ] && [ "$lit" -ge 100 ] || { echo "the lit lamp does not stand out: $lit against $unlit" >&2; exit 1; }
e2e_click_close "KAV BRV 720"
e2e_wait_for_exit
"$tool" print "$settings" > "$e2e_dir/opened.txt"
diff -u "$e2e_dir/prepared.txt" "$e2e_dir/opened.txt" || { echo "opening the editor changed the saved state" >&2; exit 1; }

e2e_open_at_hero "$app" "$artefacts/standalone_opening_second_intro.png"
# The application saves a couple of seconds after a change, so the reset shows in the file while
# it runs. A web view that draws a few frames a second on a loaded machine can take the two
# clicks for two single ones: the double-click (which changes nothing when repeated) gets up to
# three tries.
for attempt in 1 2 3; do
  xdotool mousemove $((X + drive_x)) $((Y + drive_y)) click --repeat 2 --delay 120 1
  for _ in $(seq 16); do
    sleep 0.5
    "$tool" print "$settings" 2>/dev/null | grep -qx "drive 0" && break 2
  done
  echo "the double-click on DRIVE was not taken at try $attempt" >&2
done
import -window root "$artefacts/standalone_opening_reset.png"
e2e_click_close "KAV BRV 720"
e2e_wait_for_exit
"$tool" print "$settings" > "$e2e_dir/reset.txt"
sed 's/^drive 5$/drive 0/' "$e2e_dir/prepared.txt" > "$e2e_dir/expected.txt"
diff -u "$e2e_dir/expected.txt" "$e2e_dir/reset.txt" || { echo "a double-click on DRIVE did not reset it alone" >&2; exit 1; }
echo "opening changed nothing; the lit lamp is $lit against $unlit; a double-click put DRIVE back to 0 dB"
