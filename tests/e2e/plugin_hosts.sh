#!/usr/bin/env bash
# The built VST3 and LV2 loaded by a host (the framework's headless plug-in hosting), set up and
# run on a file, sound as brv720-render renders it with the same settings (for the VST3
# also with a factory preset chosen from its program list), for the
# VST3 also after its state has been saved and restored into a fresh instance. (The framework's
# LV2 hosting sends a fresh instance its own default parameter values after a restore, so the
# LV2 restore is proven in jalv instead, by the lv2_in_jalv test.)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
e2e_begin host render bundles -- "$@"

vst3="$bundles/VST3/KAV BRV 720.vst3"
lv2="$bundles/LV2/KAV BRV 720.lv2"
sox -n -r 44100 -c 2 -e floating-point -b 32 "$e2e_dir/in.wav" synth 2 pinknoise vol 0.7

# The renderer's effect is settled from the first sample; the host's plug-in has run for two
# seconds before the file, its fades and glides all but done. The two outputs agree to far below
# anything audible (-120 dBFS), though not always to the last bit.
same() {
  local label=$1 peak
  peak=$(sox -m -v 1 "$e2e_dir/render.wav" -v -1 "$e2e_dir/host.wav" -n stats 2>&1 | awk '/^Pk lev dB/ { print $4 }')
  if [ -n "$peak" ] && { [ "$peak" = "-inf" ] || awk -v p="$peak" 'BEGIN { exit !(p < -120) }'; }; then
    echo "same sound: $label (difference $peak dBFS)"
  else
    echo "different output: $label (difference ${peak:-unknown} dBFS)" >&2
    return 1
  fi
}

check() {
  local label=$1 plugin=$2 restore=$3
  shift 3
  "$render" "$e2e_dir/in.wav" "$e2e_dir/render.wav" --format wav32f --block 300 "$@" >/dev/null 2>&1
  "$host" "$plugin" "$e2e_dir/in.wav" "$e2e_dir/host.wav" --block 300 $restore "$@" 2>/dev/null
  same "$label $restore $*"
}

full=(--set drive=6 --set sat=6 --set hpf=80 --set mix=80 --set output=-2 --set lf_gain=3 --set mid_gain=-4 --set hf_gain=2.5 --set mid_freq=2500)
switches=(--set pre_in=0 --set eq_in=1 --set sat=7.5 --set hf_q=2)
check VST3 "$vst3" "" "${full[@]}"
check VST3 "$vst3" --restore "${full[@]}"
check VST3 "$vst3" "" "${switches[@]}"
check VST3 "$vst3" --restore "${switches[@]}"
check LV2 "$lv2" "" "${full[@]}"
check LV2 "$lv2" "" "${switches[@]}"

# The VST3's programs, as a host lists them: the factory presets by name, in the table's order.
"$host" --programs "$vst3" >"$e2e_dir/programs.txt"
python3 - "$here/../../source/plugin/presets.json" "$e2e_dir/programs.txt" <<'PY'
import json, sys
names = [p["name"] for p in json.load(open(sys.argv[1], encoding="utf-8"))["presets"]]
listed = open(sys.argv[2], encoding="utf-8").read().splitlines()
if listed[:-1] != names or listed[-1] != "current 0":
    sys.exit(f"the host lists {listed[:3]}... ({len(listed) - 1} programs, {listed[-1]}), not the {len(names)} factory presets")
print(f"the host lists the {len(names)} factory presets as programs, INIT first and current")
PY
warm=$(grep -nx "Warm Vox" "$e2e_dir/programs.txt" | cut -d: -f1)
warm=$((warm - 1))

# A program chosen in the host sounds as the preset does; a state changed from it and restored
# keeps its change even when the host sets the program it last saw again.
"$render" "$e2e_dir/in.wav" "$e2e_dir/render.wav" --format wav32f --block 300 --preset "Warm Vox" >/dev/null 2>&1
"$host" "$vst3" "$e2e_dir/in.wav" "$e2e_dir/host.wav" --block 300 --program "$warm" 2>/dev/null
same "program $warm (Warm Vox)"
"$render" "$e2e_dir/in.wav" "$e2e_dir/render.wav" --format wav32f --block 300 --preset "Warm Vox" --set drive=9 >/dev/null 2>&1
"$host" "$vst3" "$e2e_dir/in.wav" "$e2e_dir/host.wav" --block 300 --program "$warm" --set drive=9 --restore 2>/dev/null
same "program $warm, drive changed, restored and the program set again"
