"""One bar far beyond the series' level (a decimal slip, a sentinel price) is
forgotten once it has left the window.

A walk of 3,000 bars around 100 with every price of bar 100 multiplied by
M (and, for an indicator that reads volume, the volume of bar 100 alone),
against the same walk without it: once the bar has left every window, each
line is within 1e-9 of the clean walk's, relative to the line's largest
magnitude there, in the one-series call, streamed in pieces with a saved
state restored midway, and in each lane of both batch forms (the bad walk
in one lane beside clean walks of other lengths).

The indicators of REMEMBERING keep such a bar by definition: a running total
(`ad`, `obv`, ...) or a recursive filter whose memory of a price a million
times its level outlasts the series. Every other indicator, the windowed
sums above all, must forget it.
"""
import numpy as np
import pytest

import orvik
from cases import CASES
from conftest import make_series

ind = orvik.indicators
REGISTERED = [n for n in ind.__all__ if hasattr(getattr(ind, n), "indicator")]
N = 3000
AT = 100
# Bars from the bad one before the comparison starts: past every window of
# the options below, and past the decay of the short recursive filters.
SETTLE = 1400
PRICES = ("open", "high", "low", "close", "real")

REMEMBERING = {
    # Running totals.
    "ad", "adosc", "obv", "nvi", "pvi", "vwap", "wad",
    # Recursive filters with slow or no decay.
    "ccfisher", "cybercycle", "highpass", "trendmode",
}

# Windows of 14 bars where the property table's options are shorter, and
# short windows of more than 2 bars: at periods of 1 or 2 a running sum's own
# rounding over the clean walk (a deviation of two prices can come
# arbitrarily near 0) is already above the tolerance, with or without the
# bad bar.
OPTIONS = {
    "stddev": ([14.0], [[14.0], [10.0], [20.0], [30.0]]),
    "vidya": ([3.0, 10.0, 0.2], [[5.0, 14.0, 0.2], [3.0, 10.0, 0.2], [5.0, 20.0, 0.5], [4.9, 10.5, 0.7]]),
}

CHECKED = sorted(set(REGISTERED) - REMEMBERING)


def options(name):
    return OPTIONS.get(name, (CASES[name]["options"], CASES[name].get("option_sets")))


def flags(name):
    return [True] * len(getattr(ind, name).info()["optional_outputs"]) or None


def walk(name, seed, factor=1.0, what="price"):
    inputs = getattr(ind, name).info()["inputs"]
    data = make_series(inputs, N, seed)
    for key, x in zip(inputs, data):
        if (key in PRICES) == (what == "price") and (what == "price" or key == "volume"):
            x[AT] *= factor
    return data


def one(name, data):
    return getattr(ind, name).indicator(data, options(name)[0], flags(name))[0]


def streamed(name, data):
    m = getattr(ind, name)
    opts = options(name)[0]
    first = max(1, m.min_data(opts)) + 2
    outs, state = m.indicator([x[:first] for x in data], opts, flags(name))
    pieces = [list(o) for o in outs]
    pos, step = first, 97
    while pos < N:
        if pos <= N // 2 < pos + step:
            # Saved, and restored into the state of another call.
            restored = m.indicator([x[:first] for x in data], opts, flags(name))[1]
            restored.__setstate__(state.__getstate__())
            state = restored
        for acc, o in zip(pieces, state.batch_indicator([x[pos:pos + step] for x in data], flags(name))):
            acc.extend(o)
        pos += step
    return [np.array(p) for p in pieces]


def asset_lane(name, data):
    others = [walk(name, seed) for seed in (11, 12, 13)]
    others = [[x[: N - 17 * k] for x in d] for k, d in enumerate(others, 1)]
    outs = getattr(ind, name).simd_by_assets([others[0], data, others[1], others[2]], options(name)[0],
                                             flags(name))[0]
    return outs[1]


def option_lanes(name, data):
    return getattr(ind, name).simd_by_options(data, options(name)[1], flags(name))[0]


def forms(name):
    m = getattr(ind, name)
    f = {"one series": one, "streamed": streamed}
    if hasattr(m, "simd_by_assets"):
        f["asset lane"] = asset_lane
    if hasattr(m, "simd_by_options") and options(name)[1]:
        f["option lanes"] = lambda name, data: [line for lane in option_lanes(name, data) for line in lane]
    return f


def assert_forgotten(got, want, where):
    for k, (a, b) in enumerate(zip(got, want)):
        a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
        if a.ndim != 1 or len(b) < N - AT - SETTLE:
            continue
        tail = N - AT - SETTLE
        a, b = a[-tail:], b[-tail:]
        finite = np.isfinite(b)
        assert np.array_equal(np.isfinite(a), finite), f"{where}, line {k}: NaN or infinity where the clean walk has none"
        if not finite.any():
            continue
        scale = max(np.max(np.abs(b[finite])), np.finfo(float).tiny)
        worst = np.max(np.abs(a[finite] - b[finite])) / scale
        assert worst <= 1e-9, f"{where}, line {k}: {worst:.2e} of the line's largest magnitude"


@pytest.mark.parametrize("factor", [1e4, 1e6])
@pytest.mark.parametrize("name", CHECKED)
def test_a_large_value_is_forgotten_once_it_has_left_the_window(name, factor):
    reads = getattr(ind, name).info()["inputs"]
    kinds = [w for w, has in (("price", any(k in PRICES for k in reads)), ("volume", "volume" in reads)) if has]
    for what in kinds:
        bad, clean = walk(name, 1, factor, what), walk(name, 1)
        for form, calc in forms(name).items():
            assert_forgotten(calc(name, bad), calc(name, clean), f"{name}, {form}, {what} x {factor:g}")


# Indicators whose lanes give the one-series bits, over walks long enough for
# several of the stretches and blocks their lanes run and look at one at a
# time, with bars far beyond the level in the first, a middle and the last
# of them: every lane takes its sums afresh where the one-series call does.
EXACT_LANES = ["cmo", "ef", "kama", "ultosc", "vhf", "vortex"]
LONG = 12000


@pytest.mark.parametrize("name", EXACT_LANES)
def test_each_lane_takes_large_values_where_the_one_series_call_does(name):
    m = getattr(ind, name)
    reads = m.info()["inputs"]
    opts, sets = options(name)
    assets = []
    for seed in range(4):
        data = make_series(reads, LONG, 20 + seed)
        for at in (40 + seed, LONG // 2 + 7 * seed, LONG - 30 - seed):
            for key, x in zip(reads, data):
                if key in PRICES:
                    x[at] *= 1e6
        assets.append(data)
    by_assets = m.simd_by_assets(assets, opts, flags(name))[0]
    for j, (data, lane) in enumerate(zip(assets, by_assets)):
        for k, (got, want) in enumerate(zip(lane, one(name, data))):
            assert np.array_equal(np.asarray(got), np.asarray(want), equal_nan=True), f"{name}, asset {j}, line {k}"
    by_options = m.simd_by_options(assets[0], sets, flags(name))[0]
    for o, lane in zip(sets, by_options):
        for k, (got, want) in enumerate(zip(lane, m.indicator(assets[0], o, flags(name))[0])):
            assert np.array_equal(np.asarray(got), np.asarray(want), equal_nan=True), f"{name}, options {o}, line {k}"
