#!/usr/bin/env bash
# Starts the standalone application under Xvfb with a JACK dummy device and a fresh home
# folder, and checks that it is still running, with its JACK ports open, after 10 seconds.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_begin --jack --home app -- "$@"

e2e_run_app "$app"
sleep 10
if ! e2e_app_alive; then
  echo "the standalone application exited early:" >&2
  cat "$e2e_dir/app.log" >&2
  exit 1
fi
if ! jack_lsp | grep -q "^KAV BRV 720:out_1$"; then
  echo "the application did not open the JACK device" >&2
  exit 1
fi
echo "standalone ran for 10 s on the JACK dummy device"
