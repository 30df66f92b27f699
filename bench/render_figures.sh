#!/usr/bin/env bash
# Prints the offline renderer's figures: real-time factor on 60 s of stereo 48 kHz noise with the
# full chain engaged, and peak memory for a 1-minute and a 10-minute file (it streams, so the
# peak should not grow with the length).
#   bench/render_figures.sh [build folder]
set -euo pipefail
build=${1:-build}
render="$build/source/brv720-render"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

chain=(--set drive=6 --set sat=6 --set hpf=80 --set mix=80 --set output=-2
       --set lf_gain=3 --set mid_gain=-4 --set hf_gain=2.5)
for minutes in 1 10; do
  sox -n -r 48000 -c 2 -b 24 "$work/in$minutes.wav" synth $((minutes * 60)) pinknoise vol 0.5
  /usr/bin/time -f "%e %M" -o "$work/time$minutes" "$render" "$work/in$minutes.wav" "$work/out$minutes.wav" "${chain[@]}" --block 256
  read -r seconds kilobytes < "$work/time$minutes"
  awk -v m="$minutes" -v s="$seconds" -v k="$kilobytes" \
    'BEGIN { printf "%2d min stereo 48 kHz, full chain, block 256: %6.2f s wall, %7.1fx real time, peak memory %.1f MiB\n", m, s, m * 60 / s, k / 1024 }'
done
