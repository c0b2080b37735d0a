"""Two builds of orvik timed side by side (not a test).

    python bench/versus.py --ref DIR [names ...] [--bars N ...] [--period P ...]
                           [--forms one,assets,options] [--data KIND] [--cpu C | --cpus C,C,...]
                           [--sets equal|distinct] [--lanes] [--options A,B,...]

DIR is another checkout whose `.venv` holds its build (`make install` there).
Each build runs in a process of its own, both pinned to the same core, and
the two are asked in turns to time each call once, every other round in the
reverse order: a slow spell of the machine falls on both alike, and neither
always runs in what the other leaves behind. A form's figure is the best of
its rounds; the table gives this build's ns per bar (per lane-bar for the
batch forms), the other's, and their ratio, then the median ratio and the
forms above 1.15 of it.

The data are this checkout's (tests/python/conftest.py's walk, or a kind of
bench/data.py), made alike in both processes; the option sets are this
checkout's cases, `--period` in place of each first option as bench/run.py
puts it. `--sets distinct` gives the sixteen option sets the periods 7, 8,
..., 22 in place of the cases' sets; `--lanes` times each batch form against
its sixteen separate calls in this build alone instead.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent


def worker():
    """Times calls on request: one JSON line in, one out."""
    sys.path.insert(0, str(ROOT / "tests" / "python"))
    sys.path.insert(0, str(HERE))
    import numpy as np  # noqa: F401
    import orvik
    from run import case_of, series_of, WATCHED  # noqa: F401
    calls = {}

    def setup(req):
        name, form, bars, period, data, sets = (req[k] for k in ("name", "form", "bars", "period", "data", "sets"))
        key = (name, form, bars, period, data, sets, tuple(req.get("options") or ()))
        if key in calls:
            return calls[key]
        m = getattr(orvik.indicators, name)
        case = case_of(name, argparse.Namespace(period=period))
        if req.get("options"):
            case = dict(case, options=req["options"], option_sets=[req["options"]])
        flags = [True] * len(m.info()["optional_outputs"]) or None
        inputs = m.info()["inputs"]
        series = series_of(data)
        if form == "one":
            dat = series(inputs, bars)
            fn = lambda: m.indicator(dat, case["options"], flags)  # noqa: E731
        elif form == "assets":
            assets = [series(inputs, bars, seed=i) for i in range(16)]
            fn = lambda: m.simd_by_assets(assets, case["options"], flags)  # noqa: E731
        elif form in ("options", "separate"):
            dat = series(inputs, bars)
            if sets == "distinct":
                opts = [[float(p)] + list(case["options"][1:]) for p in range(7, 23)]
            else:
                opts = (case["option_sets"] * 4)[:16]
            if form == "options":
                fn = lambda: m.simd_by_options(dat, opts, flags)  # noqa: E731
            else:
                fn = lambda: [m.indicator(dat, o, flags) for o in opts]  # noqa: E731
        elif form == "separate_assets":
            assets = [series(inputs, bars, seed=i) for i in range(16)]
            fn = lambda: [m.indicator(a, case["options"], flags) for a in assets]  # noqa: E731
        else:
            raise ValueError(form)
        fn()
        calls.clear()
        calls[key] = fn
        return fn

    for line in sys.stdin:
        req = json.loads(line)
        try:
            if req.get("has"):
                m = getattr(orvik.indicators, req["name"], None)
                ok = m is not None and (req["form"] == "one" or hasattr(m, "simd_by_" + req["form"]))
                print(json.dumps({"ok": ok}), flush=True)
                continue
            fn = setup(req)
            times = []
            for _ in range(req.get("times", 1)):
                t0 = time.perf_counter()
                fn()
                times.append(time.perf_counter() - t0)
            print(json.dumps({"t": min(times)}), flush=True)
        except Exception as e:  # an option set a build refuses: reported, not fatal
            print(json.dumps({"error": f"{type(e).__name__}: {e}"}), flush=True)


class Build:
    def __init__(self, root, cpu):
        python = Path(root) / ".venv" / "bin" / "python"
        cmd = ([] if cpu is None else ["taskset", "-c", str(cpu)]) + [str(python), str(HERE / "versus.py"), "--worker"]
        # The build's own orvik: its venv's site-packages, never this tree's.
        env = dict(os.environ, PYTHONPATH="")
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, env=env,
                                     cwd="/")

    def ask(self, **req):
        self.proc.stdin.write(json.dumps(req) + "\n")
        self.proc.stdin.flush()
        return json.loads(self.proc.stdout.readline())


def split(args):
    """The names over several cores, each a run of this script pinned to one,
    their rows merged and summed up as one run's."""
    cores = [int(c) for c in args.cpus.split(",")]
    names = [m for n in (args.names or ["watched"]) for m in (WATCHED_ALL if n == "watched" else (n,))]
    argv = [a for a in sys.argv[1:] if a not in names and a not in ("watched",)]
    i = argv.index("--cpus")
    del argv[i:i + 2]
    procs = []
    for k, core in enumerate(cores):
        mine = names[k::len(cores)]
        if mine:
            procs.append(subprocess.Popen([sys.executable, __file__, *mine, *argv, "--cpu", str(core)],
                                          stdout=subprocess.PIPE, text=True))
    rows = []
    for p in procs:
        out, _ = p.communicate()
        for line in out.splitlines():
            f = line.split()
            if len(f) == 7 and f[0] in names:
                print(line)
                rows.append((float(f[6]), f[0], f[1], f[2], f[3]))
            elif "skipped" in line:
                print(line)
    if rows:
        med = statistics.median(r[0] for r in rows)
        high = sorted((r for r in rows if r[0] > 1.15), reverse=True)
        print(f"median {med:.3f} over {len(rows)} forms; above 1.15: "
              + (", ".join(f"{n} {f} {b} p{p} {r:.2f}" for r, n, f, b, p in high) if high else "none"))


WATCHED_ALL = ("ao", "bbands", "cci", "chaikinmf", "cmo", "dpo", "ef", "fosc", "hma", "kama", "linreg", "md", "mfi",
               "msw", "qstick", "sma", "smaenvelope", "stddev", "trima", "tsf", "ultosc", "vhf", "vidya",
               "volatility", "vortex", "vosc", "vwma", "wma")


def cells(form, bars):
    return bars * (16 if form != "one" else 1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("names", nargs="*")
    ap.add_argument("--ref", default=None, help="the other checkout (its .venv holds its build)")
    ap.add_argument("--bars", type=int, nargs="+", default=[250_000])
    ap.add_argument("--period", type=float, nargs="+", default=[None])
    ap.add_argument("--forms", default="one,assets,options")
    ap.add_argument("--data", default="walk")
    ap.add_argument("--sets", default="equal", choices=("equal", "distinct"))
    ap.add_argument("--cpu", type=int, default=None)
    ap.add_argument("--cpus", default=None,
                    help="cores to split the names over (e.g. 1,2,3), a pair of processes pinned to each")
    ap.add_argument("--options", default=None,
                    help="one option set in place of the case's, e.g. 3,7,14 (every set of the batch forms)")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--budget", type=float, default=0.3, help="seconds a form's rounds may take in each build")
    ap.add_argument("--lanes", action="store_true", help="each batch form against its 16 separate calls, this build")
    ap.add_argument("--worker", action="store_true")
    args = ap.parse_args()
    if args.worker:
        return worker()
    sys.path.insert(0, str(HERE))
    if args.cpus:
        return split(args)
    names = args.names or ["watched"]
    names = [m for n in names for m in (WATCHED_ALL if n == "watched" else (n,))]
    this = Build(ROOT, args.cpu)
    if args.lanes:
        other, pairs = this, {"assets": "separate_assets", "options": "separate"}
        label = "separate"
    else:
        other, pairs = Build(args.ref, args.cpu), None
        label = "ref"
    forms = args.forms.split(",")
    ratios = []
    print(f"data {args.data}; sets {args.sets}; {'lanes against separate calls' if args.lanes else 'ref ' + args.ref}")
    print(f"{'name':<14}{'form':<9}{'bars':>9}{'period':>7}{'ns':>10}{label + ' ns':>10}{'ratio':>7}")
    for bars in args.bars:
        for period in args.period:
            for name in names:
                for form in forms:
                    if args.lanes and form == "one":
                        continue
                    if not this.ask(has=True, name=name, form=form)["ok"]:
                        continue
                    mine = dict(name=name, form=form, bars=bars, period=period, data=args.data, sets=args.sets,
                                options=[float(x) for x in args.options.split(",")] if args.options else None)
                    theirs = dict(mine, form=pairs[form]) if pairs else mine
                    first = [this.ask(**mine), other.ask(**theirs)]
                    if any("error" in r for r in first):
                        print(f"{name:<14}{form:<9}{bars:>9}{period or '-':>7}  skipped: "
                              + "; ".join(r.get("error", "") for r in first if "error" in r))
                        continue
                    per = max(first[0]["t"], first[1]["t"])
                    times = max(1, min(50, int(args.budget / args.rounds / per)))
                    best = [first[0]["t"], first[1]["t"]]
                    for r in range(args.rounds):
                        order = [(0, this, mine), (1, other, theirs)]
                        for k, b, req in (order if r % 2 == 0 else order[::-1]):
                            best[k] = min(best[k], b.ask(**req, times=times)["t"])
                    ns = [t / cells(form, bars) * 1e9 for t in best]
                    ratio = best[0] / best[1]
                    ratios.append((ratio, name, form, bars, period))
                    print(f"{name:<14}{form:<9}{bars:>9}{period or '-':>7}{ns[0]:>10.3f}{ns[1]:>10.3f}{ratio:>7.2f}",
                          flush=True)
    if ratios:
        med = statistics.median(r[0] for r in ratios)
        high = sorted((r for r in ratios if r[0] > 1.15), reverse=True)
        print(f"median {med:.3f} over {len(ratios)} forms; above 1.15: "
              + (", ".join(f"{n} {f} {b} p{p} {r:.2f}" for r, n, f, b, p in high) if high else "none"))


if __name__ == "__main__":
    main()
