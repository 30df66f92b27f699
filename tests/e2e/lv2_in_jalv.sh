#!/usr/bin/env bash
# The LV2 build in a real LV2 host: jalv under a JACK dummy server. It runs for ten seconds and
# exits cleanly; started from a saved state that binds controller 20 to drive and sets drive to
# -18 dB (both restored, as the level shows), it hears controller messages over JACK MIDI:
# controller 20 at 127 puts drive at +18 dB, 36 dB louder, and an unbound controller changes
# nothing. It lists the bundle's 51 factory presets by name; one loaded by its URI from jalv's
# prompt is in effect, as the level shows, and leaves the state's binding working.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
e2e_begin --jack bundle_dir tool -- "$@"

export LV2_PATH="$bundle_dir"
uri="urn:kav-audio:brv720"

# Ten seconds, then stdin closes and jalv quits.
( sleep 10 | timeout 40 jalv -n brv720-plain "$uri" >"$e2e_dir/plain.log" 2>&1 ) && plain=0 || plain=$?
[ "$plain" -eq 0 ] || { echo "jalv exited with $plain" >&2; cat "$e2e_dir/plain.log" >&2; exit 1; }
echo "jalv ran the plug-in for 10 s and exited cleanly"

# A saved plug-in state with the binding, as an LV2 host keeps it.
state="$e2e_dir/state"
mkdir -p "$state"
cat > "$state/manifest.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .
<state.ttl> a pset:Preset ; lv2:appliesTo <$uri> ; rdfs:seeAlso <state.ttl> .
TTL
cat > "$state/state.ttl" <<TTL
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ; lv2:appliesTo <$uri> ;
  state:state [ <$uri:StateString> "$("$tool" encode drive=-18 cc20=drive)" ] .
TTL

# Fed by a sleep, so that jalv itself is the job whose process the clean-up stops.
jalv -n brv720-midi -l "$state" "$uri" < <(sleep 30) >"$e2e_dir/midi.log" 2>&1 &
e2e_pids=($! "${e2e_pids[@]}")
for _ in $(seq 50); do
  jack_lsp | grep -q "^brv720-midi:audio_out_1$" && break
  sleep 0.2
done
timeout 60 /usr/bin/python3 "$here/jack_midi_probe.py" brv720-midi 21:127:3 20:127:5 20:0:1 | tee "$e2e_dir/levels.txt"
/usr/bin/python3 - "$e2e_dir/levels.txt" <<'PY'
import sys
levels = dict(line.split() for line in open(sys.argv[1]))
start, unbound, loud, quiet = (float(levels[k]) for k in ("start", "cc21=127", "cc20=127", "cc20=0"))
# A 0.01 tone through drive at -18 dB: about -61 dBFS; at the default 0 dB it would be -43.
assert start < -55.0, f"the restored state's drive of -18 dB is not in effect: {start} dBFS"
assert abs(unbound - start) < 1.0, f"an unbound controller changed the level: {start} -> {unbound}"
assert loud - start > 30.0, f"controller 20 at 127 did not raise drive: {start} -> {loud}"
assert abs(quiet - start) < 1.0, f"controller 20 at 0 did not bring drive back: {start} vs {quiet}"
print(f"drive followed controller 20 over JACK MIDI: {start} -> {loud} -> {quiet} dBFS")
PY

# A factory preset by its URI, from jalv's prompt once the plug-in runs from the saved state:
# Drum Bus Punch drives the preamp 8 dB harder, and its mid boost adds a little more. A preset
# carries sounds, not controllers: the state's binding of controller 20 to drive still works.
preset="$uri:preset:drum-bus-punch"
# Line-buffered, so that the prompt's answers can be read while jalv runs.
stdbuf -oL jalv -n brv720-preset -l "$state" "$uri" < <(sleep 2; echo presets; echo "preset $preset"; sleep 30) >"$e2e_dir/preset.log" 2>&1 &
e2e_pids=($! "${e2e_pids[@]}")
for _ in $(seq 50); do
  grep -q "_drive = " "$e2e_dir/preset.log" && break
  sleep 0.2
done
grep -q "$preset (Drum Bus Punch)$" "$e2e_dir/preset.log" || { echo "jalv does not list $preset:" >&2; cat "$e2e_dir/preset.log" >&2; exit 1; }
listed=$(grep -c "$uri:preset:[a-z0-9-]* (.*)$" "$e2e_dir/preset.log")
[ "$listed" -eq 51 ] || { echo "jalv lists $listed factory presets, not 51" >&2; exit 1; }
timeout 60 /usr/bin/python3 "$here/jack_midi_probe.py" brv720-preset 20:127:5 | tee "$e2e_dir/preset-level.txt"
/usr/bin/python3 - "$e2e_dir/preset-level.txt" <<'PY'
import sys
levels = dict(line.split() for line in open(sys.argv[1]))
level, bound = float(levels["start"]), float(levels["cc20=127"])
# The 0.01 tone comes out at about -43 dBFS with the defaults, and -61 with the state's -18 dB.
assert level > -37.0, f"the preset's drive is not in effect: {level} dBFS"
print(f"jalv loaded Drum Bus Punch by its URI: the tone comes out at {level} dBFS (about -43 with the defaults)")
# Controller 20 at 127 takes drive from the preset's +8 dB to +18 dB.
assert bound - level > 5.0, f"the preset dropped the binding of controller 20: {level} -> {bound} dBFS"
print(f"the binding outlived the preset: controller 20 at 127 took the level {level} -> {bound} dBFS")
PY
