"""Every instruction-set level the extension is built for gives the same bits.

The levels are compiled from one source; this runs every indicator of the
property table in each level (a fresh interpreter per level, chosen with
ORVIK_TARGET) and compares outputs and saved states bit for bit. The
baseline runs twice: as loaded, where the loops chosen at run time take the
FMA instructions on a processor that has them, and as baseline_nofma, where
they take the body without them. The x86-64-v3 extension is also read back:
the Python layer is compiled once, for the baseline, and numeric code it
instantiated would run there as baseline code.
"""
import os
import pickle
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import orvik

HERE = Path(__file__).resolve().parent

SCRIPT = r"""
import pickle, sys
import numpy as np
import orvik
sys.path.insert(0, sys.argv[1])
from cases import CASES
from conftest import make_series

out = {"file": orvik.__file__, "body": orvik._fma_body()}
for name in orvik.indicators.__all__:
    m = getattr(orvik.indicators, name)
    if name not in CASES or not hasattr(m, "indicator"):
        continue
    case = CASES[name]
    flags = [True] * len(m.info()["optional_outputs"]) or None
    data = make_series(m.info()["inputs"], 400, seed=11)
    got = {}
    outs, state = m.indicator(data, case["options"], flags)
    more = make_series(m.info()["inputs"], 50, seed=12)
    got["indicator"] = [np.asarray(o) for o in outs] + [np.asarray(o) for o in state.batch_indicator(more, flags)]
    got["state"] = state.__getstate__()["inner"]
    if hasattr(m, "simd_by_assets"):
        assets = [make_series(m.info()["inputs"], 300 + 7 * i, seed=i) for i in range(4)]
        o, s = m.simd_by_assets(assets, case["options"], flags)
        got["assets"] = [np.asarray(x) for lane in o for x in lane]
        got["assets_states"] = [x.__getstate__()["inner"] for x in s]
    if hasattr(m, "simd_by_options") and case.get("option_sets"):
        o, s = m.simd_by_options(data, case["option_sets"], flags)
        got["options"] = [np.asarray(x) for lane in o for x in lane]
        got["options_states"] = [x.__getstate__()["inner"] for x in s]
    out[name] = got
sys.stdout.buffer.write(pickle.dumps(out))
"""


def levels():
    lib = Path(orvik.__file__).parent
    return sorted({p.name.split(".")[0] for p in lib.glob("*.so")} - {"cpu"})


# Loops whose body is chosen at run time (fma_target::dispatch), among them
# lane kernels and one-series loops.
DISPATCHED = ["rsi", "macd", "vidya", "stddev", "bbands", "linreg", "mama", "fisher", "cvi", "trix"]


def results_under(level):
    env = dict(os.environ, ORVIK_TARGET=level)
    done = subprocess.run([sys.executable, "-c", SCRIPT, str(HERE)], env=env, capture_output=True, check=True)
    return pickle.loads(done.stdout)


def same_bits(a, b):
    if a.shape != b.shape:
        return False
    both_nan = np.isnan(a) & np.isnan(b)
    return np.array_equal(a.view(np.uint64)[~both_nan], b.view(np.uint64)[~both_nan])


def test_every_level_gives_the_same_bits():
    built = levels()
    runs = {level: results_under(level) for level in built + ["baseline_nofma"]}
    for level, run in runs.items():
        assert Path(run["file"]).name.startswith(level.removesuffix("_nofma") + "."), (level, run["file"])
    # The switch takes the other body; a processor with the FMA instructions
    # (any that runs x86-64-v3) takes theirs otherwise.
    assert runs["baseline_nofma"]["body"] == "library"
    if "x86_64_v3" in built:
        assert runs["baseline"]["body"] == "fma"
        assert runs["x86_64_v3"]["body"] == "fma"
    assert set(DISPATCHED) <= runs["baseline"].keys()
    first, *others = runs
    for other in others:
        a, b = runs[first], runs[other]
        assert a.keys() == b.keys()
        for name in a:
            if name in ("file", "body"):
                continue
            for form, va in a[name].items():
                vb = b[name][form]
                if isinstance(va, str):
                    assert va == vb, (name, form, other)
                elif isinstance(va, list) and va and isinstance(va[0], str):
                    assert va == vb, (name, form, other)
                else:
                    assert len(va) == len(vb), (name, form)
                    for k, (x, y) in enumerate(zip(va, vb)):
                        assert same_bits(x, y), (name, form, k, other)


def test_a_level_the_processor_lacks_or_an_unknown_name_is_refused():
    env = dict(os.environ, ORVIK_TARGET="no_such_level")
    done = subprocess.run([sys.executable, "-c", "import orvik"], env=env, capture_output=True, text=True)
    assert done.returncode != 0
    assert "ORVIK_TARGET='no_such_level' is not one of the levels built and supported here" in done.stderr


def test_the_body_switch_takes_only_the_library_body():
    with pytest.raises(ValueError, match="'library', not 'fma'"):
        orvik._fma_body("fma")
    assert orvik._fma_body() in ("fma", "library")
    assert "_fma_body" not in orvik.__all__


def v3_extension(lib):
    found = sorted(Path(lib).glob("x86_64_v3.*.so"))
    return found[0] if found else None


def disassembly(path, demangle=False):
    objdump = shutil.which("objdump")
    if objdump is None:
        if os.environ.get("CI"):
            pytest.fail("objdump is missing: the x86-64-v3 extension cannot be checked")
        pytest.skip("objdump is missing")
    done = subprocess.run([objdump, "-d", "--no-show-raw-insn"] + (["-C"] if demangle else []) + [str(path)],
                          capture_output=True, text=True, check=True)
    return done.stdout


def test_the_x86_64_v3_extension_calls_no_library_fma():
    # The level's fused multiply-adds are instructions; a call of the maths
    # library's fma there is a per-bar loop compiled for the baseline.
    v3 = v3_extension(Path(orvik.__file__).parent)
    if v3 is None:
        pytest.skip("no x86-64-v3 extension is built here")
    calls = [line for line in disassembly(v3).splitlines() if re.search(r"\bcall\s.*<fma@plt>", line)]
    assert calls == []


# Double arithmetic without the VEX prefix: baseline code.
BASELINE_ARITHMETIC = re.compile(r"\t(add|sub|mul|div|sqrt|min|max)[sp]d\s")


def test_the_x86_64_v3_extension_has_no_baseline_arithmetic_outside_the_python_layer():
    # The installed extension is stripped; the build tree's copy (make's
    # build/wheel) names its functions. The layer's own functions (min_data
    # rules: a period's conversion to a count) may be baseline code; any other
    # function with baseline arithmetic is core code the layer instantiated,
    # which the linker may have chosen over the core's v3 copy.
    v3 = v3_extension(HERE.parent.parent / "build" / "wheel" / "orvik_lib")
    if v3 is None:
        pytest.skip("no x86-64-v3 extension in the build tree")
    found, function = set(), None
    for line in disassembly(v3).splitlines():
        head = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if head:
            function = head.group(1)
        elif function and BASELINE_ARITHMETIC.search(line) and not re.match(r"_ZZ?N5orvik6python", function):
            found.add(function)
    assert sorted(found) == []


# The lane engine's bar loops, by their demangled names (the function, or a
# lambda inside it).
WALKS = re.compile(r"^(?:[\w:<>, ]*?\s)?orvik::indicators::simd_indicators::(?:lane_walk::walk(?:_each)?"
                   r"|ring_pass::[\w:<>, ]*?stretch|cycle_walk::walk|window_history::pass_bars)<")


@pytest.mark.parametrize("level", ["baseline", "x86_64_v3"])
def test_lane_steps_are_inlined_into_their_walks(level):
    # A step the compiler left out of line is a call per bar and lane pair,
    # the record spilled around it: the walks flatten their loops so that
    # no edit elsewhere in a unity batch can make one. A walk calls the
    # library (and our fault report) and its own parts, never a lambda it
    # was handed.
    found = sorted((HERE.parent.parent / "build" / "wheel" / "orvik_lib").glob(f"{level}.*.so"))
    if not found:
        pytest.skip(f"no {level} extension in the build tree")
    calls, function = set(), None
    for line in disassembly(found[0], demangle=True).splitlines():
        head = re.match(r"^[0-9a-f]+ <(.+)>:$", line)
        if head:
            function = head.group(1) if WALKS.match(head.group(1)) else None
            continue
        call = re.search(r"\scall\s+[0-9a-f]+ <(.+)>$", line) if function else None
        if call and "{lambda(" in call.group(1) and not WALKS.match(call.group(1)):
            calls.add((function[:160], call.group(1)[:160]))
    assert sorted(calls) == []
