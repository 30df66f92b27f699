#!/usr/bin/env bash
# Every end-to-end run starts its own JACK server. A run killed outright (interrupted, or timed
# out) leaves its server's row in JACK's table of servers, which holds eight for the whole
# machine: after nine such runs, each a process of its own, the next run's server still starts.
set -euo pipefail
lib="$(cd "$(dirname "$0")" && pwd)/lib.sh"

for run in $(seq 9); do
  # SIGKILL, as a timeout does: the server never takes its row out of the table.
  bash -c '. "$1"; e2e_start_jack; kill -KILL "${e2e_pids[0]}"' _ "$lib" \
    || { echo "run $run: the JACK server did not start" >&2; exit 1; }
done

. "$lib"
e2e_start_jack
jack_lsp | grep -q '^system:capture_1$' || { echo "the last server has no ports" >&2; exit 1; }
