"""Every instruction-set level the extension is built for gives the same bits.

The levels are compiled from one source; this runs every indicator of the
property table in each level (a fresh interpreter per level, chosen with
ORVIK_TARGET) and compares outputs and saved states bit for bit.
"""
import os
import pickle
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

out = {"file": orvik.__file__}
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
    if len(built) < 2:
        pytest.skip("only one instruction-set level is built here")
    runs = {level: results_under(level) for level in built}
    for level, run in runs.items():
        assert Path(run["file"]).name.startswith(level + "."), (level, run["file"])
    first, *others = built
    for other in others:
        a, b = runs[first], runs[other]
        assert a.keys() == b.keys()
        for name in a:
            if name == "file":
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
