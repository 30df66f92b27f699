#!/usr/bin/env bash
# Times our processor beside the channel-strip and equaliser plug-ins users would pick instead,
# all loaded as LV2 through the framework's hosting, on the same 60 s of stereo noise at 48 kHz,
# counting only the time inside processBlock. Prints real-time factors and each one's ratio to ours.
#   bench/peers.sh [build folder] [seconds]
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-60}
host="$build/tools/host/brv720_host_artefacts/Release/brv720_host"
ours="$build/source/Brv720_artefacts/Release/LV2/KAV BRV 720.lv2"
chain=(--set drive=6 --set sat=6 --set hpf=80 --set mix=80 --set output=-2 --set lf_gain=3 --set mid_gain=-4 --set hf_gain=2.5)
peers=(
  "LSP para equalizer x16 (IIR)|http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo"
  "Calf Equalizer 8 band|http://calf.sourceforge.net/plugins/Equalizer8Band"
  "x42 fil4|http://gareus.org/oss/lv2/fil4#stereo"
  "Calf Saturator|http://calf.sourceforge.net/plugins/Saturator"
)

printf '%-32s %8s %8s %8s\n' "plug-in (real-time factor)" "block 32" "256" "1024"
declare -A ourFactor
row="KAV BRV 720 (full chain)"
line=$(printf '%-32s' "$row")
for block in 32 256 1024; do
  ourFactor[$block]=$("$host" --time "$ours" "$block" "$seconds" "${chain[@]}")
  line+=$(printf ' %7sx' "${ourFactor[$block]}")
done
echo "$line"
for peer in "${peers[@]}"; do
  name=${peer%%|*} uri=${peer#*|}
  line=$(printf '%-32s' "$name")
  for block in 32 256 1024; do
    factor=$("$host" --time "$uri" "$block" "$seconds" 2>/dev/null || echo 0)
    ratio=$(awk -v a="$factor" -v b="${ourFactor[$block]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
    line+=$(printf ' %7sx (%s of ours)' "$factor" "$ratio")
  done
  echo "$line"
done
