#!/usr/bin/env bash
# The built LV2 and VST3 in a real DAW: Ardour's headless session host (ardour7-lua) with its
# dummy backend's sine input, a private home and copies of the bundles. For each format, one
# process makes a session with a track and the plug-in, sets Drive to +6 dB, rolls and saves it,
# then plays an automation lane that takes Drive from 0 to +6 dB over two seconds; a second
# process reopens the saved session, reads Drive as Ardour shows it and the level as it sounds,
# and shows that loading left the session unmodified.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"
# The plug-ins open an X display, the first one when none is named: a private one, so that no
# other test's display can go away under them.
e2e_begin --home --display 640x480x24 bundles probe -- "$@"
plugins="$e2e_dir/plugins"
mkdir -p "$plugins/lv2" "$plugins/vst3"
cp -r "$bundles/LV2/KAV BRV 720.lv2" "$plugins/lv2/"
cp -r "$bundles/VST3/KAV BRV 720.vst3" "$plugins/vst3/"
export LV2_PATH="$plugins/lv2" VST3_PATH="$plugins/vst3"

# The session host loads only the VST3s that Ardour's scanner has indexed in the home folder
# (the desktop application runs the scanner when asked to); the scanner's libraries live
# beside it. An index no newer than its module counts as stale, so the copies are made older.
find "$plugins" -exec touch -d '1 hour ago' {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q "$plugins/vst3/KAV BRV 720.vst3"

run() {
  if ! timeout 60 env LD_PRELOAD="$probe" stdbuf -oL ardour7-lua "$here/ardour_session.lua" "$1" "$e2e_dir/$2" "$2" \
      >"$e2e_dir/$1-$2.log" 2>&1; then
    echo "ardour7-lua failed to $1 the $2 session:" >&2
    cat "$e2e_dir/$1-$2.log" >&2
    return 1
  fi
}
for format in LV2 VST3; do
  run create "$format"
  run reopen "$format"
done

/usr/bin/python3 - "$e2e_dir" <<'PY'
import os, sys

def read(path):
    lines = open(path).read().splitlines()
    values = {}
    for line in lines:
        key, _, value = line.partition(" ")
        try:
            values[key] = float(value)
        except ValueError:
            pass
    return lines, values

made, reopened, reopen_lines = {}, {}, {}
for f in ("LV2", "VST3"):
    made.update(read(os.path.join(sys.argv[1], f"create-{f}.log"))[1])
    reopen_lines[f], values = read(os.path.join(sys.argv[1], f"reopen-{f}.log"))
    reopened.update(values)
failures = []

def check(ok, message):
    print(("ok: " if ok else "FAILED: ") + message)
    if not ok:
        failures.append(message)

drive_6db = {"LV2": 6.0, "VST3": 24.0 / 36.0}
# Levels are compared within a process; between processes, each level over the input it had.
for f in ("LV2", "VST3"):
    base, driven = made[f + ".level_0dB"], made[f + ".level"]
    check(5.0 < driven - base < 7.0, f"{f}: Drive +6 dB raises the level {base:.2f} -> {driven:.2f} dBFS")
    # Between processes the same setting reads up to about 1.3 dB apart over its input (seen from
    # +5.7 to +7.0 dB over six runs): 2 dB of room still tells a restored +6 dB from a lost one,
    # which reads 0 over the input.
    saved, back = driven - made[f + ".input"], reopened[f + ".level"] - reopened[f + ".input"]
    check(back > 5.0 and abs(back - saved) < 2.0,
          f"{f}: reopened in a new process, still driven: {back:+.2f} dB over the input (saved {saved:+.2f} dB)")
    a1, a2, a3 = (made[f"{f}.automated_{i}"] for i in (1, 2, 3))
    check(abs(a1 - base) < 1.5 and a1 + 1.5 < a2 < a3 - 1.5 and abs(a3 - driven) < 1.0,
          f"{f}: the Drive lane from 0 to +6 dB over 2 s moves the level {a1:.2f} -> {a2:.2f} -> {a3:.2f} dBFS")

check(abs(reopened["VST3.drive_reopened"] - drive_6db["VST3"]) < 1e-3,
      f"VST3: Ardour reads Drive back as {reopened['VST3.drive_reopened']:.4f} (24/36 is +6 dB)")
# Ardour 7 keeps an LV2 patch property's value only in the control that set it: it saves no value
# for it and takes none from the plug-in, so after a reopen, and on a fresh insert, it shows 0
# whatever the plug-in holds. Where it does take the plug-in's values (Mix shows its 100 % on a
# fresh insert), Drive must read +6 dB after the reopen.
if abs(made["LV2.mix_fresh"] - 100.0) < 1e-3:
    check(abs(reopened["LV2.drive_reopened"] - drive_6db["LV2"]) < 1e-3,
          f"LV2: Ardour reads Drive back as {reopened['LV2.drive_reopened']:.2f} dB")
else:
    print(f"note: this Ardour shows Mix as {made['LV2.mix_fresh']:g} on a fresh LV2 insert, not the plug-in's 100: "
          f"it takes no patch property values from plug-ins, so its LV2 Drive after the reopen "
          f"({reopened['LV2.drive_reopened']:g}) says nothing about ours")

for f, lines in reopen_lines.items():
    if "probe unknown" in lines:
        print(f"note: {f}: this Ardour's session flags are not where the probe looks: whether loading modified it is not known")
        continue
    marking = lines.index("marking 1")
    check("session marked modified" not in lines[:marking], f"{f}: loading the session left it unmodified")
    check("session marked modified" in lines[marking:], f"{f}: a deliberate modification afterwards is seen")

sys.exit(1 if failures else 0)
PY
