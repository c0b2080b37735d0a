"""Series for the benchmarks: the random walk of the tests, and market data
that has made loops slow before: bars without a trade, series that cross or
sit at 0, sparse series, values far apart, runs that decay to nothing. Each
awkward kind is made from `poswalk`, a walk that stays positive (a price
moving by about 1 % a bar), and is timed against it: the walk of the tests
crosses 0 on most seeds, and is awkward data itself.

    series(kind, names, n, seed) -> one contiguous float64 array per input name

Every kind keeps high >= open, close >= low and volume >= 0.
"""
import functools

import numpy as np

KINDS = ("walk", "poswalk", "notrade0.1", "notrade1", "notrade10", "notrade60", "zeros", "cross", "sparse",
         "alternating", "decay")


def _walk(n, seed):
    """A price that stays positive: about 1 % a bar, bars about as wide."""
    rng = np.random.default_rng(seed)
    close = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.01, n)))
    open_ = close * (1.0 + rng.normal(0.0, 0.005, n))
    high = np.maximum(open_, close) * (1.0 + rng.uniform(0.0, 0.01, n))
    low = np.minimum(open_, close) * (1.0 - rng.uniform(0.0, 0.01, n))
    volume = rng.uniform(1e3, 1e4, n)
    return {"open": open_, "high": high, "low": low, "close": close, "volume": volume}


def _bars(close, rng, spread=1.0):
    """Open, high and low around given closes, `spread` the size of a bar."""
    open_ = close + rng.normal(0.0, 0.5, len(close)) * spread
    high = np.maximum(open_, close) + rng.uniform(0.0, 1.0, len(close)) * spread
    low = np.minimum(open_, close) - rng.uniform(0.0, 1.0, len(close)) * spread
    return open_, high, low


def _no_trade(pool, rng, fraction):
    """Bars where nothing traded, in stretches of 1 to 20 bars: every price
    the previous close, volume 0 (a halted, illiquid or forward-filled
    market)."""
    n = len(pool["close"])
    quiet = np.zeros(n, dtype=bool)
    if fraction > 0:
        while quiet.mean() < fraction:
            start = rng.integers(1, n)
            quiet[start:start + rng.integers(1, 21)] = True
    close, open_, high, low, volume = (pool[k].copy() for k in ("close", "open", "high", "low", "volume"))
    for i in np.flatnonzero(quiet):
        close[i] = open_[i] = high[i] = low[i] = close[i - 1]
        volume[i] = 0.0
    return {"open": open_, "high": high, "low": low, "close": close, "volume": volume}


def _around(close, rng):
    o, h, l = _bars(close, rng, 0.2)
    return {"open": o, "high": h, "low": l, "close": close, "volume": rng.uniform(1e3, 1e4, len(close))}


def series(kind, names, n, seed=0):
    # Each kind's bars made once per length and seed where they are short
    # enough to keep (the bars without a trade take a loop in Python):
    # every indicator then reads the same.
    pool = _kept(kind, n, seed) if n <= 200_000 else _pool(kind, n, seed)
    return [pool[name].copy() for name in names]


def _pool(kind, n, seed):
    rng = np.random.default_rng(seed + 1000)
    pool = _walk(n, seed)
    if kind.startswith("notrade"):
        pool = _no_trade(pool, rng, float(kind[len("notrade"):]) / 100.0)
    elif kind == "zeros":
        # Returns of the walk with exact zeros where the price stood still
        # (a third of the bars).
        close = np.diff(pool["close"], prepend=100.0)
        close[rng.random(n) < 1 / 3] = 0.0
        pool = _around(close, rng)
        pool["close"] = close
    elif kind == "cross":
        # An oscillator around 0.
        close = 3.0 * np.sin(np.arange(n) * 0.05) + np.cumsum(rng.normal(0.0, 0.1, n)) * 0.1
        pool = _around(close, rng)
    elif kind == "sparse":
        # 0, and a value of the walk every 7th bar.
        close = np.where(np.arange(n) % 7 == 0, pool["close"], 0.0)
        pool = {"open": close, "high": close, "low": close, "close": close,
                "volume": np.where(close != 0.0, pool["volume"], 0.0)}
    elif kind == "alternating":
        close = np.where(np.arange(n) % 2 == 0, 1.0, 1e6) * (1.0 + rng.uniform(0.0, 0.01, n))
        pool = {"open": close, "high": close * 1.001, "low": close * 0.999, "close": close,
                "volume": pool["volume"]}
    elif kind == "decay":
        # The walk, with runs of 30 bars each 2048 times below the one
        # before, one every 1,000 bars.
        factor = np.ones(n)
        for start in range(500, n, 1000):
            run = slice(start, min(n, start + 30))
            factor[run] = 2048.0 ** -np.arange(1, run.stop - run.start + 1)
        pool = {k: (v * factor if k != "volume" else v) for k, v in pool.items()}
    elif kind not in ("walk", "poswalk"):
        raise ValueError(f"unknown data kind {kind!r}")
    pool["real"] = pool["close"]
    return {name: np.ascontiguousarray(v, dtype=float) for name, v in pool.items()}


_kept = functools.lru_cache(maxsize=None)(_pool)
