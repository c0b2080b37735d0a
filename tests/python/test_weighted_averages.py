"""wma and hma from Python: worked values, the two message wordings, min_data,
the optional sma output, the lanes, and refused saved states."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

wma = orvik.indicators.wma
hma = orvik.indicators.hma


def arr(*v):
    return np.array(v, dtype=np.float64)


# ---- wma (first wording) -----------------------------------------------------

def test_wma_worked_values_and_optional_sma():
    x = arr(1, 2, 3, 4, 5)
    for flags, count in ((None, 1), ([], 1), ([False], 1), ([True], 2), ([True, False], 2), ([True, True], 2)):
        outs, state = wma.indicator([x], [3.0], flags)
        assert len(outs) == count
        assert outs[0].tolist() == [20.0 / 6.0, 26.0 / 6.0]
    assert outs[1].tolist() == [3.0, 4.0]
    assert json.loads(state.__getstate__()["inner"]) == {
        "real": [3.0, 4.0, 5.0], "multipliers": [1.0 / 3.0, 6.0, 3.0],
        "state": {"sum": 12.0, "weighted_sum": 26.0, "watch": {"peak": 8.0, "quiet": 0, "since": 0}}, "period": 3}
    w, s = state.batch_indicator([arr(6, 7)], [True])
    assert w.tolist() == [32.0 / 6.0, 38.0 / 6.0] and s.tolist() == [5.0, 6.0]
    assert repr(state) == "WmaState(internal)"
    assert state.get_info() == "WMA State - internal state for Weighted Moving Average"


@pytest.mark.parametrize("call, error, message", [
    (lambda: wma.indicator([arr(1, 2, 3)] * 2, [0.0]), ValueError, "WMA requires 1 input arrays, got 2"),
    (lambda: wma.indicator([arr(1, 2, 3)], [3.0, 1.0]), ValueError, r"WMA requires exactly 1 option \(period\)"),
    (lambda: wma.min_data([3.0, 2.0]), ValueError, r"WMA requires exactly 1 option \(period\)"),
    (lambda: wma.indicator([np.arange(10.0)[::2]], [0.0]), ValueError, "Period must be >= 1"),
    (lambda: wma.indicator([np.arange(10.0)[::2]], [3.0]), TypeError,
     "The given array is not contiguous or is misaligned."),
    (lambda: wma.indicator([arr(1, 2, 3, 4, 5)], [5.0]), RuntimeError,
     "WMA calculation error: Not enough data input parameter"),
    (lambda: wma.indicator([arr(1, 2, 3)], [math.nan]), RuntimeError,
     "WMA calculation error: Invalid options provided"),
    (lambda: wma.simd_by_assets([[arr(1, 2)], [arr()]], [0.5]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: wma.simd_by_assets([[arr(1, 2)], [arr(1)]], [0.5]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
])
def test_wma_messages_in_check_order(call, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        call()


@pytest.mark.parametrize("period, expected", [(3.0, 4), (3.7, 4), (0.5, 1), (math.nan, 1), (1e30, 2**64 - 1)])
def test_wma_min_data(period, expected):
    assert wma.min_data([period]) == expected


def test_wma_state_continues_after_errors_and_refuses_broken_states():
    _, state = wma.indicator([arr(1, 2, 3, 4, 5)], [3.0])
    before = state.__getstate__()
    with pytest.raises(RuntimeError, match="^Calculation error: Not enough data input parameter$"):
        state.batch_indicator([arr()])
    with pytest.raises(RuntimeError, match="^Deserialization error: missing field `real` at line 1 column 2$"):
        state.__setstate__({"inner": "{}"})
    bad = json.loads(before["inner"])
    bad["real"] = [1.0]
    with pytest.raises(RuntimeError, match="^Deserialization error: invalid state: .* at line 1 column [0-9]+$"):
        state.__setstate__({"inner": json.dumps(bad)})
    assert state.__getstate__() == before
    state.__setstate__({"inner": before["inner"], "other": "ignored"})
    assert state.batch_indicator([arr(6.0)])[0].tolist() == [32.0 / 6.0]


def test_wma_lanes_worked_values():
    outs, states = wma.simd_by_assets([[arr(1, 2, 3, 4, 5)], [arr(10, 20, 30, 40)]], [3.0], [True])
    assert [o.tolist() for o in outs[0]] == [[20.0 / 6.0, 26.0 / 6.0], [3.0, 4.0]]
    assert [o.tolist() for o in outs[1]] == [[200.0 / 6.0], [30.0]]
    assert json.loads(states[1].__getstate__()["inner"])["real"] == [20.0, 30.0, 40.0]
    outs, states = wma.simd_by_options([np.arange(1.0, 21.0)], [[3.0], [5.0]])
    assert [len(o) for (o,) in outs] == [17, 15]
    assert [json.loads(s.__getstate__()["inner"])["period"] for s in states] == [3, 5]


def test_wma_info():
    info = wma.info()
    assert info["optional_outputs"] == ["sma"]
    assert info["display_groups"] == [
        {"id": "wma", "label": "Moving Averages", "display_type": "Overlay", "outputs": ["wma", "sma"], "offset": None}]


# ---- hma (second wording) ----------------------------------------------------

def test_hma_straight_line():
    (out,), state = hma.indicator([np.arange(1.0, 11.0)], [4.0])
    # The half window and the ring of two differences are summed afresh at
    # every bar: no residue of their slides reaches the third value.
    assert out.tolist() == [7.0, 8.0, 9.0, np.nextafter(10.0, 0.0)]
    (nxt,) = state.batch_indicator([arr(11.0)])
    (whole,), _ = hma.indicator([np.arange(1.0, 12.0)], [4.0])
    assert nxt.tolist() == [whole[-1]]
    saved = json.loads(state.__getstate__()["inner"])
    assert list(saved) == ["state", "multipliers", "real", "period", "period2"]
    assert list(saved["state"]) == ["prev_diff", "state1", "state2", "weighted_sumsqrt", "sumsqrt", "watch"]
    assert list(saved["state"]["state1"]) == ["sum", "weighted_sum", "watch"]
    assert saved["multipliers"] == [2.0, 3.0, [0.25, 10.0, 4.0], [0.5, 3.0, 2.0]]


@pytest.mark.parametrize("call, error, message", [
    (lambda: hma.indicator([arr(1, 2, 3)] * 2, [4.0]), ValueError, r"Expected 1 inputs, got 2"),
    (lambda: hma.indicator([arr(1, 2, 3)], [4.0, 1.0]), ValueError, r"Expected 1 options, got 2"),
    (lambda: hma.indicator([arr(1, 2, 3)], []), ValueError, r"Expected 1 options, got 0"),
    (lambda: hma.min_data([]), ValueError, r"Expected 1 options, got 0"),
    # The period is judged by the core only, after the layout of the array.
    (lambda: hma.indicator([np.arange(20.0)[::2]], [0.5]), TypeError,
     "The given array is not contiguous or is misaligned."),
    (lambda: hma.indicator([np.arange(1.0, 11.0)], [0.5]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: hma.indicator([np.arange(6.0)], [4.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda: hma.simd_by_options([np.arange(20.0)], [[4.0], [16.0]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
])
def test_hma_messages(call, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        call()


# Period 1 would leave the half window empty (every value 0 / 0) and a NaN
# period counts as 0 with no slot in the ring: both are refused, everywhere.
@pytest.mark.parametrize("period", [1.0, 1.5, math.nan])
def test_hma_degenerate_periods_are_refused(period):
    x = np.arange(1.0, 31.0)
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: InvalidOptions$"):
        hma.indicator([x], [period])
    with pytest.raises(RuntimeError, match="^SIMD by assets calculation failed: InvalidOptions$"):
        hma.simd_by_assets([[x], [x]], [period])
    with pytest.raises(RuntimeError, match="^SIMD by options calculation failed: InvalidOptions$"):
        hma.simd_by_options([x], [[4.0], [period]])


@pytest.mark.parametrize("options, expected", [
    ([0.5], 1), ([-3.0], 1), ([math.nan], 1), ([1.0], 3), ([2.0], 4), ([3.7], 5), ([16.0], 21), ([4.0, 100.0], 7),
    ([1e30], 2**64 - 1)])
def test_hma_min_data(options, expected):
    assert hma.min_data(options) == expected


def test_hma_surface_is_bare():
    assert own_doc(hma.indicator) is None
    assert hma.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert own_doc(hma.simd_by_assets).startswith("Calculate HMA for multiple assets using SIMD operations")
    assert not hasattr(hma.HmaState, "get_info")
    _, state = hma.indicator([np.arange(1.0, 11.0)], [4.0])
    assert repr(state).startswith("<builtins.HmaState object at ")
    with pytest.raises(RuntimeError, match="^Deserialization failed: missing field `state` at line 1 column 2$"):
        state.__setstate__({"inner": "{}"})


def test_hma_state_refuses_windows_that_disagree_with_its_period():
    _, state = hma.indicator([np.arange(1.0, 31.0)], [9.0])
    before = state.__getstate__()
    good = json.loads(before["inner"])
    ring = good["state"]["prev_diff"]
    broken = [
        {**good, "period2": 5},
        {**good, "period": 10},
        {**good, "real": good["real"][1:]},
        {**good, "state": {**good["state"], "prev_diff": {**ring, "count": 2}}},
        {**good, "state": {**good["state"], "prev_diff": {**ring, "capacity": 4, "vals": ring["vals"] + [0.0]}}},
        {**good, "state": {**good["state"], "prev_diff": {**ring, "index": 3}}},
    ]
    for b in broken:
        with pytest.raises(RuntimeError, match="^Deserialization failed: .* at line 1 column [0-9]+$"):
            state.__setstate__({"inner": json.dumps(b)})
        assert state.__getstate__() == before


def test_hma_lanes():
    x = np.random.default_rng(2).normal(size=100).cumsum()
    outs, states = hma.simd_by_assets([[x], [x[:10]]], [4.0])
    assert [len(o) for (o,) in outs] == [94, 4]
    # s = 2: the lanes' fused rounding is exact here.
    assert np.array_equal(outs[0][0], hma.indicator([x], [4.0])[0][0])
    assert np.array_equal(outs[1][0], hma.indicator([x[:10]], [4.0])[0][0])
    outs, states = hma.simd_by_options([x[:20]], [[4.0], [9.0]])
    assert [len(o) for (o,) in outs] == [14, 8]
    saved = [json.loads(s.__getstate__()["inner"]) for s in states]
    assert [(s["period"], s["period2"]) for s in saved] == [(4, 2), (9, 4)]
