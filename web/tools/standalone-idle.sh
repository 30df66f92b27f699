#!/usr/bin/env bash
# Prints what the built standalone costs at rest: the CPU time of the application and its web
# view's processes over 20 s in the hero framing with silent input (the JACK dummy server feeds
# it silence), after the tour was skipped. With a minutes argument it instead runs that long
# with DRIVE dragged up and back every five seconds and prints the web process's resident memory
# at the end of each minute (the dummy server's input is silent, so the needle rests). Screenshots
# of the intro and of the hero framing go to the artefacts folder.
#
#   web/tools/standalone-idle.sh build/source/Brv720_artefacts/Release/Standalone/"KAV BRV 720" /tmp/shots [minutes]
set -euo pipefail
app=$1
artefacts=$2
minutes=${3:-0}
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tests/e2e/lib.sh"

# Positions inside the window at its default size.
skip_x=564 skip_y=903
drive_x=209 drive_y=566

# User and system CPU ticks of a process and all its descendants.
tree_ticks() {
  local pid=$1 total child
  total=$(awk '{ print $14 + $15 }' "/proc/$pid/stat" 2>/dev/null || echo 0)
  for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
    total=$((total + $(tree_ticks "$child")))
  done
  echo "$total"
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
mkdir -p "$artefacts"
e2e_run_app "$app"
e2e_wait_for_unit "$artefacts/standalone_idle_intro.png" || { echo "the page never showed the unit" >&2; exit 1; }
e2e_window_origin "KAV BRV 720"
xdotool mousemove $((X + skip_x)) $((Y + skip_y)) click 1
e2e_wait_for_stillness || { echo "the camera never settled in the hero framing" >&2; exit 1; }
sleep 3
import -window root "$artefacts/standalone_idle_hero.png"

if [ "$minutes" -eq 0 ]; then
  hz=$(getconf CLK_TCK)
  before=$(tree_ticks "$app_pid")
  sleep 20
  after=$(tree_ticks "$app_pid")
  echo "standalone idle in the hero framing: $(awk -v t=$((after - before)) -v hz="$hz" 'BEGIN { printf "%.1f", 100 * t / hz / 20 }') % of one core (application and web view, 20 s)"
else
  for minute in $(seq "$minutes"); do
    end=$((SECONDS + 60))
    while [ $SECONDS -lt $end ]; do
      xdotool mousemove $((X + drive_x)) $((Y + drive_y)) mousedown 1 mousemove_relative 0 -30 mouseup 1
      sleep 5
      xdotool mousemove $((X + drive_x)) $((Y + drive_y)) mousedown 1 mousemove_relative 0 30 mouseup 1
      sleep 5
    done
    echo "minute $minute: web process resident memory $(web_process_rss_kb) kB"
  done
fi
e2e_click_close "KAV BRV 720"
e2e_wait_for_exit
