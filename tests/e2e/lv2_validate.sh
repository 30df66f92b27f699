#!/usr/bin/env bash
# lv2_validate on the LV2 bundle's description files (on a copy: the validator's script cannot
# take paths with spaces).
set -euo pipefail
copy=$(mktemp -d)
trap 'rm -rf "$copy"' EXIT
cp "$1"/*.ttl "$copy/"
lv2_validate "$copy"/*.ttl 2>&1 | grep -v "^Skipping" | tee "$copy/report"
grep -q "^Found 0 errors" "$copy/report"
