#!/usr/bin/env python3
"""Checks that the factory preset table (source/engine/presets.json) holds exactly what the page's
own table (PRESET_DEFS in web/src/presets.js) holds: the same names, groups, order and values.

    factory_presets_match_page.py presets.json presets.js
"""
import json
import re
import sys


def page_table(path):
    text = open(path, encoding="utf-8").read()
    body = re.search(r"export const PRESET_DEFS = \[(.*?)\n\];", text, re.S).group(1)
    rows = []
    for name, group, values in re.findall(r"\[\s*'([^']*)',\s*'([^']*)',\s*\{([^}]*)\}\s*\]", body):
        pairs = re.findall(r"(\w+)\s*:\s*(-?[0-9.]+)", values)
        rows.append({"name": name, "group": group, "values": {k: float(v) for k, v in pairs}})
    if len(rows) != body.count("['"):
        sys.exit(f"{path}: could not read every row of PRESET_DEFS")
    return rows


def data_table(path):
    rows = json.load(open(path, encoding="utf-8"))["presets"]
    return [{"name": r["name"], "group": r["group"], "values": {k: float(v) for k, v in r["values"].items()}} for r in rows]


page, data = page_table(sys.argv[2]), data_table(sys.argv[1])
for i, (p, d) in enumerate(zip(page, data)):
    if p != d:
        sys.exit(f"row {i}: the page has {p}, the data file {d}")
if len(page) != len(data):
    sys.exit(f"the page has {len(page)} presets, the data file {len(data)}")
print(f"{len(data)} factory presets: the data file and the page agree")
