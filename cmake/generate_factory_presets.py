#!/usr/bin/env python3
"""Writes plugin/FactoryPresets.h from source/plugin/presets.json: the factory presets as a table
compiled into the product.

    generate_factory_presets.py PRESETS.json OUT.h
"""
import json
import sys

from generated_header import write_if_changed


def text(value):
    return json.dumps(value, ensure_ascii=False)


def main(table_path, out_path):
    with open(table_path, encoding="utf-8") as f:
        rows = json.load(f)["presets"]

    values, entries = [], []
    for row in rows:
        entries.append(f'    {{ {text(row["name"])}, {text(row["group"])}, {len(values)}, {len(row["values"])} }},')
        values += [f'    {{ {text(ident)}, {float(value)!r}f }},' for ident, value in row["values"].items()]

    lines = [
        "// Generated from source/plugin/presets.json by cmake/generate_factory_presets.py: edit the table, not this file.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstddef>",
        "#include <string_view>",
        "",
        "namespace kav::engine::factory",
        "{",
        "// A value a preset sets: the parameter's identifier and the value in its own units.",
        "struct Value",
        "{",
        "    std::string_view id;",
        "    float value;",
        "};",
        "",
        "// A preset: its name, its group and its values, values[first] to values[first + count - 1].",
        "struct Entry",
        "{",
        "    std::string_view name, group;",
        "    std::size_t first, count;",
        "};",
        "",
        f"inline constexpr std::array<Value, {len(values)}> values " + "{ {",
        *values,
        "} };",
        "",
        "// In the browser's order.",
        f"inline constexpr std::array<Entry, {len(entries)}> presets " + "{ {",
        *entries,
        "} };",
        "} // namespace kav::engine::factory",
        "",
    ]
    new = "\n".join(lines)
    write_if_changed(out_path, new)


if __name__ == "__main__":
    main(*sys.argv[1:])
