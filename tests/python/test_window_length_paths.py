"""Paths chosen by the window's length. Batch forms over windows on both
sides of the longest their lanes take, beyond which each lane runs its
one-series calculation at x86-64-v3 (cci over 160 slots in both forms; on
the baseline level the lanes take every length), and md's asset lanes, each
its one-series routine, over windows of 1,014 to 2,560 values:
every lane equals its one-series call bit for bit, outputs, saved state and
the bars it takes next, and the errors come in the lanes' order. cci's one
series takes eight bars at a time as lanes from a window of 11 slots (15 on
the baseline level) up to 160 (every length on the baseline level): one
call equals the same bars streamed one at a time and in pieces."""
import math

import numpy as np
import pytest

import orvik
from conftest import make_series

# name: (inputs, every optional output, the longest window the lanes take; md's
# a length to test around)
LONG = {
    "cci": (["high", "low", "close"], [True, True, True], 160),
    "md": (["real"], [True], 1024),
}


def assets(name, count, n):
    return [make_series(LONG[name][0], n + 17 * i, i) for i in range(count)]


def same_lane(name, outs, state, data, options):
    m = getattr(orvik.indicators, name)
    flags = LONG[name][1]
    one, one_state = m.indicator(data, options, flags)
    assert all(np.array_equal(a, b, equal_nan=True) for a, b in zip(outs, one))
    assert state.__getstate__() == one_state.__getstate__()
    more = make_series(LONG[name][0], 50, 99)
    assert all(np.array_equal(a, b, equal_nan=True)
               for a, b in zip(state.batch_indicator(more, flags), one_state.batch_indicator(more, flags)))


def around_the_limit(name):
    limit = LONG[name][2]
    return [(name, float(p)) for p in (limit - 10, limit, limit + 0.9, limit + 1, 2.5 * limit)]


@pytest.mark.parametrize("name, period", around_the_limit("cci") + around_the_limit("md"))
def test_assets_equal_their_one_series_calls(name, period):
    data = assets(name, 4, int(2.5 * LONG[name][2]) + 600)
    outs, states = getattr(orvik.indicators, name).simd_by_assets(data, [period], LONG[name][1])
    for o, s, a in zip(outs, states, data):
        same_lane(name, o, s, a, [period])


@pytest.mark.parametrize("sets", [
    [[14.0], [160.0], [30.0], [3.0]],  # lanes
    [[14.0], [161.0], [30.0], [3.0]],  # one window beyond: every set alone
    [[400.0], [200.0]],
])
def test_cci_option_sets_equal_their_one_series_calls(sets):
    data = assets("cci", 1, 1000)[0]
    outs, states = orvik.indicators.cci.simd_by_options(data, sets, LONG["cci"][1])
    for o, s, options in zip(outs, states, sets):
        same_lane("cci", o, s, data, options)


cci = orvik.indicators.cci
md = orvik.indicators.md
X = make_series(["high", "low", "close"], 450, 5)  # enough for a window of 200, not of 300
SHORT = [x[:100] for x in X]
R = make_series(["real"], 2100, 5)  # enough for a window of 2,000, not of 2,100
R_SHORT = [r[:100] for r in R]


@pytest.mark.parametrize("call, message", [
    # A series too short for the longest window is reported before a bad
    # option, whichever lane holds it, as the lanes report it.
    (lambda: cci.simd_by_assets([X, SHORT], [200.0]), "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: cci.simd_by_assets([X, X], [math.nan]), "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: cci.simd_by_options(X, [[200.0], [math.nan]]), "SIMD by options calculation failed: InvalidOptions"),
    (lambda: cci.simd_by_options(X, [[300.0], [-1.0]]), "SIMD by options calculation failed: NotEnoughData"),
    (lambda: md.simd_by_assets([R, R_SHORT], [2000.0]), "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: md.simd_by_assets([R, R], [2100.0]), "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: md.simd_by_assets([R_SHORT, R], [math.nan]), "SIMD by assets calculation failed: InvalidOptions"),
])
def test_errors_in_the_lanes_order(call, message):
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        call()


@pytest.mark.parametrize("kind", ["walk", "zeros", "alternating"])
@pytest.mark.parametrize("period", [2.0, 10.0, 11.0, 14.0, 15.0, 160.0, 161.0])
def test_cci_one_series_whole_equals_streamed(period, kind):
    data = assets("cci", 1, 700)[0]
    if kind == "zeros":
        data = [np.where(np.arange(len(x)) % 3 == 0, 0.0, x - 100.0) for x in data]
    elif kind == "alternating":
        data = [x * np.where(np.arange(len(x)) % 2 == 0, 1.0, 1e6) for x in data]
    flags = LONG["cci"][1]
    whole, _ = cci.indicator(data, [period], flags)
    first = int(2 * period) + 3
    outs, state = cci.indicator([x[:first] for x in data], [period], flags)
    pieces = [list(o) for o in outs]
    # One bar at a time, then pieces of 3 and 29 bars (groups and a rest).
    at, sizes = first, [1] * 20 + [3, 29] * 40
    for size in sizes:
        if at >= len(data[0]):
            break
        for acc, o in zip(pieces, state.batch_indicator([x[at:at + size] for x in data], flags)):
            acc.extend(o)
        at += size
    assert at >= len(data[0])
    for got, want in zip(pieces, whole):
        assert np.array_equal(np.asarray(got), want, equal_nan=True)
