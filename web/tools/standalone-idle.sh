#!/usr/bin/env bash
# Prints what the built standalone costs, under Xvfb with the JACK dummy server, in the hero
# framing after the tour was skipped. Screenshots of the intro and of the hero framing go to the
# artefacts folder.
#   idle        the CPU time of the application and its web view's processes over 20 s with
#               silent input (the dummy server feeds silence);
#   needle      the same with programme material played into the input (jack-program.py beside
#               this script), so the VU needle never rests;
#   soak [MIN]  MIN minutes (10 by default) of programme material with DRIVE dragged up and back
#               every five seconds, printing at the end of each minute the web process's resident
#               memory and the CPU share of that minute;
#   drag        the frames the web view draws a second while DRIVE is dragged up and down with
#               the mouse (a step every 16 ms, for 4 s, silent input), counted from the X
#               server's damage reports (damage-frames.py beside this script), and the CPU share;
#   curve-idle  as idle, with the curve view open (CURVE in the preset bar);
#   curve       as needle, with the curve view closed and open in turns (20 s each, three times),
#               so that its spectrum moves too while it is open, and the mean difference it makes.
#
#   web/tools/standalone-idle.sh build/source/Brv720_artefacts/Release/Standalone/"KAV BRV 720" /tmp/shots [idle|needle|soak [MIN]|drag|curve-idle|curve]
set -euo pipefail
app=$1
artefacts=$2
mode=${3:-idle}
minutes=${4:-10}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../../tests/e2e/lib.sh"
case $mode in idle|needle|soak|drag|curve-idle|curve) ;; *) echo "unknown mode $mode" >&2; exit 2 ;; esac

# User and system CPU ticks of a process and each of its descendants, a line each ("pid ticks
# name"). The fields are counted after the name, which may hold spaces (the application's does).
tree_ticks_each() {
  local pid=$1 child ticks
  ticks=$(awk '{ sub(/.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null) || return 0
  echo "$pid $ticks $(cat "/proc/$pid/comm" 2>/dev/null)"
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do tree_ticks_each "$child"; done
}

# Their sum over the whole tree.
tree_ticks() {
  tree_ticks_each "$1" | awk '{ total += $2 } END { print total + 0 }'
}

# The web process is a grandchild: the application forks a child that runs the web view.
web_process_rss_kb() {
  local child pid
  for child in $(pgrep -P "$app_pid"); do
    pid=$(pgrep -P "$child" WebKitWebProces | head -n 1)
    [ -n "$pid" ] && awk '/^VmRSS/ { print $2 }' "/proc/$pid/status" && return
  done
}

e2e_start_jack
e2e_fresh_home
# The framework's standalone window mutes the input until the user says otherwise, and shows a
# notification bar above the editor while it does.
top=60
if [ "$mode" != idle ] && [ "$mode" != curve-idle ] && [ "$mode" != drag ]; then
  cat > "$XDG_CONFIG_HOME/KAV BRV 720.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
XML
  top=30
fi
# Positions inside the window at its default size.
skip_x=564 skip_y=$((top + 843))
drive_x=209 drive_y=$((top + 506))
curve_x=498 curve_y=$((top + 72))

mkdir -p "$artefacts"
e2e_run_app "$app"
e2e_wait_for_unit "$artefacts/standalone_idle_intro.png" || { echo "the page never showed the unit" >&2; exit 1; }
e2e_window_origin "KAV BRV 720"
xdotool mousemove $((X + skip_x)) $((Y + skip_y)) click 1
e2e_wait_for_stillness || { echo "the camera never settled in the hero framing" >&2; exit 1; }
sleep 3
import -window root "$artefacts/standalone_idle_hero.png"

# The share of one core that the application and its web view took since the ticks given.
cpu_since() {
  awk -v t=$(($(tree_ticks "$app_pid") - $1)) -v hz="$(getconf CLK_TCK)" -v s="$2" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

# Programme material into the input. JACK drops a client whose process callback is held up too
# long, as a loaded machine can: a turn measured after that would measure a resting needle, so
# the programme is started again whenever it is no longer connected.
play_programme() {
  jack_lsp -c "KAV BRV 720:in_1" 2>/dev/null | grep -q '^ *brv720-program:' && return
  /usr/bin/python3 "$here/jack-program.py" "KAV BRV 720" &
  e2e_pids=("$!" "${e2e_pids[@]}")
  sleep 3
}

if [ "$mode" != idle ] && [ "$mode" != curve-idle ] && [ "$mode" != drag ]; then
  play_programme
  import -window root "$artefacts/standalone_needle.png"
fi

# Prints the share of one core the application and its web view take over 20 s, in all and per
# process, after the label given.
measure() {
  local before
  before=$(tree_ticks "$app_pid")
  tree_ticks_each "$app_pid" >"$e2e_dir/ticks-before"
  sleep 20
  tree_ticks_each "$app_pid" >"$e2e_dir/ticks-after"
  echo "$1: $(cpu_since "$before" 20) % of one core (application and web view, 20 s)"
  awk -v hz="$(getconf CLK_TCK)" 'NR == FNR { was[$1] = $2; next }
    { t = $2 - was[$1]; $1 = $2 = ""; sub(/^ +/, ""); printf "  %s: %.1f %%\n", $0, 100 * t / hz / 20 }' "$e2e_dir/ticks-before" "$e2e_dir/ticks-after"
}

# Clicks CURVE in the preset bar and leaves the pointer where it shows nothing.
toggle_curve() {
  xdotool mousemove $((X + curve_x)) $((Y + curve_y)) click 1 sleep 0.3 mousemove $((X + 5)) $((Y + top + 840))
  sleep 2
}

if [ "$mode" = curve-idle ]; then
  toggle_curve
fi

if [ "$mode" = curve ]; then
  # The view's own cost is the difference it makes: closed and open in turns, three times each.
  for _ in 1 2 3; do
    play_programme
    measure "the needle moving, the curve view closed"
    toggle_curve
    [ -e "$artefacts/standalone_curve.png" ] || import -window root "$artefacts/standalone_curve.png"
    play_programme
    measure "the needle moving, the curve view open"
    toggle_curve
  done | tee "$e2e_dir/turns.txt"
  awk -F': ' '/curve view closed:/ { c += $2; n++ } /curve view open:/ { o += $2 }
    END { printf "mean of %d turns: closed %.1f %%, open %.1f %%, the view costs %+.1f %% of one core\n", n, c / n, o / n, (o - c) / n }' "$e2e_dir/turns.txt"
elif [ "$mode" = drag ]; then
  # DRIVE moves a step for each 15 pixels: a step every 16 ms, ten up and ten down, asks for more
  # frames than the web view can draw.
  steps=()
  for _ in $(seq 10); do steps+=(mousemove_relative -- 0 -15 sleep 0.016); done
  for _ in $(seq 10); do steps+=(mousemove_relative -- 0 15 sleep 0.016); done
  /usr/bin/python3 "$here/damage-frames.py" 4 "$X" "$((Y + top))" 640 880 >"$e2e_dir/frames.txt" &
  counter=$!
  before=$(tree_ticks "$app_pid")
  xdotool mousemove $((X + drive_x)) $((Y + drive_y)) mousedown 1
  # Strokes of about 0.4 s each, for 4.4 s: the counter's 4 s lie inside them.
  xdotool "${steps[@]}" "${steps[@]}" "${steps[@]}" "${steps[@]}" "${steps[@]}" "${steps[@]}" "${steps[@]}" "${steps[@]}" "${steps[@]}" "${steps[@]}" "${steps[@]}"
  xdotool mouseup 1
  wait "$counter"
  read -r frames seconds <"$e2e_dir/frames.txt"
  echo "DRIVE dragged: $(awk -v f="$frames" -v s="$seconds" 'BEGIN { printf "%.1f", f / s }') frames a second drawn in the editor, $(cpu_since "$before" 4.4) % of one core (application and web view)"
elif [ "$mode" != soak ]; then
  input=$(case $mode in idle|curve-idle) echo "silent input" ;; *) echo "the needle moving" ;; esac)
  view=$(case $mode in curve-idle) echo ", the curve view open" ;; esac)
  measure "standalone in the hero framing with $input$view"
else
  for minute in $(seq "$minutes"); do
    before=$(tree_ticks "$app_pid")
    end=$((SECONDS + 60))
    while [ $SECONDS -lt $end ]; do
      xdotool mousemove $((X + drive_x)) $((Y + drive_y)) mousedown 1 mousemove_relative 0 -30 mouseup 1
      sleep 5
      xdotool mousemove $((X + drive_x)) $((Y + drive_y)) mousedown 1 mousemove_relative 0 30 mouseup 1
      sleep 5
    done
    echo "minute $minute: web process resident memory $(web_process_rss_kb) kB, $(cpu_since "$before" 60) % of one core"
  done
fi
e2e_click_close "KAV BRV 720"
e2e_wait_for_exit
