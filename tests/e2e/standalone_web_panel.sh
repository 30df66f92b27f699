#!/usr/bin/env bash
# The panel in the real web view: the standalone application under Xvfb with a JACK dummy
# device and a fresh home folder, with the boot dump switched on. Checks the dump's framing and
# its parameters, waits for the page to show the unit, keeps a screenshot, and fails if
# the page's error box is showing or the window stays blank.
set -euo pipefail
. "$(dirname "$0")/lib.sh"
e2e_begin --jack --home app artefacts -- "$@"

export BRV720_DUMP_WEB_BOOT="$e2e_dir/boot.js"
echo "stale" > "$BRV720_DUMP_WEB_BOOT"
e2e_run_app "$app"

for _ in $(seq 100); do
  grep -q BRV720_DEMO_BOOT "$BRV720_DUMP_WEB_BOOT" 2>/dev/null && break
  sleep 0.1
done
/usr/bin/python3 - "$BRV720_DUMP_WEB_BOOT" <<'PY'
import json, sys
data = open(sys.argv[1], "rb").read()
assert not data.startswith(b"\xef\xbb\xbf"), "byte-order mark"
head, tail = b"window.BRV720_DEMO_BOOT = ", b";\r\n"
assert data.startswith(head) and data.endswith(tail), data[:40] + b"..." + data[-10:]
assert b"\n" not in data.replace(b"\r\n", b""), "a line end that is not CR LF"
assert data.count(b"\r\n") > 16, "not indented over several lines"
boot = json.loads(data[len(head):-len(tail)])
ids = [p["id"] for p in boot["params"]]
assert ids == ["pre_in", "drive", "mix", "output", "eq_in", "hpf", "lf_freq", "lf_gain", "lf_q",
               "mid_freq", "mid_gain", "mid_q", "hf_freq", "hf_gain", "hf_q", "sat", "quality", "auto_gain"], ids
assert boot["params"][12]["value"] == 8000, boot["params"][12]
print("boot dump: framing and parameters as expected")
PY

# The faceplate's green value texts appear once the page has revealed the unit.
shot="$artefacts/standalone_web_panel.png"
e2e_wait_for_unit "$shot" || true
green=$e2e_green
errors=$(convert "$shot" -fuzz 2% -fill black +opaque "#3a0d0d" -fill white -opaque "#3a0d0d" -format "%[fx:round(mean*w*h)]" info:)
echo "screenshot: $shot ($green value-green pixels, $errors error-box pixels)"
[ "$errors" -lt 200 ] || { echo "the page shows its error box" >&2; exit 1; }
[ "$green" -gt 300 ] || { echo "the page never showed the unit" >&2; exit 1; }
e2e_app_alive || { echo "the application exited" >&2; cat "$e2e_dir/app.log" >&2; exit 1; }
