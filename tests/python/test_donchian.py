"""The donchianchannel and vhf submodules: surfaces, the two message
wordings, option checks, min_data rules and the worked values.

The cross-cutting properties (streaming, restored states, lanes against the
one-series call, corrupted states) are in test_properties.py.
"""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

dc = orvik.indicators.donchianchannel
vhf = orvik.indicators.vhf


def walk(n, seed=0):
    rng = np.random.default_rng(seed)
    return 100.0 + np.round(np.cumsum(rng.normal(0.0, 1.0, n)) * 4.0) / 4.0


def hl(n, seed=0):
    high = walk(n, seed)
    return [high, high - np.abs(walk(n, seed + 1) - 100.0) * 0.25]


def test_donchian_surface():
    assert dc.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                          "DonchianChannelState"]
    assert dc.info() == {
        "name": "donchianchannel", "full_name": "Donchian Channel", "indicator_type": "Trend",
        "inputs": ["high", "low"], "options": ["period"], "outputs": ["lower", "middle", "upper"],
        "optional_outputs": [],
        "display_groups": [{"id": "donchianchannel", "label": "Donchian Channel", "display_type": "Overlay",
                            "outputs": ["lower", "middle", "upper"], "offset": None}],
    }
    assert dc.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert own_doc(dc.indicator) is None and own_doc(dc.simd_by_assets) is None
    outputs, state = dc.indicator(hl(100), [20])
    assert [len(o) for o in outputs] == [81, 81, 81]
    saved = json.loads(state.__getstate__()["inner"])
    assert (len(saved["high"]), len(saved["low"]), saved["periods"]) == (19, 19, [20, 19])
    assert type(state).__doc__ == "Donchian Channel State wrapper for Python"
    assert repr(state) == "DonchianChannelState(internal)"
    assert state.get_info() == "Donchian Channel State - internal state for Donchian Channel"


def test_donchian_lines_are_the_window_extremes():
    high, low = hl(60, 3)
    (lower, middle, upper), _ = dc.indicator([high, low], [7.9])
    for i, t in enumerate(range(6, 60)):
        assert lower[i] == low[t - 6:t + 1].min()
        assert upper[i] == high[t - 6:t + 1].max()
        assert middle[i] == (lower[i] + upper[i]) * 0.5


@pytest.mark.parametrize("call, exc, message", [
    (lambda: dc.indicator(hl(30) + [hl(30)[0]], [20]), ValueError, "DonchianChannel requires 2 input arrays, got 3"),
    (lambda: dc.indicator(hl(30), [20, 2]), ValueError, "Expected 1 options, got 2"),
    (lambda: dc.indicator(hl(30), [0.5]), ValueError, "Invalid options: period >= 1"),
    (lambda: dc.indicator(hl(30), [-1]), ValueError, "Invalid options: period >= 1"),
    (lambda: dc.indicator(hl(30), [math.nan]), ValueError, "Invalid options: period >= 1"),
    (lambda: dc.indicator(hl(100), [200]), RuntimeError,
     "DonchianChannel calculation error: Not enough data input parameter"),
    (lambda: dc.indicator([walk(100), walk(99)], [20]), RuntimeError,
     "DonchianChannel calculation error: Invalid inputs provided for the indicator calculation"),
    (lambda: dc.indicator(hl(30), [20], "abc"), TypeError, None),
    (lambda: dc.min_data([1, 2]), ValueError, "Expected 1 options, got 2"),
    (lambda: dc.simd_by_assets([hl(30)] * 3, [20]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
    (lambda: dc.simd_by_assets([], [20]), ValueError, "No assets provided"),
    (lambda: dc.simd_by_assets([hl(30), hl(30), hl(30)[:1], hl(30)], [20]), ValueError,
     "Asset 2 expected 2 inputs, got 1"),
    (lambda: dc.simd_by_assets([hl(30)] * 4, [0]), RuntimeError, "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: dc.simd_by_assets([hl(30)] * 2, [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: dc.simd_by_options(hl(30), [[10], [20, 1]]), ValueError, "Option set 1 expected 1 values, got 2"),
    (lambda: dc.simd_by_options(hl(30), [[10], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
])
def test_donchian_messages(call, exc, message):
    with pytest.raises(exc) as err:
        call()
    if message is not None:
        assert str(err.value) == message


def test_donchian_min_data_and_state_messages():
    assert [dc.min_data([20]), dc.min_data([20.9]), dc.min_data([-3]), dc.min_data([0.5])] == [20, 20, 0, 0]
    assert dc.min_data([math.inf]) == 18446744073709551615
    _, state = dc.indicator(hl(30), [20], [True, False])
    saved = state.__getstate__()
    with pytest.raises(RuntimeError, match=r"^Calculation error: Not enough data input parameter$"):
        state.batch_indicator([np.empty(0), np.empty(0)])
    assert state.__getstate__() == saved
    with pytest.raises(ValueError, match=r"^Missing 'inner' key in state$"):
        state.__setstate__({"other": "x"})
    with pytest.raises(RuntimeError, match=r"^Deserialization error: missing field `high`"):
        state.__setstate__({"inner": "{}"})
    with pytest.raises(TypeError):
        state.__setstate__({"inner": 3})
    # A saved window shorter than its period is refused, the state kept.
    broken = json.loads(saved["inner"])
    broken["low"] = broken["low"][1:]
    with pytest.raises(RuntimeError, match=r"^Deserialization error: invalid state"):
        state.__setstate__({"inner": json.dumps(broken)})
    assert state.__getstate__() == saved


def test_vhf_surface():
    assert vhf.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "VhfState"]
    assert vhf.info() == {
        "name": "vhf", "full_name": "Vertical Horizontal Filter", "indicator_type": "Trend",
        "inputs": ["real"], "options": ["period"], "outputs": ["vhf"], "optional_outputs": [],
        "display_groups": [{"id": "vhf", "label": "VHF", "display_type": "Indicator", "outputs": ["vhf"],
                            "offset": None}],
    }
    doc = own_doc(vhf.simd_by_assets)
    assert vhf.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert doc.startswith("Calculate Vertical Horizontal Filter for multiple assets using SIMD operations\n")
    assert own_doc(vhf.indicator) is None
    assert doc.endswith("use the regular indicator function for each asset individually.")
    _, state = vhf.indicator([walk(20)], [14])
    assert type(state).__name__ == "VhfState"
    assert not hasattr(state, "get_info")


def test_vhf_worked_values_and_min_data():
    (out,), state = vhf.indicator([np.array([0.0, 9.0, 1.0, 9.0, 2.0])], [4])
    assert out.tolist() == [0.25]
    assert json.loads(state.__getstate__()["inner"])["state"] == {
        "min_state": {"min": 1.0, "trail": 2}, "max_state": {"max": 9.0, "trail": 1}, "sum": 32.0,
        "watch": {"peak": 16.0, "quiet": 0, "since": 0}}
    assert vhf.indicator([np.arange(1.0, 6.0)], [4])[0][0].tolist() == [0.75]
    assert [vhf.min_data([14]), vhf.min_data([14.9]), vhf.min_data([-3]), vhf.min_data([math.nan])] == [15, 15, 1, 1]
    assert vhf.min_data([14, 2]) == 15
    assert len(vhf.indicator([walk(15)], [14])[0][0]) == 1


@pytest.mark.parametrize("call, exc, message", [
    (lambda: vhf.indicator([walk(20), walk(20)], [14]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: vhf.indicator([walk(20), walk(20)], [14, 2]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: vhf.indicator([walk(20)], [14, 2]), ValueError, "Expected 1 options, got 2"),
    (lambda: vhf.indicator([walk(20)], [0.5]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: vhf.indicator([walk(20)], [math.nan]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: vhf.indicator([walk(14)], [14]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda: vhf.indicator([walk(20)], [14], "abc"), TypeError, None),
    (lambda: vhf.min_data([]), ValueError, "Expected 1 options, got 0"),
    (lambda: vhf.simd_by_assets([[walk(20)]] * 3, [14]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
    (lambda: vhf.simd_by_assets([[walk(20)], [walk(20), walk(20)], [walk(20)], [walk(20)]], [14]), ValueError,
     "Asset 1 expected 1 inputs, got 2"),
    (lambda: vhf.simd_by_assets([[walk(20)]] * 4, []), ValueError, "Expected 1 options, got 0"),
    (lambda: vhf.simd_by_assets([[walk(20)]] * 2, [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: vhf.simd_by_options([walk(20)], [[14], [14, 1]]), ValueError, "Option set 1 expected 1 values, got 2"),
    (lambda: vhf.simd_by_options([walk(20), walk(20)], [[14]] * 3), ValueError,
     "SIMD by options only supports 2, 4, 8, or 16 options. Got 3"),
    (lambda: vhf.simd_by_options([walk(20)], [[14], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
])
def test_vhf_messages(call, exc, message):
    with pytest.raises(exc) as err:
        call()
    if message is not None:
        assert str(err.value) == message


def test_vhf_state_messages():
    _, state = vhf.indicator([walk(30)], [14])
    saved = state.__getstate__()
    with pytest.raises(RuntimeError, match=r"^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([np.empty(0)])
    assert state.__getstate__() == saved
    with pytest.raises(ValueError, match=r"^Missing 'inner' key in state$"):
        state.__setstate__({})
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: missing field `state`"):
        state.__setstate__({"inner": "{}"})
    broken = json.loads(saved["inner"])
    broken["real"] = broken["real"][:-1]
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: invalid state"):
        state.__setstate__({"inner": json.dumps(broken)})
    # Another period's saved state continues like its own object.
    _, other = vhf.indicator([walk(30)], [5])
    other.__setstate__(dict(saved, extra="x"))
    more = walk(10, 9)
    assert np.array_equal(other.batch_indicator([more])[0], state.batch_indicator([more])[0])


def _still_stretches(n=900, seed=3):
    # A series between 2 and 50, whose changes lie on grids far apart (a
    # running sum of them rounds, as a walk's on one grid would not), that
    # stands still for 10 to 40 bars at a time (a halted or forward-filled
    # market), so windows of every period below hold no move.
    rng = np.random.default_rng(seed)
    x = 26.0 + 24.0 * np.sin(np.arange(n) * 0.3) + rng.normal(0.0, 0.1, n)
    at = 20
    while at < n:
        length = int(rng.integers(10, 41))
        x[at:at + length] = x[at - 1]
        at += length + int(rng.integers(5, 30))
    return x


def _with_nan(x):
    x = x.copy()
    x[450] = math.nan
    return x


def _with_huge(x):
    # Changes too large for a double: the running sums are infinite, then NaN
    # once such a change leaves them.
    x = x.copy()
    x[300:303] = [1.5e308, -1.5e308, 1.5e308]
    return x


@pytest.mark.parametrize("series", [_still_stretches, lambda: _with_nan(_still_stretches()),
                                    lambda: _with_huge(_still_stretches())],
                         ids=["still", "still and a NaN", "still and infinite changes"])
def test_vhf_option_lanes_settle_still_windows_as_one_call(series):
    x = series()
    tail = _still_stretches(n=120, seed=3)
    # Lanes of one period side by side, and apart in other pairs of lanes.
    for periods in ([2.0, 2.0, 5.0, 5.0, 14.0, 14.0, 30.0, 30.0], [14.0, 5.0, 2.0, 14.0, 30.0, 5.0, 14.0, 2.0]):
        lanes, states = vhf.simd_by_options([x], [[p] for p in periods])
        for p, (line,), state in zip(periods, lanes, states):
            (one,), one_state = vhf.indicator([x], [p])
            np.testing.assert_array_equal(line, one)
            # The lane's saved sum and watch are the call's: streamed on alike.
            assert state.__getstate__() == one_state.__getstate__()
            np.testing.assert_array_equal(state.batch_indicator([tail])[0], one_state.batch_indicator([tail])[0])
            # A window that did not move has no range: 0.
            k = int(p)
            still = np.array([np.all(x[i:i + k + 1] == x[i]) for i in range(len(x) - k)])
            assert np.all(one[still] == 0.0)


def _vhf_of_window(w):
    # Bar value of a window of p + 1 values as its definition gives it: its
    # changes summed from 0.0 oldest first; a window that did not move has
    # no range.
    if any(math.isnan(v) for v in w):
        return math.nan
    changes = 0.0
    for a, b in zip(w[:-1], w[1:]):
        changes += abs(b - a)
    span = max(w[1:]) - min(w[1:])
    if changes == 0.0:
        return span
    q = span / changes if not math.isnan(changes) else math.nan
    return 1.0 if q > 1.0 else q


@pytest.mark.parametrize("series", [_still_stretches, lambda: _with_nan(_still_stretches()),
                                    lambda: _with_huge(_still_stretches())],
                         ids=["still", "still and a NaN", "still and infinite changes"])
def test_vhf_short_windows_are_their_own_value_on_every_path(series):
    # Windows of one to three changes are summed afresh at every bar, so every
    # bar is its window's own value, in the one-series call, the lanes of
    # both forms and a state streamed in pieces. After a NaN the running sum
    # starts again from the window and slides, so there the values are the
    # window's to rounding.
    x = series()
    for p in (1, 2, 3):
        with np.errstate(invalid="ignore", over="ignore"):
            want = np.array([_vhf_of_window(list(x[i:i + p + 1])) for i in range(len(x) - p)])
        (one,), state = vhf.indicator([x[:400]], [p])
        streamed = np.concatenate([one, state.batch_indicator([x[400:]])[0]])
        if np.isnan(x).any():
            np.testing.assert_allclose(streamed, want, rtol=1e-13, atol=0.0)
        else:
            np.testing.assert_array_equal(streamed, want)
        lanes, _ = vhf.simd_by_options([x], [[p]] * 4 + [[p + 10]] * 4)
        assets, _ = vhf.simd_by_assets([[x]] * 4, [p])
        for (line,) in lanes[:4] + assets:
            np.testing.assert_array_equal(line, streamed)
