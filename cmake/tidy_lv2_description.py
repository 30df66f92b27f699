"""Tidies the description files that the framework's LV2 wrapper writes, so that they validate
against the LV2 schemas (lv2_validate) without changing what a host reads from them:

- the plug-in is also declared a doap:Project, the domain of its doap:maintainer and doap:release;
- the switches and the quality choice are lv2:Parameter properties, not ports:
  lv2:portProperty does not apply to them (their scale points already name their values);
- opts:interface is extension data, not a feature, so it leaves the UI's optional features;
- the presets that the framework writes, one for each of the plug-in's programs, which hold only
  a program number, give way to the same factory presets of PRESETS.json, one pset:Preset each
  in presets.ttl, labelled with its name and filed in its group's pset:Bank. Each holds a whole
  state, as the plug-in saves one: every parameter but the bypass (which the host's enabled port
  carries), those that hosts may not automate (the quality, which presets leave as the user set
  it) and those that a preset leaves as they are unless it names them (auto gain), at the
  preset's value or else at the default that dsp.ttl gives it, so that a preset sounds the same
  whatever was set before.

usage: tidy_lv2_description.py BUNDLE PRESETS.json PARAMETERS.json
"""
import json
import pathlib
import re
import struct
import sys
from xml.sax.saxutils import quoteattr

bundle = pathlib.Path(sys.argv[1])
factory = json.loads(pathlib.Path(sys.argv[2]).read_text(encoding="utf-8"))["presets"]
never_in_presets = {"bypass"} | {p["id"] for p in json.loads(pathlib.Path(sys.argv[3]).read_text(encoding="utf-8"))["parameters"]
                                 if not p.get("automatable", True) or p.get("keptWhenUnnamed", False)}


def edit(name, change):
    path = bundle / name
    text = path.read_text()
    new = change(text)
    if new != text:
        path.write_text(new)


def dsp(text):
    text = text.replace("a lv2:Plugin ;", "a lv2:Plugin , doap:Project ;", 1)
    return re.sub(r"\n\tlv2:portProperty lv2:enumeration(?: , lv2:toggled)? ;", "", text)


def ui(text):
    return re.sub(r"(lv2:optionalFeature\s+ui:resize ,)\s*opts:interface ,", r"\1", text)


def parameter_defaults(dsp_text, plugin):
    """The parameters' identifiers and defaults, in the order dsp.ttl lists them."""
    defaults = {}
    for ident, body in re.findall(r"^plug:(\w+)\n\ta lv2:Parameter ;(.*?)\.\n", dsp_text, re.S | re.M):
        default = re.search(r"lv2:default (\S+) ;", body)
        if ident not in never_in_presets and default:
            defaults[ident] = float(default.group(1))
    if not defaults:
        sys.exit(f"no parameters found in the description of {plugin}")
    return defaults


def framework_base64(data):
    """The framework's own base64 (MemoryBlock::toBase64Encoding): the byte count, a dot, then
    six bits a character from the lowest bit up, in an alphabet of its own."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    bits = int.from_bytes(data, "little")
    return f"{len(data)}." + "".join(alphabet[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6))


def state_string(preset, values):
    """A preset as the plug-in's LV2 state holds it: the framework's binary wrapping ("VC2!",
    the text's length, the text and a zero byte) of the state document, in the framework's
    base64. Named, as preset files are, so that loading it leaves the user's bindings."""
    params = "".join(f"<PARAM id={quoteattr(i)} value=\"{v:g}\"/>" for i, v in values.items())
    root = f"BRV720 name={quoteattr(preset['name'])} group={quoteattr(preset['group'])}"
    text = f"<?xml version=\"1.0\" encoding=\"UTF-8\"?> <{root}>{params}</BRV720>".encode()
    return framework_base64(b"VC2!" + struct.pack("<I", len(text)) + text + b"\0")


def slug(name):
    return re.sub(r"[^a-z0-9]+", "-", name.lower()).strip("-")


def manifest(text):
    plugin = re.search(r"^<([^>]+)>\n\ta lv2:Plugin", text, re.M).group(1)
    # The framework's own presets: program numbers, which the factory presets below replace.
    text = re.sub(r"\n<[^>]+:preset\d+>\n\ta pset:Preset ;.*?\] \.\n", "\n", text, flags=re.S)
    # The factory presets of an earlier run, to be written anew.
    text = re.sub(r"\n<[^>]+:preset:[^>]+>\n.*?rdfs:seeAlso <presets\.ttl> \.\n", "\n", text, flags=re.S)
    text = text.rstrip("\n") + "\n"

    defaults = parameter_defaults((bundle / "dsp.ttl").read_text(), plugin)
    presets, banks = [], {}
    for preset in factory:
        unknown = set(preset["values"]) - set(defaults)
        if unknown:
            sys.exit(f"preset {preset['name']}: no parameters {sorted(unknown)}")
        banks.setdefault(preset["group"], f"{plugin}:bank:{slug(preset['group'])}")
        presets.append((f"{plugin}:preset:{slug(preset['name'])}", preset))
    if len({uri for uri, _ in presets}) != len(presets):
        sys.exit("two factory presets would share one URI")

    for uri, preset in presets:
        text += (f"\n<{uri}>\n\ta pset:Preset ;\n\tlv2:appliesTo <{plugin}> ;\n"
                 f"\trdfs:label {json.dumps(preset['name'])} ;\n\trdfs:seeAlso <presets.ttl> .\n")

    out = ["@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .",
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .",
           "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .",
           "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .",
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .",
           "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .", "",
           f"<{plugin}:StateString>", "\ta rdf:Property ;", "\trdfs:label \"State\" ;", "\trdfs:range xsd:string .", ""]
    for group, uri in banks.items():
        out += [f"<{uri}>", "\ta pset:Bank ;", f"\trdfs:label {json.dumps(group)} .", ""]
    for uri, preset in presets:
        values = {i: float(preset["values"].get(i, d)) for i, d in defaults.items()}
        out += [f"<{uri}>", "\ta pset:Preset ;", f"\tlv2:appliesTo <{plugin}> ;",
                f"\trdfs:label {json.dumps(preset['name'])} ;", f"\tpset:bank <{banks[preset['group']]}> ;",
                f"\tstate:state [ <{plugin}:StateString> \"{state_string(preset, values)}\" ] .", ""]
    (bundle / "presets.ttl").write_text("\n".join(out))
    return text


edit("dsp.ttl", dsp)
edit("ui.ttl", ui)
edit("manifest.ttl", manifest)
