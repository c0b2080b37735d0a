"""Hashes of every watched indicator's outputs and saved states, by form, data
kind and period, so that two builds can be compared bit for bit (not a test).

    python scripts/bits.py OUT.json [--bars N]          # this interpreter's orvik
    python scripts/bits.py --compare A.json B.json

A saved state's `since` (bars since a window's sums were last taken afresh)
is left out of its hash: builds before it had none.
"""
import argparse
import hashlib
import json
import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
WATCHED = ("ao", "bbands", "cci", "chaikinmf", "cmo", "dpo", "ef", "fosc", "hma", "kama", "linreg", "md", "mfi",
           "msw", "qstick", "sma", "smaenvelope", "stddev", "trima", "tsf", "ultosc", "vhf", "vidya", "volatility",
           "vortex", "vosc", "vwma", "wma")
SINCE = re.compile(r',"since":\d+')


def digest(outs, states):
    h = hashlib.sha1()
    for o in outs:
        h.update(bytes(memoryview(o).cast("B")))
        h.update(b"|")
    for s in states:
        h.update(SINCE.sub("", s.__getstate__()["inner"]).encode())
    return h.hexdigest()[:16]


def collect(bars, names):
    sys.path.insert(0, str(ROOT / "tests" / "python"))
    sys.path.insert(0, str(ROOT / "bench"))
    import orvik
    from run import case_of, series_of
    import data as kinds
    got = {}
    for name in names:
        m = getattr(orvik.indicators, name)
        flags = [True] * len(m.info()["optional_outputs"]) or None
        inputs = m.info()["inputs"]
        for period in (None, 1, 2, 3, 4, 14, 200):
            case = case_of(name, argparse.Namespace(period=period))
            for kind in kinds.KINDS:
                series = series_of(kind)
                key = f"{name} {period} {kind}"
                data = series(inputs, bars)
                try:
                    outs, state = m.indicator(data, case["options"], flags)
                    # Streamed on: the state over more bars.
                    more = state.batch_indicator(series(inputs, 300, seed=5), flags)
                    got[key + " one"] = digest(list(outs) + list(more), [state])
                except (ValueError, RuntimeError) as e:
                    got[key + " one"] = "error " + type(e).__name__
                if hasattr(m, "simd_by_assets"):
                    assets = [series(inputs, bars - 37 * i, seed=i) for i in range(5)] + [data[:]]
                    assets = (assets + assets)[:8]
                    try:
                        outs, states = m.simd_by_assets(assets, case["options"], flags)
                        got[key + " assets"] = digest([x for lane in outs for x in lane], states)
                    except (ValueError, RuntimeError) as e:
                        got[key + " assets"] = "error " + type(e).__name__
                if hasattr(m, "simd_by_options") and case["option_sets"]:
                    sets = (case["option_sets"] * 4)[:8]
                    try:
                        outs, states = m.simd_by_options(data, sets, flags)
                        got[key + " options"] = digest([x for lane in outs for x in lane], states)
                    except (ValueError, RuntimeError) as e:
                        got[key + " options"] = "error " + type(e).__name__
    return got


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("out", nargs="?")
    ap.add_argument("--bars", type=int, default=3500)
    ap.add_argument("--names", nargs="*", default=list(WATCHED))
    ap.add_argument("--compare", nargs=2)
    args = ap.parse_args()
    if args.compare:
        a, b = (json.load(open(p)) for p in args.compare)
        apart = sorted(k for k in a if k in b and a[k] != b[k])
        print(f"{len(a)} and {len(b)} hashes, {len(apart)} apart")
        for k in apart[:200]:
            print("  ", k, a[k], b[k])
        return 1 if apart else 0
    # A run that fails leaves no file: an older one under the same name
    # would otherwise be compared as if it were this build's.
    Path(args.out).unlink(missing_ok=True)
    json.dump(collect(args.bars, args.names), open(args.out, "w"), indent=0, sort_keys=True)


if __name__ == "__main__":
    sys.exit(main())
