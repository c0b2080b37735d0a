"""The lanes that round differently from the one-series path, on purpose, stay
within the bounds the README states for them, on random walks, on geometric
walks and on prices that move on a 0.01 tick grid (where a window's deviation
is small beside its mean, so the differences are largest).

The measure is the README's: for each lane and line, the largest difference
from the one-series call over the values both give, relative to the largest
magnitude of the one-series line; NaN and the infinities stand where the
one-series call has them (any NaN equals any NaN). 16 assets of different
lengths under one option set, and 16 option sets of mixed periods over one
series. A form the table gives the bound 0.0 matches the one-series values.
The figures the README gives for other data (prices spiking far above their
level, walks from 0, longer series, a stretch where the price stands still,
missing bars) hold on such data too.
"""
import math

import numpy as np
import pytest

import orvik
from conftest import make_series


def walk(names, n, seed):
    return make_series(names, n, seed)


def tick_grid(names, n, seed):
    # Closes that move by a tick or stand still; the bars around them on the grid.
    rng = np.random.default_rng(seed)
    close = np.round(100 + np.cumsum(rng.choice([-.01, 0, 0, .01], n)), 2)
    open_ = np.round(close + rng.choice([-.01, 0, 0, .01], n), 2)
    high = np.round(np.maximum(open_, close) + rng.choice([0, 0, .01], n), 2)
    low = np.round(np.minimum(open_, close) - rng.choice([0, 0, .01], n), 2)
    volume = rng.choice([100.0, 200.0, 300.0, 500.0], n)
    pool = {"open": open_, "high": high, "low": low, "close": close, "volume": volume, "real": close}
    return [np.ascontiguousarray(pool[name]) for name in names]


def geometric_walk(names, n, seed):
    # Steps of 1% in the log: two neighbouring closes come arbitrarily near,
    # where a window of two has a deviation far below its mean.
    rng = np.random.default_rng(seed)
    close = 100 * np.exp(np.cumsum(rng.normal(0, .01, n)))
    open_ = close * np.exp(rng.normal(0, .005, n))
    high = np.maximum(open_, close) * np.exp(rng.uniform(0, .01, n))
    low = np.minimum(open_, close) * np.exp(-rng.uniform(0, .01, n))
    volume = rng.uniform(1e3, 1e4, n)
    pool = {"open": open_, "high": high, "low": low, "close": close, "volume": volume, "real": close}
    return [np.ascontiguousarray(pool[name]) for name in names]


# kind -> (generator, seeds). The geometric walks of seeds 14 and 20 hold the
# nearest neighbouring closes of the first forty seeds.
DATA = {"walk": (walk, (0, 1, 2)), "tick grid": (tick_grid, (0, 1, 2)), "geometric walk": (geometric_walk, (0, 14, 20))}
SIZES = (300, 2000)

PERIODS = [1.0, 2.0, 3.0, 4.0, 5.0, 9.0, 14.0, 30.0]
ALPHAS = [0.0, 0.07, 0.5]


def period(p):
    return [p]


# adosc's short and long periods: the lanes' difference, relative to the
# oscillator, grows as the two periods close in on each other and as they grow.
ADOSC_PAIRS = [(1.0, 10.0), (2.0, 10.0), (3.0, 10.0), (5.0, 10.0), (10.0, 11.0), (27.0, 30.0), (46.0, 50.0),
               (82.0, 83.0), (95.0, 100.0), (96.0, 100.0), (97.0, 100.0), (98.0, 100.0), (99.0, 100.0)]


def pair(v):
    return list(v)


def long_minus_short(v):
    return v[1] - v[0]

# indicator -> (options from the varied value (None: no options), values tried,
# {form: [(from value, bound), ...]}): each bound holds from its value up to the
# next row's (the value read through ROW_KEY where it names a function). These
# are the README's bounds; a row is changed only with it.
BOUNDS = {
    "homodynediscriminator": (None, [None], {"assets": [(None, 1e-14)]}),
    "adaptivemsw": (None, [None], {"assets": [(None, 1e-14)]}),
    "trendmode": (period, ALPHAS, {"assets": [(0.0, 1e-14)], "options": [(0.0, 0.0)]}),
    "fisher": (period, PERIODS, {"assets": [(1.0, 1e-14)], "options": [(1.0, 1e-14)]}),
    "instantaneoustrendline": (None, [None], {"assets": [(None, 1e-13)]}),
    "ccfisher": (period, ALPHAS, {"assets": [(0.0, 1e-13)], "options": [(0.0, 1e-13)]}),
    "mama": (lambda fast: [fast, 0.05], [0.2, 0.5, 1.0], {"assets": [(0.0, 1e-12)], "options": [(0.0, 1e-12)]}),
    "msw": (period, PERIODS, {"assets": [(1.0, 1e-8), (2.0, 1e-9)], "options": [(1.0, 1e-10)]}),
    "linreg": (period, PERIODS, {"assets": [(1.0, 1e-9)], "options": [(1.0, 1e-9)]}),
    "tsf": (period, PERIODS, {"assets": [(1.0, 1e-9)], "options": [(1.0, 1e-9)]}),
    "fosc": (period, PERIODS, {"assets": [(1.0, 1e-9)], "options": [(1.0, 1e-9)]}),
    "hma": (period, PERIODS[1:], {"assets": [(2.0, 1e-13)], "options": [(2.0, 1e-13)]}),
    "ad": (None, [None], {"assets": [(None, 1e-14)]}),
    "adosc": (pair, ADOSC_PAIRS, {"assets": [(1.0, 1e-12)], "options": [(1.0, 1e-12)]}),
    "stddev": (period, PERIODS, {"assets": [(1.0, 0.0), (2.0, 1e-6), (3.0, 1e-7)], "options": [(1.0, 0.0)]}),
    "bbands": (lambda p: [p, 2.0], PERIODS,
               {"assets": [(1.0, 0.0)], "options": [(1.0, 0.0), (2.0, 1e-7), (3.0, 1e-10)]}),
    "volatility": (period, PERIODS, {"assets": [(1.0, 0.0)], "options": [(1.0, 0.0), (2.0, 1e-7)]}),
}


ROW_KEY = {"adosc": long_minus_short}


def bound(rows, value):
    found = None
    for start, b in rows:
        if start is None or value >= start:
            found = b
    assert found is not None, value
    return found


def flags(m):
    return [True] * len(m.info()["optional_outputs"]) or None


def relative_difference(lane, single, what):
    """The README's measure over the lines of one lane."""
    worst = 0.0
    for k, (got, want) in enumerate(zip(lane, single, strict=True)):
        got, want = np.asarray(got), np.asarray(want)
        assert got.shape == want.shape, (what, k)
        finite = np.isfinite(want)
        assert np.array_equal(np.isfinite(got), finite), (what, k, "NaN or infinity placement")
        assert np.array_equal(got[~finite], want[~finite], equal_nan=True), (what, k, "NaN or infinity")
        if not finite.any():
            continue
        diff = np.max(np.abs(got[finite] - want[finite]))
        scale = np.max(np.abs(want[finite]))
        worst = max(worst, diff / scale if scale > 0 else (0.0 if diff == 0 else math.inf))
    return worst


def cases():
    for name, (_, _, forms) in BOUNDS.items():
        for form in forms:
            yield name, form


@pytest.mark.parametrize("kind", list(DATA))
@pytest.mark.parametrize("name, form", list(cases()))
def test_lanes_stay_within_the_stated_bounds(name, form, kind):
    m = getattr(orvik.indicators, name)
    make_options, values, forms = BOUNDS[name]
    rows = forms[form]
    key = ROW_KEY.get(name, lambda v: v)
    options = (lambda v: []) if make_options is None else make_options
    inputs = m.info()["inputs"]
    generate, seeds = DATA[kind]
    worst = {}
    for n in SIZES:
        for seed in seeds:
            if form == "assets":
                assets = [generate(inputs, n - 7 * i, 1000 * seed + i) for i in range(16)]
                for v in values:
                    outs, _ = m.simd_by_assets(assets, options(v), flags(m))
                    for i, asset in enumerate(assets):
                        single, _ = m.indicator(asset, options(v), flags(m))
                        r = relative_difference(outs[i], single, (n, seed, v, i))
                        worst[v] = max(worst.get(v, 0.0), r)
            else:
                data = generate(inputs, n, 1000 * seed + 99)
                order = np.random.default_rng(seed).permutation(16) % len(values)
                mixed = [values[j] for j in order]
                outs, _ = m.simd_by_options(data, [options(v) for v in mixed], flags(m))
                for i, v in enumerate(mixed):
                    single, _ = m.indicator(data, options(v), flags(m))
                    r = relative_difference(outs[i], single, (n, seed, v, i))
                    worst[v] = max(worst.get(v, 0.0), r)
    over = {v: (r, bound(rows, key(v))) for v, r in worst.items() if r > bound(rows, key(v))}
    assert not over, f"{name} {form} on {kind}: value -> (difference, stated bound): {over}"


def spikes(names, n, seed):
    # One bar in a hundred at 1,000 times its level, volume kept.
    data = walk(names, n, seed)
    at = np.random.default_rng(seed + 7).random(n) < 0.01
    return [x if name == "volume" else np.where(at, x * 1000.0, x) for name, x in zip(names, data)]


def near_zero(names, n, seed):
    # A walk from 0: windows whose values come near 0 beside their neighbours.
    close = np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))
    return [np.ascontiguousarray(close) for _ in names]


def standing_still(names, n, seed):
    # The tick grid with a quarter of the series where the price stands still.
    out = []
    for x in tick_grid(names, n, seed):
        x = x.copy()
        x[n // 3:n // 3 + n // 4] = x[n // 3]
        out.append(x)
    return out


def missing_bars(names, n, seed):
    # One bar in a hundred NaN in every input.
    data = walk(names, n, seed)
    at = np.random.default_rng(seed + 3).random(n) < 0.01
    return [np.where(at, np.nan, x) for x in data]


# The README's figures for data beyond the bounds' own: (indicator, form,
# data, bars, options tried, the figure it states).
OTHER_DATA = [
    ("msw", "assets", spikes, 2000, [[p] for p in PERIODS], 1e-6),
    ("msw", "options", spikes, 2000, [[10.0], [14.0], [25.0], [40.0]], 1e-7),
    ("msw", "assets", near_zero, 5000, [[1.0]], 1e-6),
    ("linreg", "assets", tick_grid, 5000, [[3.0]], 1e-8),
    ("tsf", "options", tick_grid, 5000, [[3.0], [14.0]], 1e-8),
    ("fosc", "assets", tick_grid, 30000, [[3.0]], 1e-8),
    ("bbands", "options", standing_still, 3243, [[10.0, 2.0], [14.0, 2.0], [20.0, 2.0], [3.0, 2.0]], 1e-8),
    ("fisher", "assets", missing_bars, 2000, [[p] for p in PERIODS], 1e-13),
    ("fisher", "options", missing_bars, 2000, [[p] for p in PERIODS], 1e-13),
    ("adosc", "assets", geometric_walk, 30000, [[99.0, 100.0], [90.0, 100.0]], 1e-11),
]


@pytest.mark.parametrize("name, form, generate, n, option_sets, figure", OTHER_DATA,
                         ids=[f"{r[0]}-{r[1]}-{r[2].__name__}-{r[3]}" for r in OTHER_DATA])
def test_lanes_stay_within_the_stated_figures_on_other_data(name, form, generate, n, option_sets, figure):
    m = getattr(orvik.indicators, name)
    inputs = m.info()["inputs"]
    worst = 0.0
    for seed in (0, 1, 2):
        if form == "assets":
            assets = [generate(inputs, n - 7 * i, 1000 * seed + i) for i in range(16)]
            for options in option_sets:
                outs, _ = m.simd_by_assets(assets, options, flags(m))
                for i, asset in enumerate(assets):
                    single, _ = m.indicator(asset, options, flags(m))
                    worst = max(worst, relative_difference(outs[i], single, (seed, options, i)))
        else:
            data = generate(inputs, n, 1000 * seed + 99)
            sets = [option_sets[i % len(option_sets)] for i in range(16)]
            outs, _ = m.simd_by_options(data, sets, flags(m))
            for i, options in enumerate(sets):
                single, _ = m.indicator(data, options, flags(m))
                worst = max(worst, relative_difference(outs[i], single, (seed, options, i)))
    assert worst <= figure, f"{name} {form} on {generate.__name__}: {worst:.3g} beyond the stated {figure:g}"
