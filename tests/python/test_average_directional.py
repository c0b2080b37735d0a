"""The Python surface of adx and adxr: adx's first wording (options counted
before arrays, display texts, ValueError from indicator and RuntimeError
from batch_indicator), adxr's second wording, min_data, info() and the
state classes."""
import math

import numpy as np
import pytest

import orvik

ind = orvik.indicators


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


def test_adx_messages_in_order():
    good = bars(28)
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 2$"):
        ind.adx.indicator(good[:2], [14.0, 3.0])
    with pytest.raises(ValueError, match=r"^ADX requires 3 input arrays, got 2$"):
        ind.adx.indicator(good[:2], [14.0])
    for period, text in [(0.5, "Invalid options provided"), (math.nan, "Invalid options provided"),
                         (15.0, "Not enough data input parameter")]:
        with pytest.raises(ValueError, match=rf"^Calculation error: {text}$"):
            ind.adx.indicator(good, [period])
    with pytest.raises(ValueError, match=r"^Calculation error: Invalid inputs provided for the indicator calculation$"):
        ind.adx.indicator(good[:2] + [good[2][:-1]], [2.0])
    outs, state = ind.adx.indicator(good, [14.0], [True, False, True])
    assert [len(o) for o in outs] == [1, 14, 27]
    with pytest.raises(RuntimeError, match=r"^Calculation error: Not enough data input parameter$"):
        state.batch_indicator([g[:0] for g in good])
    with pytest.raises(ValueError, match=r"^ADX requires 3 input arrays, got 4$"):
        state.batch_indicator(good + [good[0]])
    assert state.get_info() == "ADX State - internal state for Average Directional Index"
    with pytest.raises(RuntimeError, match=r"^SIMD by assets calculation failed: InvalidOptions$"):
        ind.adx.simd_by_assets([good, good], [math.nan])
    with pytest.raises(RuntimeError, match=r"^SIMD by options calculation failed: InvalidOptions$"):
        ind.adx.simd_by_options(good, [[2.0], [math.nan]])


def test_adxr_messages_and_refused_period_one():
    good = bars(40)
    with pytest.raises(ValueError, match=r"^Expected 3 inputs, got 2$"):
        ind.adxr.indicator(good[:2], [14.0, 3.0])
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 2$"):
        ind.adxr.indicator(good, [14.0, 3.0])
    # A period count of 1 would leave the ring no slot.
    for period, kind in [(1.0, "InvalidOptions"), (1.9, "InvalidOptions"), (math.nan, "InvalidOptions"),
                         (14.5, "NotEnoughData")]:
        with pytest.raises(RuntimeError, match=rf"^Indicator calculation failed: {kind}$"):
            ind.adxr.indicator([g[:39] for g in good], [period])
    outs, state = ind.adxr.indicator(good, [2.0], [True])
    assert np.array_equal(outs[0][1:], (outs[1][:-1] + outs[1][1:]) * 0.5)
    assert not hasattr(state, "get_info")


@pytest.mark.parametrize("name, rule", [("adx", lambda p: 2 * p), ("adxr", lambda p: 3 * p - 2)])
def test_min_data(name, rule):
    mod = getattr(ind, name)
    assert mod.min_data([14.0]) == rule(14) and mod.min_data([14.9]) == rule(14)
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 0$"):
        mod.min_data([])
    if name == "adx":
        assert mod.min_data([-3.0]) == 0
        with pytest.raises(ValueError, match=r"^Expected 1 options, got 2$"):
            mod.min_data([14.0, 1.0])
    else:
        assert mod.min_data([4.0, 99.0]) == 10


def test_info():
    info = ind.adx.info()
    assert info == ind.adx.info()
    assert info["optional_outputs"] == ["dx", "atr", "tr"]
    assert [g["id"] for g in info["display_groups"]] == ["adx_dx", "true_range"]
    info = ind.adxr.info()
    assert info["full_name"] == "Average Directional Movement Rating"
    assert info["display_groups"][0]["outputs"] == ["adxr", "adx", "dx"]
