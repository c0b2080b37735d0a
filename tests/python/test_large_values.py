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
import itertools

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


def assert_forgotten(got, want, where, tail=N - AT - SETTLE):
    for k, (a, b) in enumerate(zip(got, want)):
        a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
        if a.ndim != 1 or len(b) < tail:
            continue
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


# The loops of these indicators look at a stretch of bars before they run it
# (2048 bars in one series, 4096 or more in a lane run) and run a bar found
# there alone. Large values where stretches meet, and two in one stretch:
# each is forgotten in every form, the asset lanes all of one length so that
# their runs are cut into stretches too, and streaming in pieces of every
# size gives the whole call bit for bit. Windows of more than 2 bars, as
# OPTIONS above: over these longer walks a window of 2 keeps more of its own
# rounding than the tolerance.
STRETCHED = {
    "bbands": ([14.0, 2.0], [[14.0, 2.0], [10.0, 1.5], [3.0, 2.5], [30.0, 1.0]]),
    "stddev": OPTIONS["stddev"],
    "vidya": OPTIONS["vidya"],
    "volatility": ([14.0], [[14.0], [10.0], [3.0], [30.0]]),
}
MEETING = {2047: 1e6, 2048: -1e4, 4095: 1e6, 4096: 1e6, 4101: -1e6, 8191: 1e4, 8192: 1e6}


@pytest.mark.parametrize("name", STRETCHED)
def test_large_values_where_the_stretches_meet(name):
    m = getattr(ind, name)
    opts, sets = STRETCHED[name]
    n = max(MEETING) + SETTLE + 400
    clean = make_series(["real"], n, 1)
    bad = [x.copy() for x in clean]
    for at, factor in MEETING.items():
        bad[0][at] *= factor
    others = [make_series(["real"], n, seed) for seed in (11, 12, 13)]
    tail = n - max(MEETING) - SETTLE

    def every_form(data):
        whole, state = m.indicator(data, opts, flags(name))
        assets = m.simd_by_assets([others[0], data, others[1], others[2]], opts, flags(name))[0][1]
        lanes = [line for lane in m.simd_by_options(data, sets, flags(name))[0] for line in lane]
        return whole, state, assets, lanes

    whole, state, assets, lanes = every_form(bad)
    clean_whole, _, clean_assets, clean_lanes = every_form(clean)
    assert_forgotten(whole, clean_whole, f"{name}, one series", tail)
    assert_forgotten(assets, clean_assets, f"{name}, asset lane", tail)
    assert_forgotten(lanes, clean_lanes, f"{name}, option lanes", tail)

    first = max(1, m.min_data(opts)) + 2
    outs, streamed = m.indicator([x[:first] for x in bad], opts, flags(name))
    pieces = [list(o) for o in outs]
    pos, sizes = first, itertools.cycle([1, 2047, 5000, 97, 2049, 3])
    while pos < n:
        size = next(sizes)
        for acc, o in zip(pieces, streamed.batch_indicator([x[pos:pos + size] for x in bad], flags(name))):
            acc.extend(o)
        pos += size
    for k, (got, want) in enumerate(zip(pieces, whole)):
        assert np.array_equal(np.array(got), np.asarray(want), equal_nan=True), f"{name}, streamed, line {k}"
    assert streamed.__getstate__() == state.__getstate__()


# ---- many large values over a long series ------------------------------------
#
# The paths look for the bars where a large value leaves in stretches of a
# few thousand bars, after the loop or the lane kernel has run them, and run
# a stretch again up to such a bar. A long walk with large values on both
# sides of the stretches' ends, several close together, and stretches of
# zeros (where the values leaving are large beside the newest without
# leaving the window large) must give the one-series values in every path:
# streamed in pieces of another length, in an asset lane beside others, in
# each option-set lane; and forget them all at the end.

LONG = 12_000
BAD_BARS = [100, 2040, 2047, 2048, 2049, 2055, 4090, 4095, 4096, 4097, 6000, 6001, 6003, 8190, 8191, 8192, 9000]
ZEROS = [(3000, 3040), (5000, 5400), (7000, 7003)]

# (name, options, option sets, the lanes' tolerance per bar relative to the
# bar's magnitude): the Hull lanes round with fused multiply-adds, whose
# last bits differ more near a large value; a sum that kept its rounding
# would differ by some 1e-10 for good.
LOOKED = [
    ("wma", [5.0], [[2.0], [5.0], [3.0], [30.0]], 0.0),
    ("wma", [30.0], [[30.0], [1.0], [100.0], [9.0]], 0.0),
    ("trima", [5.0], [[2.0], [5.0], [1.0], [30.0]], 0.0),
    ("trima", [30.0], [[30.0], [3.0], [100.0], [4.0]], 0.0),
    ("cci", [20.0], [[20.0], [1.0], [5.0], [60.0]], 0.0),
    ("hma", [9.0], [[4.0], [9.0], [2.0], [25.0]], 1e-11),
    ("hma", [100.0], [[100.0], [16.0], [3.0], [49.0]], 1e-11),
]


def long_walk(name, seed, bad=True, zeros=False):
    inputs = getattr(ind, name).info()["inputs"]
    data = make_series(inputs, LONG, seed)
    for key, x in zip(inputs, data):
        if key not in PRICES:
            continue
        if zeros:
            for a, b in ZEROS:
                x[a:b] = 0.0
        if bad:
            for k, at in enumerate(BAD_BARS):
                x[at] *= (1e6, -1e6, 1e4)[k % 3]
    return data


def assert_bar_by_bar(got, want, rtol, where):
    for k, (a, b) in enumerate(zip(got, want)):
        a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
        assert a.shape == b.shape, f"{where}, line {k}: {a.shape} cells, one series {b.shape}"
        assert np.array_equal(np.isnan(a), np.isnan(b)), f"{where}, line {k}: NaN where the one series has none"
        ok = ~np.isnan(b)
        off = np.abs(a[ok] - b[ok]) > rtol * np.maximum(np.abs(b[ok]), 1.0)
        assert not off.any(), f"{where}, line {k}: first apart at cell {np.flatnonzero(ok)[np.argmax(off)]}"


@pytest.mark.parametrize("zeros", [False, True], ids=["walk", "zeros"])
@pytest.mark.parametrize("name, opts, sets, rtol", LOOKED, ids=[f"{c[0]}-{c[1][0]:g}" for c in LOOKED])
def test_many_large_values_in_a_long_series_on_every_path(name, opts, sets, rtol, zeros):
    m = getattr(ind, name)
    fl = flags(name)
    data = long_walk(name, 3, zeros=zeros)
    want = m.indicator(data, opts, fl)[0]

    first = m.min_data(opts) + 5
    outs, state = m.indicator([x[:first] for x in data], opts, fl)
    pieces = [list(o) for o in outs]
    for at in range(first, LONG, 1_013):
        for acc, o in zip(pieces, state.batch_indicator([x[at:at + 1_013] for x in data], fl)):
            acc.extend(o)
    assert_bar_by_bar(pieces, want, 0.0, f"{name}, streamed")

    others = [long_walk(name, seed, bad=seed % 2 == 0, zeros=zeros) for seed in (4, 5, 6)]
    others = [[x[: LONG - 501 * k] for x in d] for k, d in enumerate(others, 1)]
    lanes = m.simd_by_assets([others[0], data, others[1], others[2]], opts, fl)[0]
    assert_bar_by_bar(lanes[1], want, rtol, f"{name}, asset lane")
    for lane, d in zip((lanes[0], lanes[2], lanes[3]), others):
        assert_bar_by_bar(lane, m.indicator(d, opts, fl)[0], rtol, f"{name}, asset lane beside")

    for lane, s in zip(m.simd_by_options(data, sets, fl)[0], sets):
        assert_bar_by_bar(lane, m.indicator(data, s, fl)[0], rtol, f"{name}, option lane {s}")

    clean = m.indicator(long_walk(name, 3, bad=False, zeros=zeros), opts, fl)[0]
    tail = LONG - BAD_BARS[-1] - SETTLE
    for k, (a, b) in enumerate(zip(want, clean)):
        a, b = np.asarray(a, dtype=float)[-tail:], np.asarray(b, dtype=float)[-tail:]
        scale = max(np.max(np.abs(b)), np.finfo(float).tiny)
        assert np.max(np.abs(a - b)) / scale <= 1e-9, f"{name}, line {k}: not forgotten"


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
