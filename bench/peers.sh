#!/usr/bin/env bash
# Times our processor beside the channel-strip and equaliser plug-ins users would pick instead,
# all loaded as LV2 through the framework's hosting, on the same 60 s file of stereo pink noise
# at 48 kHz, held in memory and processed in place so that only the plug-ins' time counts.
# Prints real-time factors at blocks of 32, 256 and 1024 frames, and each one's ratio to ours.
# Each figure is the best of three runs: the machines are shared, and a neighbour's load only
# ever slows a run down.
#   bench/peers.sh [build folder]
#
# Each peer runs twice: at its defaults (LSP's and Calf's equalisers then have every band
# switched off), and engaged like our full chain: high-pass at 80 Hz, low shelf +3 dB at 120 Hz,
# bell -4 dB at 1.5 kHz, high shelf +2.5 dB at 8 kHz and an air band +1 dB at 14 kHz, the
# saturator driven at 80 % mix. An equaliser and a saturator in series do what our chain does,
# so the last row times the two Calf plug-ins one after the other.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
host="$build/tools/host/brv720_host_artefacts/Release/brv720_host"
ours="$build/source/Brv720_artefacts/Release/LV2/KAV BRV 720.lv2"
noise="$build/bench/pink-noise-60s.wav"
blocks=(32 256 1024)

if [ ! -f "$noise" ]; then
  mkdir -p "$(dirname "$noise")"
  # -R: the same noise on every run.
  sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$noise" synth 60 pinknoise gain -6
fi

lsp=http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo
calfEq=http://calf.sourceforge.net/plugins/Equalizer8Band
fil4="http://gareus.org/oss/lv2/fil4#stereo"
calfSat=http://calf.sourceforge.net/plugins/Saturator

ourChain="drive=6 sat=6 hpf=80 mix=80 output=-2 lf_gain=3 mid_gain=-4 hf_gain=2.5"
lspChain="ft_0=2 f_0=80 q_0=0.7 ft_1=5 f_1=120 g_1=1.41 q_1=0.7 ft_2=1 f_2=1500 g_2=0.63 q_2=0.7
          ft_3=3 f_3=8000 g_3=1.33 q_3=0.7 ft_4=3 f_4=14000 g_4=1.12 q_4=0.7"
calfEqChain="hp_active=1 hp_mode=0 hp_freq=80 ls_active=1 ls_freq=120 ls_level=1.41 p1_active=1 p1_freq=1500
             p1_level=0.63 hs_active=1 hs_freq=8000 hs_level=1.33 p2_active=1 p2_freq=14000 p2_level=1.12"
fil4Chain="HighPass=1 HPfreq=80 LSsec=1 LSfreq=120 LSgain=3 sec1=1 freq1=1500 gain1=-4 sec2=1 freq2=14000
           gain2=1 sec3=0 sec4=0 HSsec=1 HSfreq=8000 HSgain=2.5"
calfSatChain="drive=6 mix=0.8"

# factor PLUGIN BLOCK [id=value ...]: the best real-time factor of three runs, or 0 when the
# plug-in cannot run.
factor() {
  local plugin=$1 block=$2 sets=() best=0 f
  shift 2
  for s in "$@"; do sets+=(--set "$s"); done
  for _ in 1 2 3; do
    f=$("$host" --time "$plugin" "$block" "$noise" "${sets[@]}" 2>/dev/null || echo 0)
    best=$(awk -v a="$f" -v b="$best" 'BEGIN { print (a > b ? a : b) }')
  done
  echo "$best"
}

declare -A ourFactor
row() {
  local name=$1 line
  shift
  line=$(printf '%-46s' "$name")
  for block in "${blocks[@]}"; do
    local f
    f=$("$@" "$block")
    if [ -z "${ourFactor[$block]:-}" ]; then
      ourFactor[$block]=$f
      line+=$(printf ' %10sx          ' "$f")
    else
      line+=$(printf ' %10sx (%5s)  ' "$f" "$(awk -v a="$f" -v b="${ourFactor[$block]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')")
    fi
  done
  echo "$line"
}

# run PLUGIN SETTINGS BLOCK
run() { local plugin=$1 sets=$2 block=$3; factor "$plugin" "$block" $sets; }
# inSeries PLUGIN SETTINGS PLUGIN SETTINGS BLOCK: two plug-ins one after the other.
inSeries() {
  local a b
  a=$(factor "$1" "$5" $2)
  b=$(factor "$3" "$5" $4)
  awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", (a > 0 && b > 0 ? 1 / (1 / a + 1 / b) : 0) }'
}

printf '%-46s %-22s %-22s %-22s\n' "real-time factor (ratio to ours)" "block 32" "block 256" "block 1024"
row "KAV BRV 720, full chain" run "$ours" "$ourChain"
row "LSP para equalizer x16 (IIR), defaults" run "$lsp" ""
row "LSP para equalizer x16 (IIR), 5 bands" run "$lsp" "$lspChain"
row "Calf Equalizer 8 band, defaults" run "$calfEq" ""
row "Calf Equalizer 8 band, 5 bands" run "$calfEq" "$calfEqChain"
row "x42 fil4, defaults" run "$fil4" ""
row "x42 fil4, 5 bands" run "$fil4" "$fil4Chain"
row "Calf Saturator, defaults" run "$calfSat" ""
row "Calf Saturator, driven" run "$calfSat" "$calfSatChain"
row "Calf Equalizer 8 band + Saturator in series" inSeries "$calfEq" "$calfEqChain" "$calfSat" "$calfSatChain"
