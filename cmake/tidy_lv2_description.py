"""Tidies the description files that the framework's LV2 wrapper writes, so that they validate
against the LV2 schemas (lv2_validate) without changing what a host reads from them:

- the plug-in is also declared a doap:Project, the domain of its doap:maintainer and doap:release;
- the two switches are lv2:Parameter properties, not ports: lv2:portProperty does not apply to
  them (their scale points already say 0 is Off and 1 is On);
- opts:interface is extension data, not a feature, so it leaves the UI's optional features;
- the state property that the default preset uses for its program number is declared.

usage: tidy_lv2_description.py BUNDLE
"""
import pathlib
import re
import sys

bundle = pathlib.Path(sys.argv[1])


def edit(name, change):
    path = bundle / name
    text = path.read_text()
    new = change(text)
    if new != text:
        path.write_text(new)


def dsp(text):
    text = text.replace("a lv2:Plugin ;", "a lv2:Plugin , doap:Project ;", 1)
    return re.sub(r"\n\tlv2:portProperty lv2:enumeration , lv2:toggled ;", "", text)


def ui(text):
    return re.sub(r"(lv2:optionalFeature\s+ui:resize ,)\s*opts:interface ,", r"\1", text)


def manifest(text):
    program = re.search(r"<([^>]+:Program)>", text)
    if program is None or f"<{program.group(1)}> a rdf:Property" in text:
        return text
    declaration = (f"\n<{program.group(1)}> a rdf:Property ;\n"
                   f"\trdfs:label \"Program\" ;\n\trdfs:range xsd:int .\n")
    if "@prefix rdf:" not in text:
        declaration = "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n" + declaration
    if "@prefix rdfs:" not in text:
        declaration = "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n" + declaration
    return text + declaration


edit("dsp.ttl", dsp)
edit("ui.ttl", ui)
edit("manifest.ttl", manifest)
