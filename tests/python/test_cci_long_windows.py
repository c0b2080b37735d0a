"""cci's batch forms over windows on both sides of the longest its lanes take
(160 slots at x86-64-v3, where beyond it each lane runs its one-series
calculation; on the baseline level the lanes take every length): every lane
equals its one-series call bit for bit, outputs, saved state and the bars it
takes next, and the errors come in the lanes' order."""
import math

import numpy as np
import pytest

import orvik
from conftest import make_series

cci = orvik.indicators.cci
ALL = [True, True, True]


def assets(count, n):
    return [make_series(["high", "low", "close"], n + 17 * i, i) for i in range(count)]


def same_lane(outs, state, data, options):
    one, one_state = cci.indicator(data, options, ALL)
    assert all(np.array_equal(a, b, equal_nan=True) for a, b in zip(outs, one))
    assert state.__getstate__() == one_state.__getstate__()
    more = make_series(["high", "low", "close"], 50, 99)
    assert all(np.array_equal(a, b, equal_nan=True)
               for a, b in zip(state.batch_indicator(more, ALL), one_state.batch_indicator(more, ALL)))


@pytest.mark.parametrize("period", [150.0, 160.0, 160.9, 161.0, 400.0])
def test_assets_equal_their_one_series_calls(period):
    data = assets(4, 1000)
    outs, states = cci.simd_by_assets(data, [period], ALL)
    for o, s, a in zip(outs, states, data):
        same_lane(o, s, a, [period])


@pytest.mark.parametrize("sets", [
    [[14.0], [160.0], [30.0], [3.0]],  # lanes
    [[14.0], [161.0], [30.0], [3.0]],  # one window beyond: every set alone
    [[400.0], [200.0]],
])
def test_option_sets_equal_their_one_series_calls(sets):
    data = assets(1, 1000)[0]
    outs, states = cci.simd_by_options(data, sets, ALL)
    for o, s, options in zip(outs, states, sets):
        same_lane(o, s, data, options)


X = make_series(["high", "low", "close"], 450, 5)  # enough for a window of 200, not of 300
SHORT = [x[:100] for x in X]


@pytest.mark.parametrize("call, message", [
    # A series too short for the longest window is reported before a bad
    # option, whichever lane holds it, as the lanes report it.
    (lambda: cci.simd_by_assets([X, SHORT], [200.0]), "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: cci.simd_by_assets([X, X], [math.nan]), "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: cci.simd_by_options(X, [[200.0], [math.nan]]), "SIMD by options calculation failed: InvalidOptions"),
    (lambda: cci.simd_by_options(X, [[300.0], [-1.0]]), "SIMD by options calculation failed: NotEnoughData"),
])
def test_errors_in_the_lanes_order(call, message):
    with pytest.raises(RuntimeError, match=f"^{message}$"):
        call()
