"""Prints a digest of every indicator's outputs and saved states, by every
form, for the level the interpreter loads (set ORVIK_TARGET to pick one):
two builds that print the same digests give the same bits there. Meant for a
change to how the library is compiled (its units, its flags), which must not
change a result:

  for t in x86_64_v3 baseline; do
    ORVIK_TARGET=$t .venv/bin/python scripts/output_digest.py > digest-$t.txt
  done

Each line is an indicator and the SHA-256 of its outputs (one series, its
state continued, 2 and 16 assets, 2 and 16 option sets, every optional line
on) over walks with a missing bar and a bar a million times the rest; the
last line digests them all."""
import hashlib
import sys
from pathlib import Path

import numpy as np

import orvik

TESTS = Path(__file__).resolve().parent.parent / "tests" / "python"
sys.path.insert(0, str(TESTS))
from cases import CASES  # noqa: E402
from conftest import make_series  # noqa: E402


def awkward(series, seed):
    """The walk with a missing bar and a large bar in it, on every input."""
    out = []
    for i, x in enumerate(series):
        x = x.copy()
        x[len(x) // 3] = np.nan
        x[len(x) // 2 + seed % 5] *= 1e6
        out.append(np.ascontiguousarray(x))
    return out


def feed(h, value):
    if isinstance(value, (list, tuple)):
        h.update(b"[%d" % len(value))
        for v in value:
            feed(h, v)
        h.update(b"]")
    elif isinstance(value, str):
        h.update(value.encode())
    else:
        a = np.ascontiguousarray(np.asarray(value, dtype=np.float64))
        h.update(b"a%d:" % a.size)
        h.update(a.tobytes())


def digest(name, m, case):
    h = hashlib.sha256()
    names = m.info()["inputs"]
    flags = [True] * len(m.info()["optional_outputs"]) or None
    options = case["options"]
    for kind in ("plain", "awkward"):
        def series(n, seed):
            data = make_series(names, n, seed=seed)
            return awkward(data, seed) if kind == "awkward" else data
        data = series(2000, 11)
        outs, state = m.indicator(data, options, flags)
        feed(h, list(outs))
        feed(h, list(state.batch_indicator(series(300, 12), flags)))
        feed(h, state.__getstate__()["inner"])
        if hasattr(m, "simd_by_assets"):
            for lanes in (2, 16):
                assets = [series(1500 + 37 * i, 20 + i) for i in range(lanes)]
                o, s = m.simd_by_assets(assets, options, flags)
                feed(h, [list(lane) for lane in o])
                feed(h, [x.__getstate__()["inner"] for x in s])
        sets = case.get("option_sets")
        if hasattr(m, "simd_by_options") and sets:
            for lanes in (2, 16):
                chosen = [sets[i % len(sets)] for i in range(lanes)]
                o, s = m.simd_by_options(data, chosen, flags)
                feed(h, [list(lane) for lane in o])
                feed(h, [x.__getstate__()["inner"] for x in s])
    return h.hexdigest()


def main() -> int:
    total = hashlib.sha256()
    print(f"# {Path(orvik.__file__).name}", file=sys.stderr)
    for name in orvik.indicators.__all__:
        m = getattr(orvik.indicators, name)
        if name not in CASES or not hasattr(m, "indicator"):
            print(f"{name} -")
            continue
        d = digest(name, m, CASES[name])
        total.update(d.encode())
        print(f"{name} {d}")
    print(f"all {total.hexdigest()}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
