#!/usr/bin/env bash
# Prints the offline renderer's figures, with the full chain engaged at block 256, in one run: a
# 10-minute stereo 48 kHz file, and a batch of 16 one-minute files, each with one job and with
# two side by side: wall time, times real time and peak memory (the renderer streams, so the
# peak should not grow with the length), and the batch's two-job time as a share of its one-job
# time.
#   bench/render_figures.sh [build folder]
set -euo pipefail
build=${1:-build}
render="$build/source/brv720-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

chain=(--set drive=6 --set sat=6 --set hpf=80 --set mix=80 --set output=-2
       --set lf_gain=3 --set mid_gain=-4 --set hf_gain=2.5 --block 256 --quiet)
mkdir -p "$work/long" "$work/stems"
sox -n -r 48000 -c 2 -b 24 "$work/long/mix.wav" synth 600 pinknoise vol 0.5
for i in $(seq -w 1 16); do
  sox -n -r 48000 -c 2 -b 24 "$work/stems/stem$i.wav" synth 60 pinknoise vol 0.5
done

# Runs one render and prints its line; sets seconds to its wall time.
measure() {
  local label=$1 audio=$2 jobs=$3 inputs=$4 kilobytes
  rm -rf "$work/out"
  /usr/bin/time -f "%e %M" -o "$work/time" "$render" "$inputs" --out-dir "$work/out" --jobs "$jobs" "${chain[@]}" >/dev/null
  read -r seconds kilobytes < "$work/time"
  awk -v l="$label" -v j="$jobs" -v a="$audio" -v s="$seconds" -v k="$kilobytes" \
    'BEGIN { printf "%-34s --jobs %d: %7.2f s wall, %7.1fx real time, peak memory %6.1f MiB\n", l, j, s, a / s, k / 1024 }'
}
for jobs in 1 2; do
  measure "one 10-min stereo 48 kHz file" 600 "$jobs" "$work/long"
done
measure "16 one-minute stereo 48 kHz files" 960 1 "$work/stems"
one=$seconds
measure "16 one-minute stereo 48 kHz files" 960 2 "$work/stems"
awk -v a="$one" -v b="$seconds" 'BEGIN { printf "the batch with 2 jobs takes %.2f of its time with 1\n", b / a }'
