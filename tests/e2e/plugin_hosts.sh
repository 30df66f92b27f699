#!/usr/bin/env bash
# The built VST3 and LV2 loaded by a host (the framework's headless plug-in hosting), set up and
# run on a file, give the very bytes that brv720-render gives for the same settings, for the
# VST3 also after its state has been saved and restored into a fresh instance. (The framework's
# LV2 hosting sends a fresh instance its own default parameter values after a restore, so the
# LV2 restore is proven in jalv instead, by the lv2_in_jalv test.)
set -euo pipefail
host=$1
render=$2
artefacts=$3
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

vst3="$artefacts/VST3/KAV BRV 720.vst3"
lv2="$artefacts/LV2/KAV BRV 720.lv2"
sox -n -r 44100 -c 2 -e floating-point -b 32 "$e2e_dir/in.wav" synth 2 pinknoise vol 0.7

check() {
  local label=$1 plugin=$2 restore=$3
  shift 3
  "$render" "$e2e_dir/in.wav" "$e2e_dir/render.wav" --format wav32f --block 300 "$@" 2>/dev/null
  "$host" "$plugin" "$e2e_dir/in.wav" "$e2e_dir/host.wav" --block 300 $restore "$@" 2>/dev/null
  if cmp -s "$e2e_dir/render.wav" "$e2e_dir/host.wav"; then
    echo "same bytes: $label $restore $*"
  else
    echo "different output: $label $restore $*" >&2
    return 1
  fi
}

full=(--set drive=6 --set sat=6 --set hpf=80 --set mix=80 --set output=-2 --set lf_gain=3 --set mid_gain=-4 --set hf_gain=2.5 --set mid_freq=2500)
switches=(--set pre_in=0 --set eq_in=1 --set sat=7.5 --set hf_q=2)
check VST3 "$vst3" "" "${full[@]}"
check VST3 "$vst3" --restore "${full[@]}"
check VST3 "$vst3" "" "${switches[@]}"
check VST3 "$vst3" --restore "${switches[@]}"
check LV2 "$lv2" "" "${full[@]}"
check LV2 "$lv2" "" "${switches[@]}"
