"""Benchmarks of the Python entry points (not a test).

For every registered indicator: ns per bar of `indicator`, ns per asset-bar of
`simd_by_assets` with 16 assets, ns per option-bar of `simd_by_options` with 16
option sets, and µs per one-bar `batch_indicator` call, beside a NumPy copy of
the same data (memory bandwidth), so that ratios can be compared across machines.
The one-bar calls go through successive bars of the series. A summary per batch
form closes the table: how many forms take at most 0.6 of the 16 separate
calls, how many more are bound by memory, and which are compute-bound.

    python bench/run.py [name ...] [--bars N] [--period P] [--spread] [--data KIND]

The name `watched` stands for every indicator whose windowed sums forget a
large value.

--period P puts P in place of each indicator's first option (its period, or
stoch's k_period), in the one-series call and in every option set; where an
indicator has several windows (ultosc, vosc, vidya) the others keep their
ratio to the first, and ao, whose windows are fixed, runs as it is.

--spread gives the 16 option sets the first options 14, 16, ..., 44 (an
ichimoku set the long periods, its short one kept) in place of the
indicator's four test sets, each four times.

--data KIND times series of another kind than the random walk (bench/data.py:
bars without a trade at 0.1, 1, 10 and 60 %, returns with exact zeros, an
oscillator crossing 0, a sparse series, values alternating between 1 and 1e6,
runs decaying by 2048 a bar), on which loops have been slow before; `--data
all` gives every form's cost on each kind against its cost on `poswalk`, a
walk that stays positive, of which the awkward kinds are made, the kind and
the walk timed in turns.

Each batch form is held against what it replaces: simd_by_assets against 16
one-series calls over the 16 assets, simd_by_options against the 16 calls of
its option sets over the series, each pair timed in turns. A form that costs
more than those calls, by more than the spread of the pair's own timings
(the lower quartile of either's times against its best), is marked `!` and
listed at the end.
"""
import argparse
import sys
import time
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "tests" / "python"))
import orvik  # noqa: E402
from conftest import make_series  # noqa: E402
from cases import CASES  # noqa: E402
import data as kinds  # noqa: E402


def best(fn, repeat=5):
    return best_of(fn, repeat=repeat)[0]


def best_of(*fns, repeat=7, budget=0.5):
    return timed(*fns, repeat=repeat, budget=budget)[0]


def timed(*fns, repeat=7, budget=0.5):
    """The best time of each of `fns`, taken in turns, so that a slow spell
    of the machine falls on every one of them alike; every other round in
    the reverse order, so that none always runs in what another leaves
    behind (its freed lines, its writes still in the cache). Short calls
    take as many rounds as fit in `budget` seconds: the best of a few
    rounds of a call of microseconds differs by some hundredths from run to
    run, which would decide a comparison of two equal forms.
    Also the run's own spread: how far the lower quartile of the times of
    any of them lies above its best, relative to it (what the same call
    varies by here, from round to round)."""
    rounds = [[] for _ in fns]
    r = 0
    while r < repeat:
        for k in (range(len(fns)) if r % 2 == 0 else reversed(range(len(fns)))):
            t0 = time.perf_counter()
            fns[k]()
            rounds[k].append(time.perf_counter() - t0)
        if r == 0:
            repeat = max(repeat, min(2000, int(budget / sum(t[0] for t in rounds))))
        r += 1
    best_times = [min(t) for t in rounds]
    spread = max(sorted(t)[len(t) // 4] / min(t) - 1.0 for t in rounds)
    return best_times, spread


def traffic(series, lengths):
    """What any form of an indicator must do to memory, as a function over
    buffers made beforehand: read each of `series` (lists of input arrays) and
    write lines of `lengths` cells for each. An estimate, not a bound: the
    buffers were written once before (a line in fresh memory costs more), and
    NumPy's copy and sum fall short of full bandwidth (a kernel may beat it)."""
    lines = [[np.full(k, 0.0) for k in lengths] for _ in series]

    def run():
        for inputs, outs in zip(series, lines):
            for k, out in enumerate(outs):
                x = inputs[k % len(inputs)]
                np.copyto(out, x[len(x) - len(out):])
            for x in inputs[len(outs):]:
                x.sum()
    return run


def bench_candlestick(m, n):
    """candlestick has its own entry point and no lanes: ns/bar of one call and
    of the same call with a forecast filter, µs per one-bar batch."""
    data = make_series(m.info()["inputs"], n)
    scalar = best(lambda: m.candlestick(*data)) / n * 1e9
    filtered = best(lambda: m.candlestick(*data, forecast_type=m.ForecastType.BullishReversal)) / n * 1e9
    _, state = m.candlestick(*[x[:1000] for x in data])
    reps = max(1, min(20000, n - 1000))
    ones = [[x[1000 + i:1001 + i] for x in data] for i in range(reps)]
    stream = best(lambda: [state.batch_indicator(*one) for one in ones], 3) / reps * 1e6
    print(f"{'candlestick':<24}{scalar:>14.3f}{'-':>12}{'-':>14}{'-':>15}{stream:>11.3f}"
          f"   (filtered {filtered:.3f} ns/bar)")


def series_of(kind):
    """The series maker of a data kind: make_series for the walk."""
    if kind == "walk":
        return make_series
    return lambda names, n, seed=0: kinds.series(kind, names, n, seed)


# The indicators whose windowed sums forget a large value: `watched` on the
# command line names them all.
WATCHED = ("ao", "bbands", "cci", "chaikinmf", "cmo", "dpo", "ef", "fosc", "hma", "kama", "linreg", "md", "mfi",
           "msw", "qstick", "sma", "smaenvelope", "stddev", "trima", "tsf", "ultosc", "vhf", "vidya", "volatility",
           "vortex", "vosc", "vwma", "wma")

# Indicators whose first few options are windows that must keep their order.
WINDOWS = {"ultosc": 3, "vosc": 2, "vidya": 2}


def with_period(name, options, period):
    """An option set with `period` in place of its first option, the
    indicator's other windows scaled with it."""
    if not options:
        return list(options)
    windows = WINDOWS.get(name, 1)
    # A first option of 0 (ccfisher's and trendmode's sets) has no ratio to
    # scale the others by: they stay as they are.
    scale = period / options[0] if options[0] != 0 else 1.0
    return [period] + [w * scale for w in options[1:windows]] + list(options[windows:])


def case_of(name, args):
    case = CASES[name]
    if args.period is not None:
        case = dict(case, options=with_period(name, case["options"], args.period),
                    option_sets=[with_period(name, s, args.period) for s in case["option_sets"] or []] or None)
    return case


def form_calls(m, case, series, n):
    """Each form's call over one kind of data, with the cells (bars, or lane-bars
    of 16 lanes) it computes."""
    flags = [True] * len(m.info()["optional_outputs"]) or None
    inputs = m.info()["inputs"]
    dat = series(inputs, n)
    out = {"one": (lambda: m.indicator(dat, case["options"], flags), n)}
    if hasattr(m, "simd_by_assets"):
        assets = [series(inputs, n, seed=i) for i in range(16)]
        out["assets"] = (lambda: m.simd_by_assets(assets, case["options"], flags), 16 * n)
    if hasattr(m, "simd_by_options") and case["option_sets"]:
        sets = (case["option_sets"] * 4)[:16]
        out["options"] = (lambda: m.simd_by_options(dat, sets, flags), 16 * n)
    return out


def bound(period, kind):
    """The most a form may cost on a kind of data, as a multiple of its cost
    on the positive walk: short windows summed afresh at every bar cost more
    where their values are of mixed size, and a window of 14 on data that
    keeps taking its sums afresh pays for them."""
    if period is None or period >= 200:
        return 1.5
    if period <= 3:
        return 2.0
    return 6.0 if kind == "decay" else 3.0


def awkward(names, args):
    """Every form's cost on each kind of data against its cost on a walk that
    stays positive, `!` beside a form above its bound."""
    n = args.bars
    others = [k for k in kinds.KINDS if k not in ("walk", "poswalk")]
    print(f"bars={n}" + (f"; period {args.period:g}" if args.period else "")
          + "; each form's ns per bar on a walk that stays positive, then its cost on each kind as a multiple of that")
    print(f"{'name':<18}{'form':<8}{'pos ns':>9}" + "".join(f"{k:>12}" for k in others))
    over = []
    for name in names:
        if name == "candlestick":
            continue
        m = getattr(orvik.indicators, name)
        case = case_of(name, args)
        try:
            walk = form_calls(m, case, series_of("poswalk"), n)
            for walk_call, _ in walk.values():
                walk_call()
        except (ValueError, RuntimeError) as e:
            # --period can leave an indicator's options invalid (a short
            # period no longer below its long one): the others still run.
            print(f"{name:<18}skipped: {e}")
            continue
        base = dict.fromkeys(walk)
        ratios = {form: [] for form in walk}
        for k in others:
            # One kind's series at a time beside the walk's: all of them at
            # once would hold hundreds of megabytes for the sixteen assets.
            on = form_calls(m, case, series_of(k), n)
            for form, (walk_call, _) in walk.items():
                # The walk and the kind in turns, so that a slow spell of the
                # machine falls on both; two at a time, so that each runs
                # twice in a row as often as the other (every other round is
                # reversed) and finds its series in the cache as often: among
                # more, the middle ones never would.
                walk_t, kind_t = best_of(walk_call, on[form][0])
                base[form] = walk_t if base[form] is None else min(base[form], walk_t)
                ratios[form].append(kind_t / walk_t)
        for form, (_, cells_of) in walk.items():
            cells = []
            for k, r in zip(others, ratios[form]):
                high = r > bound(args.period, k)
                cells.append(f"{r:>11.2f}{'!' if high else ' '}")
                if high:
                    over.append(f"{name} {form} {k} {r:.2f}")
            print(f"{name:<18}{form:<8}{base[form] / cells_of * 1e9:>9.3f}" + "".join(cells))
    print("above the bound: " + (", ".join(over) if over else "none"))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("names", nargs="*")
    ap.add_argument("--bars", type=int, default=1_000_000)
    ap.add_argument("--period", type=float, default=None)
    ap.add_argument("--spread", action="store_true")
    ap.add_argument("--data", default="walk", choices=("all",) + kinds.KINDS)
    args = ap.parse_args()
    n = args.bars
    names = [m for name in args.names for m in (WATCHED if name == "watched" else (name,))] \
        or list(orvik.indicators.__all__)
    if args.data == "all":
        return awkward(names, args)
    series = series_of(args.data)
    base = np.random.default_rng(0).normal(size=n)
    copy_ns = best(lambda: base.copy()) / n * 1e9
    print(f"bars={n}; numpy copy: {copy_ns:.3f} ns/bar" + (f"; period {args.period:g}" if args.period else "")
          + (f"; data {args.data}" if args.data != "walk" else "")
          + ("; option sets of periods 14, 16, ..., 44 against their own 16 calls" if args.spread else ""))
    # floor: copying this indicator's inputs, ns/bar; assets and options:
    # ns per lane-bar of 16 lanes, the same divided by the 16 one-series calls
    # it replaces, and the memory traffic every form pays (reading the lanes' inputs and
    # writing their output lines, done by NumPy) divided by the same. A lane
    # form whose ratio is near its `mem` or below it is bound by memory: its
    # arithmetic is not what it waits for, and the separate calls move the
    # same bytes.
    print(f"{'name':<24}{'scalar ns/bar':>14}{'floor':>7}{'16x scalar':>12}{'assets ns/ab':>14}{'÷16':>6}{'mem':>6}"
          f"{'options ns/ob':>15}{'÷16':>6}{'mem':>6}{'stream us':>11}")
    ratios = {"assets": [], "options": []}
    for name in names:
        m = getattr(orvik.indicators, name)
        if name == "candlestick":
            bench_candlestick(m, n)
            continue
        case = case_of(name, args)
        flags = [True] * len(m.info()["optional_outputs"]) or None
        data = series(m.info()["inputs"], n)
        sets = None
        if hasattr(m, "simd_by_options"):
            sets = (case["option_sets"] * 4)[:16]
            if args.spread and case["options"]:
                sets = [spread_set(name, case["options"], 14.0 + 2.0 * i) for i in range(16)]
        try:
            m.indicator(data, case["options"], flags)
            if sets:
                m.simd_by_options(data, sets, flags)
        except (ValueError, RuntimeError) as e:
            # As in awkward(): --period can leave the options invalid.
            print(f"{name:<24}skipped: {e}")
            continue
        scalar = best(lambda: m.indicator(data, case["options"], flags)) / n * 1e9
        floor = best(lambda: [x.copy() for x in data]) / n * 1e9
        assets16 = options16 = assets_mem = options_mem = float("nan")
        a_spread = o_spread = 0.0
        sixteen = scalar
        lengths = [len(x) for x in m.indicator(data, case["options"], flags)[0] if len(x)]
        if hasattr(m, "simd_by_assets"):
            assets = [series(m.info()["inputs"], n, seed=i) for i in range(16)]
            times, a_spread = timed(
                lambda: [m.indicator(a, case["options"], flags) for a in assets],
                lambda: m.simd_by_assets(assets, case["options"], flags))
            sixteen, assets16 = (t / (16 * n) * 1e9 for t in times)
            assets_mem = best(traffic(assets, lengths)) / (16 * n) * 1e9
        options_sixteen = sixteen
        if sets is not None:
            times, o_spread = timed(
                lambda: [m.indicator(data, s, flags) for s in sets],
                lambda: m.simd_by_options(data, sets, flags))
            options_sixteen, options16 = (t / (16 * n) * 1e9 for t in times)
            options_mem = best(traffic([data] * 16, lengths)) / (16 * n) * 1e9
        # stochrsi, the longest warm-up, needs 2p + 1 bars
        seed = max(1000, 2 * int(case["options"][0]) + 1 if case["options"] else 0)
        _, state = m.indicator([x[:seed] for x in data], case["options"], flags)
        # Successive bars of the series: one bar fed again and again is a flat
        # market, where the filters' values decay into subnormal numbers and
        # every operation on them takes the processor's slow path.
        reps = max(1, min(20000, n - seed))
        ones = [[x[seed + i:seed + i + 1] for x in data] for i in range(reps)]
        stream = best(lambda: [state.batch_indicator(one, flags) for one in ones], 3) / reps * 1e6
        a_ratio, o_ratio = assets16 / sixteen, options16 / options_sixteen
        print(f"{name:<24}{scalar:>14.3f}{floor:>7.2f}{sixteen:>12.3f}{assets16:>14.3f}{a_ratio:>6.2f}{flag(a_ratio, a_spread)}"
              f"{assets_mem / sixteen:>5.2f}{options16:>15.3f}{o_ratio:>6.2f}{flag(o_ratio, o_spread)}"
              f"{options_mem / options_sixteen:>5.2f}{stream:>11.3f}")
        ratios["assets"].append((name, a_ratio, assets_mem / sixteen, a_spread))
        ratios["options"].append((name, o_ratio, options_mem / options_sixteen, o_spread))
    summarize(ratios)


def above(ratio, spread):
    """Whether a lane form costs more than its separate calls, at the two
    decimals the table shows and by more than the run's own spread: a form
    that runs each lane's one-series calculation does what they do and sits
    at 1.00, a few hundredths either side from run to run."""
    return round(ratio, 2) > 1.0 and ratio > 1.0 + spread


def flag(ratio, spread):
    """A mark beside a lane form that costs more than its separate calls."""
    return "!" if above(ratio, spread) else " "


def spread_set(name, options, period):
    """An option set with `period` as its first option (ichimoku's long one,
    beside its short one)."""
    if name == "ichimoku":
        return [options[0], period]
    return [period] + list(options[1:])


def summarize(ratios):
    """Per batch form: the forms at or below 0.6 of the separate calls, those
    above it but within 15% of their `mem` (bound by memory), the rest
    (compute-bound, listed), and the highest ratio."""
    for form, rows in ratios.items():
        rows = [r for r in rows if r[1] == r[1]]  # a form the indicator has
        if not rows:
            continue
        cpu = [r for r in rows if r[1] > 0.6 and r[1] > 1.15 * r[2]]
        low = sum(r[1] <= 0.6 for r in rows)
        top = max(rows, key=lambda r: r[1])
        print(f"{form}: {len(rows)} forms, {low} at or below 0.6, {len(rows) - low - len(cpu)} bound by memory, "
              f"{len(cpu)} compute-bound; highest {top[0]} {top[1]:.2f}")
        if cpu:
            print("  compute-bound (ratio/mem): " + ", ".join(f"{n} {r:.2f}/{m:.2f}" for n, r, m, _ in cpu))
        slower = [r for r in rows if above(r[1], r[3])]
        if slower:
            print("  ! above 1.0 of the separate calls beyond the run's spread: "
                  + ", ".join(f"{n} {r:.2f} (spread {s:.2f})" for n, r, _, s in slower))


if __name__ == "__main__":
    main()
