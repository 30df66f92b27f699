#!/usr/bin/env python3
"""Writes dsp/Parameters.h from source/plugin/parameters.json: the parameter table and the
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
        table = json.load(f)
    rows = table["parameters"]

    lines = [
        "// Generated from source/plugin/parameters.json by cmake/generate_parameters.py: edit the table, not this file.",
        "#pragma once",
        "",
        "#include <algorithm>",
        "#include <array>",
        "#include <cmath>",
        "#include <cstddef>",
        "#include <span>",
        "#include <string_view>",
        "",
        "namespace kav::engine",
        "{",
        "// One parameter: its identifier, the name hosts show, whether it is an on/off switch, its",
        "// range and default in its own units, the value at the middle of a skewed range (0: linear),",
        "// its unit label, the names of its choices (a choice's value is the index of one), whether",
        "// hosts may automate it, and whether a preset that does not name it leaves it as it is.",
        "struct ParameterInfo",
        "{",
        "    std::string_view id, name;",
        "    bool isSwitch;",
        "    float min, max, defaultValue, skewCentre;",
        "    std::string_view unit;",
        "    std::span<const std::string_view> choices;",
        "    bool automatable;",
        "    bool keptWhenUnnamed;",
        "};",
        "",
        f"inline constexpr std::size_t numParameters = {len(rows)};",
        "",
        "// Where the host's bypass sits among the processor's parameters: after the rows before this",
        "// index, before the rest.",
        f"inline constexpr std::size_t hostBypassIndex = {table['hostBypassIndex']};",
        "",
        "// The choices of the parameters that have them.",
    ]
    for row in rows:
        if row["kind"] == "choice":
            names = ", ".join(f'"{c}"' for c in row["choices"])
            lines.append(f'inline constexpr std::string_view {row["field"]}Choices[] {{ {names} }};')
    lines += [
        "",
        "// The parameters in host order: host indices, and the order of every list the panel gets.",
        "inline constexpr std::array<ParameterInfo, numParameters> parameters { {",
    ]
    for row in rows:
        is_switch = row["kind"] == "switch"
        is_choice = row["kind"] == "choice"
        low, high = (0, 1) if is_switch else (0, len(row["choices"]) - 1) if is_choice else (row["min"], row["max"])
        choices = f'{row["field"]}Choices' if is_choice else "{}"
        automatable = "true" if row.get("automatable", True) else "false"
        kept = "true" if row.get("keptWhenUnnamed", False) else "false"
        lines.append(
            f'    {{ "{row["id"]}", "{row["name"]}", {"true" if is_switch else "false"}, {number(low)}, {number(high)}, '
            f'{number(row["default"])}, {number(row.get("skewCentre", 0))}, "{row.get("unit", "")}", {choices}, {automatable}, {kept} }},'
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
        elif row["kind"] == "choice":
            lines.append(f'    int {row["field"]} = {int(row["default"])}; // index of one of {row["field"]}Choices')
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
            lines.append(f'        s.{row["field"]} = v[{i}] >= 0.5f;')
        elif row["kind"] == "choice":
            lines.append(f'        s.{row["field"]} = static_cast<int> (std::lround (std::clamp (v[{i}], 0.0f, {number(len(row["choices"]) - 1)})));')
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
