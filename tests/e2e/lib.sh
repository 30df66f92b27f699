# Shared pieces of the end-to-end tests: a private JACK dummy server, a private X display, a
# fresh home folder, and the application started inside them, brought up together by e2e_begin.
# Everything is torn down on exit.

e2e_dir=$(mktemp -d "${TMPDIR:-/tmp}/brv720-e2e.XXXXXX")
e2e_pids=()

# Processes stop in the order of e2e_pids: clients (the application, jalv) stand before the
# servers (JACK, X) so that they leave first; a JACK server gone first leaves its clients'
# semaphores behind in /dev/shm, and those of this test's server are removed here as well.
e2e_cleanup() {
  local pid
  for pid in "${e2e_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    # A client stuck in a JACK call may never act on the request: it is killed after 5 s.
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "${JACK_DEFAULT_SERVER:-}" ]; then
    rm -f /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
  fi
  rm -rf "$e2e_dir"
}
trap e2e_cleanup EXIT

# A JACK server with the dummy driver gives the application an audio device on a machine
# without a sound card. JACK keeps one table of eight servers for the whole machine, and a
# server that was killed (a test interrupted or timed out) keeps its row until a server of the
# same name starts again: the names come from a small set, so that the next run takes such a row
# back instead of the table filling up for good. A name whose server is running is skipped.
e2e_start_jack() {
  export JACK_NO_AUDIO_RESERVATION=1
  local n jack_pid
  for n in 0 1 2 3; do
    export JACK_DEFAULT_SERVER="brv720-e2e-$n"
    jack_lsp >/dev/null 2>&1 && continue
    jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$e2e_dir/jack.log" 2>&1 &
    jack_pid=$!
    e2e_pids+=("$jack_pid")
    for _ in $(seq 50); do
      jack_lsp >/dev/null 2>&1 && return 0
      kill -0 "$jack_pid" 2>/dev/null || break
      sleep 0.2
    done
    break
  done
  # The clean-up must not touch the semaphores of a server that is someone else's.
  unset JACK_DEFAULT_SERVER
  echo "jackd did not start:" >&2; cat "$e2e_dir/jack.log" 2>/dev/null >&2
  return 1
}

# A home folder of the test's own: the user's settings and presets are never touched, whatever
# the environment's XDG folders say.
e2e_fresh_home() {
  export HOME="$e2e_dir/home"
  export XDG_CONFIG_HOME="$HOME/.config"
  export XDG_DATA_HOME="$HOME/.local/share"
  mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
}

# Starts a private X server with one screen of the given geometry (and any further Xvfb
# options) and points DISPLAY at it. The server takes a free display number itself and names it
# once it accepts clients: a number chosen beforehand could be taken, or still be answered by a
# server on its way out, by the time the server starts.
e2e_start_display() {
  local geometry=$1
  shift
  # An earlier display's number must not be read for this one's before this one writes its own.
  rm -f "$e2e_dir/display"
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp "$@" 3>"$e2e_dir/display" >"$e2e_dir/xvfb.log" 2>&1 &
  e2e_pids+=($!)
  for _ in $(seq 100); do
    [ -s "$e2e_dir/display" ] && break
    sleep 0.1
  done
  [ -s "$e2e_dir/display" ] || { echo "Xvfb did not start:" >&2; cat "$e2e_dir/xvfb.log" >&2; return 1; }
  export DISPLAY=":$(head -n 1 "$e2e_dir/display")"
}

# The usual start of a test: e2e_begin [--jack] [--home] [--display GEOMETRY] NAME... -- "$@"
# names the script's arguments (each NAME a variable set from the next argument; a name
# "artefacts" is also made a folder), then brings up what the options ask for: a JACK dummy
# server, a home of the test's own, a private X display of the given geometry.
e2e_begin() {
  local jack=0 home=0 geometry="" names=() name
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    case $1 in
      --jack) jack=1 ;;
      --home) home=1 ;;
      --display) geometry=$2; shift ;;
      *) names+=("$1") ;;
    esac
    shift
  done
  shift
  for name in "${names[@]}"; do
    [ $# -gt 0 ] || { echo "usage: $0 ${names[*]}" >&2; exit 2; }
    printf -v "$name" '%s' "$1"
    shift
  done
  [ -z "${artefacts:-}" ] || mkdir -p "$artefacts"
  [ "$jack" -eq 0 ] || e2e_start_jack || exit 1
  [ "$home" -eq 0 ] || e2e_fresh_home
  [ -z "$geometry" ] || e2e_start_display "$geometry" || exit 1
}

# Starts a private X server and runs the application on it; app_pid is the application's.
e2e_run_app() {
  e2e_start_display 1600x1200x24 || return 1
  "$@" >"$e2e_dir/app.log" 2>&1 &
  app_pid=$!
  e2e_pids=("$app_pid" "${e2e_pids[@]}")
}

# Whether the application is still running (an exited child stays a zombie until reaped).
e2e_app_alive() {
  local state
  state=$(ps -o stat= -p "$app_pid" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "${state:0:1}" != "Z" ]
}

# Waits up to ten seconds for the application to exit.
e2e_wait_for_exit() {
  for _ in $(seq 100); do
    e2e_app_alive || { wait "$app_pid" 2>/dev/null || true; return 0; }
    sleep 0.1
  done
  echo "the application did not quit:" >&2
  cat "$e2e_dir/app.log" >&2
  return 1
}

# Closes the application's window as a user does on a bare X server: a click on the close
# button that the window draws at the right of its title bar.
e2e_click_close() {
  local window X Y WIDTH HEIGHT SCREEN
  window=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
  xdotool mousemove $((X + WIDTH - 14)) $((Y + 12)) click 1
}

# Screenshots the display into $1 until the faceplate's green value texts show, that is until
# the page has revealed the unit (two minutes at most). Sets e2e_green to the count of them.
e2e_wait_for_unit() {
  e2e_green=0
  for _ in $(seq 60); do
    sleep 2
    import -window root "$1"
    e2e_green=$(convert "$1" -fuzz 12% -fill black +opaque "#5ff08f" -fill white -opaque "#5ff08f" -format "%[fx:round(mean*w*h)]" info:)
    [ "$e2e_green" -gt 300 ] && return 0
  done
  return 1
}

# Sets X and Y to the top-left corner of the application's window.
e2e_window_origin() {
  local window WIDTH HEIGHT SCREEN
  window=$(xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$window")"
}

# Starts the application ($1), waits for the page to reveal the unit (keeping that screenshot as
# $2), skips the tour and waits for the camera to rest in the hero framing. Sets X and Y to the
# window's top-left corner; the window is laid out the same way on every run.
e2e_open_at_hero() {
  e2e_run_app "$1"
  e2e_wait_for_unit "$2" || { echo "the page never showed the unit" >&2; return 1; }
  e2e_window_origin "KAV BRV 720"
  xdotool mousemove $((X + 564)) $((Y + 903)) click 1   # SKIP INTRO
  e2e_wait_for_stillness || { echo "the camera never settled in the hero framing" >&2; return 1; }
}

# Waits until two screenshots taken a second apart are the same, that is until the camera has
# come to rest (a minute at most: the page may render only a few frames a second).
e2e_wait_for_stillness() {
  local previous="$e2e_dir/still-a.png" current="$e2e_dir/still-b.png" changed
  import -window root "$previous"
  for _ in $(seq 60); do
    sleep 1
    import -window root "$current"
    changed=$(compare -metric AE -fuzz 2% "$previous" "$current" null: 2>&1 || true)
    [ "${changed%% *}" = "0" ] && return 0
    mv "$current" "$previous"
  done
  return 1
}

# Drags with the left button from ($1, $2) straight up by 5 px twelve times, a tenth of a second
# apart, as a hand turns a knob up by 60 px.
e2e_drag_up() {
  local step
  xdotool mousemove "$1" "$2" mousedown 1
  for step in $(seq 1 12); do
    xdotool mousemove "$1" $(($2 - 5 * step))
    sleep 0.1
  done
  sleep 0.5
  xdotool mouseup 1
}
