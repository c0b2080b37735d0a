#!/usr/bin/env python3
"""Writes the C++ form of the indicator table src/python/metadata.json.

    generate_metadata.py <metadata.json> <descriptor directory> <output directory>

Three files: metadata.hpp declares one `binding::TableRow` per indicator, named
after it (`metadata::sma`), with its name, state class name, full name, input and
option counts, input and option names, description record and usage (what help()
tells beyond the record, checked here to name only the row's options);
metadata.cpp defines the description records; registry.cpp lists each
indicator's module registration in the table's order, which is the order of
`orvik.indicators.__all__`. Every row needs its descriptor (<descriptor
directory>/<name>.cpp) and every descriptor its row.
A file whose text would not change is left alone, so that a new configure run
rebuilds nothing.
"""
import ast
import json
import sys
from pathlib import Path

INDICATOR_TYPES = {"Trend", "Momentum", "Volume", "Volatility", "Price", "Cycle", "CandleStick", "Math", "Other"}
DISPLAY_TYPES = {"Overlay", "Indicator", "Volume", "Price"}
ROW_KEYS = ["name", "class_name", "full_name", "indicator_type", "inputs", "options", "outputs", "optional_outputs",
            "display_groups", "usage"]
USAGE_KEYS = ["ranges", "bars", "min_data"]
# What a usage expression may name besides the options.
USAGE_FUNCTIONS = {"int", "max", "math"}
GROUP_KEYS = ["id", "label", "display_type", "outputs", "offset"]
HEADER = "// Generated from src/python/metadata.json by scripts/generate_metadata.py; edit the table, not this file.\n"


def fail(message):
    sys.exit(f"{sys.argv[1]}: {message}")


def text(s):
    # A JSON string with ASCII escapes is also a C++ string literal.
    return json.dumps(s, ensure_ascii=True)


def texts(items):
    return "{" + ", ".join(text(s) for s in items) + "}"


def check(row):
    name = row.get("name", "?")
    if list(row) != ROW_KEYS:
        fail(f"row {name}: keys {list(row)}, expected {ROW_KEYS}")
    if not name.isidentifier():
        fail(f"row {name}: the name must be a C++ identifier")
    if row["indicator_type"] not in INDICATOR_TYPES:
        fail(f"row {name}: unknown indicator_type {row['indicator_type']}")
    for group in row["display_groups"]:
        if list(group) != GROUP_KEYS:
            fail(f"row {name}: group keys {list(group)}, expected {GROUP_KEYS}")
        if group["display_type"] not in DISPLAY_TYPES:
            fail(f"row {name}: unknown display_type {group['display_type']}")
    check_usage(name, row["options"], row["usage"])


def names_in(name, source, mode):
    try:
        tree = ast.parse(source, mode=mode)
    except SyntaxError:
        fail(f"row {name}: usage text {source!r} is not Python")
    return {node.id for node in ast.walk(tree) if isinstance(node, ast.Name)}


def check_usage(name, options, usage):
    # help() prints these texts as Python a user can evaluate: they may name
    # only the row's options, and every option has a range.
    if not isinstance(usage, dict) or list(usage) != USAGE_KEYS:
        fail(f"row {name}: usage keys {list(usage)}, expected {USAGE_KEYS}")
    ranged = set()
    for condition in usage["ranges"]:
        ranged |= names_in(name, condition, "eval")
        if not isinstance(ast.parse(condition, mode="eval").body, ast.Compare):
            fail(f"row {name}: range {condition!r} is not a comparison")
    if ranged != set(options):
        fail(f"row {name}: the ranges name {sorted(ranged)}, the options are {options}")
    if not set(usage["bars"]) <= set(options):
        fail(f"row {name}: bars {usage['bars']} are not all options")
    unknown = names_in(name, usage["min_data"], "eval") - set(options) - USAGE_FUNCTIONS
    if unknown:
        fail(f"row {name}: min_data names {sorted(unknown)}, neither an option nor one of {sorted(USAGE_FUNCTIONS)}")


def info(row):
    groups = ", ".join(
        "{" + f"{text(g['id'])}, {text(g['label'])}, {texts(g['outputs'])}, "
        f"{'nullptr' if g['offset'] is None else text(g['offset'])}, DisplayType::{g['display_type']}" + "}"
        for g in row["display_groups"])
    return (f"    {{{text(row['name'])}, {text(row['full_name'])}, IndicatorType::{row['indicator_type']},\n"
            f"     {texts(row['inputs'])}, {texts(row['options'])}, {texts(row['outputs'])}, "
            f"{texts(row['optional_outputs'])},\n"
            f"     {{{groups}}}}},\n")


def write(path, content):
    if not path.exists() or path.read_text() != content:
        path.write_text(content)


def registry(names):
    decls = "".join(f"namespace indicators::{n} {{ int register_{n}_module(PyObject* parent); }}\n" for n in names)
    rows = "".join(f"    {{{text(n)}, &indicators::{n}::register_{n}_module}},\n" for n in names)
    return (HEADER + "#include <Python.h>\n\n#include \"bulk_register.hpp\"\n\nnamespace orvik::python {\n" + decls +
            "}  // namespace orvik::python\n\nnamespace orvik::python::bulk_register {\n\nconst RegistryRow kRegistry[] = {\n" +
            rows + "    {nullptr, nullptr},\n};\n\n}  // namespace orvik::python::bulk_register\n")


def main():
    table, descriptors, out = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    rows = json.loads(table.read_text())["indicators"]
    names = [r.get("name") for r in rows]
    if len(set(names)) != len(names):
        fail("a name stands in two rows")
    for row in rows:
        check(row)
    files = {p.stem for p in descriptors.glob("*.cpp")}
    if files != set(names):
        fail(f"rows without a descriptor: {sorted(set(names) - files)}; descriptors without a row: "
             f"{sorted(files - set(names))}")
    n = len(rows)
    hpp = [HEADER, "#pragma once\n", '#include "binding/descriptor.hpp"\n\n', "namespace orvik::python::metadata {\n\n",
           f"extern const binding::IndicatorInfo kInfos[{n}];\n\n"]
    for i, row in enumerate(rows):
        usage = row["usage"]
        fields = [text(row["name"]), text(row["class_name"]), text(row["full_name"]), str(len(row["inputs"])),
                  str(len(row["options"])), text(", ".join(row["inputs"])), text(", ".join(row["options"])),
                  f"&kInfos[{i}]",
                  "{" + f"{text(chr(10).join(usage['ranges']))}, {text(', '.join(usage['bars']))}, "
                  f"{text(usage['min_data'])}" + "}"]
        hpp.append(f"inline constexpr binding::TableRow {row['name']} = {{{', '.join(fields)}}};\n")
    hpp.append("\n}  // namespace orvik::python::metadata\n")
    cpp = [HEADER, '#include "metadata.hpp"\n\n', "namespace orvik::python::metadata {\n\n",
           "using types::DisplayType;\nusing types::IndicatorType;\n\n", f"const binding::IndicatorInfo kInfos[{n}] = {{\n"]
    cpp.extend(info(row) for row in rows)
    cpp.append("};\n\n}  // namespace orvik::python::metadata\n")
    out.mkdir(parents=True, exist_ok=True)
    write(out / "metadata.hpp", "".join(hpp))
    write(out / "metadata.cpp", "".join(cpp))
    write(out / "registry.cpp", registry(names))


if __name__ == "__main__":
    main()
