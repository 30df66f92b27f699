#!/usr/bin/env python3
"""Writes engine/Parameters.h from source/engine/parameters.json: the parameter table and the
snapshot struct that the engine, the processor and the tools compile against.

    generate_parameters.py TABLE.json OUT.h
"""
import json
import sys

from generated_header import write_if_changed


def number(value):
    text = repr(float(value))
    return text + "f"


def main(table_path, out_path):
    with open(table_path, encoding="utf-8") as f:
        rows = json.load(f)["parameters"]

    lines = [
        "// Generated from source/engine/parameters.json by cmake/generate_parameters.py: edit the table, not this file.",
        "#pragma once",
        "",
        "#include <array>",
        "#include <cstddef>",
        "#include <string_view>",
        "",
        "namespace kav::engine",
        "{",
        "// One parameter: its identifier, the name hosts show, whether it is an on/off switch, its",
        "// range and default in its own units, the value at the middle of a skewed range (0: linear)",
        "// and its unit label.",
        "struct ParameterInfo",
        "{",
        "    std::string_view id, name;",
        "    bool isSwitch;",
        "    float min, max, defaultValue, skewCentre;",
        "    std::string_view unit;",
        "};",
        "",
        f"inline constexpr std::size_t numParameters = {len(rows)};",
        "",
        "// The parameters in host order: host indices, and the order of every list the panel gets.",
        "inline constexpr std::array<ParameterInfo, numParameters> parameters { {",
    ]
    for row in rows:
        is_switch = row["kind"] == "switch"
        low, high = (0, 1) if is_switch else (row["min"], row["max"])
        lines.append(
            f'    {{ "{row["id"]}", "{row["name"]}", {"true" if is_switch else "false"}, {number(low)}, {number(high)}, '
            f'{number(row["default"])}, {number(row.get("skewCentre", 0))}, "{row.get("unit", "")}" }},'
        )
    lines += [
        "} };",
        "",
        "// The row of an identifier, for limits known when compiling.",
        "consteval const ParameterInfo& parameter (std::string_view id)",
        "{",
        "    for (const auto& p : parameters)",
        "        if (p.id == id)",
        "            return p;",
        "    throw \"no parameter has this identifier\";",
        "}",
        "",
        "// A value limited to a parameter's range, as std::clamp does.",
        "constexpr double limited (double value, const ParameterInfo& p) noexcept",
        "{",
        "    return value < p.min ? p.min : p.max < value ? p.max : value;",
        "}",
        "",
        "// The parameter values of one block, in the engine's units. Read once at the start of every",
        "// block so that both channels and every sample of the block see the same settings; its",
        "// members start at the parameters' defaults.",
        "struct ParameterSnapshot",
        "{",
    ]
    for row in rows:
        if row["kind"] == "switch":
            lines.append(f'    bool {row["field"]} = {"true" if row["default"] >= 0.5 else "false"};')
        elif "fieldDivisor" in row:
            lines.append(f'    double {row["field"]} = static_cast<double> ({number(row["default"])}) / {float(row["fieldDivisor"])!r};')
        else:
            lines.append(f'    double {row["field"]} = static_cast<double> ({number(row["default"])});')
    lines += [
        "",
        "    // Builds a snapshot from the raw values, given in parameter order.",
        "    static ParameterSnapshot fromValues (const std::array<float, numParameters>& v) noexcept",
        "    {",
        "        ParameterSnapshot s;",
    ]
    for i, row in enumerate(rows):
        if row["kind"] == "switch":
            lines.append(f'        s.{row["field"]} = v[{i}] > 0.5f;')
        elif "fieldDivisor" in row:
            lines.append(f'        s.{row["field"]} = static_cast<double> (v[{i}]) / {float(row["fieldDivisor"])!r};')
        else:
            lines.append(f'        s.{row["field"]} = v[{i}];')
    lines += [
        "        return s;",
        "    }",
        "};",
        "} // namespace kav::engine",
        "",
    ]
    text = "\n".join(lines)
    write_if_changed(out_path, text)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
