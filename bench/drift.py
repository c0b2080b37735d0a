"""How far a long run's windowed lines drift from a fresh call (not a test).

    python bench/drift.py [names ...] [--bars N] [--period P ...] [--every K] [--window W] [--seed S]

For every indicator whose windowed sums forget a large value: one call over N
bars of a walk that stays positive (bench/data.py's `poswalk`), and every K
bars a fresh call over the W bars up to there; each line's distance from the
fresh call at that bar, relative to the fresh line's largest magnitude (a
walk that stays positive moves its level by orders of magnitude over 10^7
bars: relative to the largest value so far a distance would shrink wherever
the level falls). The table gives the largest distance over bars [K, N/10)
and over [N/10, N), their ratio, that of the two stretches' 95th
percentiles, and the median of the later stretch's largest over runs of as
many samples as the earlier stretch has, each against the earlier's (the
largest of ten times as many samples is the larger by chance alone): sums slid without end drift for as long as a run goes (the
weighted ones about as n^1.5), sums taken afresh every so often stay within
a bound. The defaults: 10^7 bars, a sample every 100,000,
fresh calls over 10,000 bars; at 10^7 bars a run takes some minutes.
"""
import argparse
import sys
from pathlib import Path

import numpy as np

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "python"))
sys.path.insert(0, str(HERE))
import orvik  # noqa: E402
from run import WATCHED, case_of  # noqa: E402
import data as kinds  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("names", nargs="*")
    ap.add_argument("--bars", type=int, default=10_000_000)
    ap.add_argument("--period", type=float, nargs="+", default=[14, 200, 2000])
    ap.add_argument("--every", type=int, default=100_000)
    ap.add_argument("--window", type=int, default=10_000)
    ap.add_argument("--seed", type=int, default=0, help="another walk of the same kind")
    args = ap.parse_args()
    names = args.names or list(WATCHED)
    n, k, w = args.bars, args.every, args.window
    print(f"bars={n}; a fresh call over {w} bars every {k}; distance relative to the fresh line's largest magnitude")
    print(f"{'name':<14}{'period':>7}{'line':>5}{'to n/10':>12}{'to n':>12}{'ratio':>8}{'p95 ratio':>10}{'runs':>8}")
    pool = {}
    for name in names:
        m = getattr(orvik.indicators, name)
        inputs = m.info()["inputs"]
        key = tuple(inputs)
        if key not in pool:
            pool[key] = kinds.series("poswalk", inputs, n, seed=args.seed)
        series = pool[key]
        flags = [True] * len(m.info()["optional_outputs"]) or None
        for period in args.period:
            options = case_of(name, argparse.Namespace(period=period))["options"]
            try:
                whole, _ = m.indicator(series, options, flags)
            except (ValueError, RuntimeError) as e:
                print(f"{name:<14}{period:>7g}  skipped: {e}")
                continue
            whole = [np.asarray(o) for o in whole]
            early = [[] for _ in whole]
            late = [[] for _ in whole]
            for end in range(k, n + 1, k):
                lo = max(0, end - w)
                try:
                    fresh, _ = m.indicator([x[lo:end] for x in series], options, flags)
                except (ValueError, RuntimeError):
                    continue
                for j, (a, f) in enumerate(zip(whole, fresh)):
                    f = np.asarray(f)
                    if len(f) == 0 or len(a) == 0:
                        continue
                    # Both lines end at bar end - 1.
                    at = len(a) - (n - end) - 1
                    if at < 0:
                        continue
                    scale = float(np.nanmax(np.abs(f))) if np.isfinite(f).any() else 1.0
                    scale = scale or 1.0
                    d = abs(float(a[at]) - float(f[-1])) / scale
                    if not np.isfinite(d):
                        continue
                    (early if end < n // 10 else late)[j].append(d)
            for j in range(len(whole)):
                if not early[j] or not late[j]:
                    continue
                e, l = max(early[j]), max(late[j])
                e95, l95 = np.quantile(early[j], 0.95), np.quantile(late[j], 0.95)
                ratio = l / e if e > 0 else (0.0 if l == 0 else float("inf"))
                ratio95 = l95 / e95 if e95 > 0 else (0.0 if l95 == 0 else float("inf"))
                size = len(early[j])
                runs = [max(late[j][i:i + size]) for i in range(0, len(late[j]) - size + 1, size)]
                mid = float(np.median(runs))
                ratio_runs = mid / e if e > 0 else (0.0 if mid == 0 else float("inf"))
                print(f"{name:<14}{period:>7g}{j:>5}{e:>12.2e}{l:>12.2e}{ratio:>8.3g}{ratio95:>10.3g}{ratio_runs:>8.3g}",
                      flush=True)


if __name__ == "__main__":
    main()
