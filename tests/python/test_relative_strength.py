"""The Python faces of rsi and stochrsi: messages and their order, the
wording of each submodule, min_data, info, the state classes and the saved
forms. Streaming, restoring and the lanes are covered by test_properties."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
U64 = 2**64
STR_FLAGS = "argument 'optional_outputs': 'str' object is not accepted as a list"


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def raises(exc, text, call):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value) == text


def test_output_lengths_at_the_minimum():
    x = series(40)
    (out,), state = ind.rsi.indicator([x[:15]], [14.0])
    assert out.tolist() == [] and isinstance(state, ind.rsi.RsiState)
    outs, _ = ind.rsi.indicator([x[:16]], [14.0], [True])
    assert [len(o) for o in outs] == [1]
    for flags in (None, [], [False], [False, True]):
        outs, _ = ind.stochrsi.indicator([x[:29]], [14.0], flags)
        assert [len(o) for o in outs] == [1]
    outs, _ = ind.stochrsi.indicator([x[:29]], [14.0], [True, False, True])
    assert [len(o) for o in outs] == [1, 14]
    whole, _ = ind.rsi.indicator([x[:29]], [14.0])
    assert np.array_equal(outs[1], whole[0])


def test_worked_example_and_saved_text():
    outs, state = ind.stochrsi.indicator([np.array([1.0, 1.0, 3.0, 2.0, 1.0, 2.0])], [2.0], [True])
    assert [o.tolist() for o in outs] == [[0.0, 100.0], [50.0, 25.0, 62.5]]
    assert json.loads(state.__getstate__()["inner"]) == {
        "period": 2, "multipliers": [0.5, 0.5],
        "state": {"buffer": {"vals": [25.0, 62.5, 25.0, 62.5], "index": 0, "capacity": 2, "count": 2, "prev_idx": 1},
                  "min_state": {"min": 25.0, "trail": 1}, "max_state": {"max": 62.5, "trail": 0},
                  "rsi_state": {"up_sum": 0.625, "down_sum": 0.375, "prev_real": 2.0}}}


# rsi: the first wording with the indicator's name and a Python period check;
# stochrsi: the plain first wording (ValueError from indicator), options
# counted before arrays, periods judged by the core only. A NaN period is
# refused in every form of both.
def test_indicator_messages():
    x = series(40)
    strided = series(80)[::2]
    nan_state = "Invalid options provided"
    for call, exc, text in [
        (lambda: ind.rsi.indicator([x[:14]], [14.0]), RuntimeError,
         "RSI calculation error: Not enough data input parameter"),
        (lambda: ind.rsi.indicator([strided], [0.5]), ValueError, "Period must be >= 1"),
        (lambda: ind.rsi.indicator([x], [math.nan]), RuntimeError, f"RSI calculation error: {nan_state}"),
        (lambda: ind.rsi.indicator([x, x], [14.0, 1.0]), ValueError, "RSI requires 1 input arrays, got 2"),
        (lambda: ind.rsi.indicator([x], [14.0, 1.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: ind.rsi.indicator([x], [14.0], "yes"), TypeError, STR_FLAGS),
        (lambda: ind.stochrsi.indicator([x[:28]], [14.0]), ValueError,
         "Calculation error: Not enough data input parameter"),
        (lambda: ind.stochrsi.indicator([strided], [0.5]), TypeError,
         "The given array is not contiguous or is misaligned."),
        (lambda: ind.stochrsi.indicator([x], [0.5]), ValueError, f"Calculation error: {nan_state}"),
        (lambda: ind.stochrsi.indicator([x], [math.nan]), ValueError, f"Calculation error: {nan_state}"),
        (lambda: ind.stochrsi.indicator([x, x], [14.0, 1.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: ind.stochrsi.indicator([x, x], [14.0]), ValueError, "STOCHRSI requires 1 input arrays, got 2"),
        (lambda: ind.stochrsi.indicator([x], [3.0], "yes"), TypeError, STR_FLAGS),
    ]:
        raises(exc, text, call)


@pytest.mark.parametrize("name", ["rsi", "stochrsi"])
def test_multi_lane_messages(name):
    m = getattr(ind, name)
    x = series(40)
    for call, exc, text in [
        (lambda: m.simd_by_assets([], [3.0]), ValueError, "No assets provided"),
        (lambda: m.simd_by_assets([[x]] * 3, [3.0]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: m.simd_by_assets([[x], [x, x]], [3.0]), ValueError, "Asset 1 expected 1 inputs, got 2"),
        (lambda: m.simd_by_assets([[x], [x]], [3.0, 1.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: m.simd_by_assets([[x], [x]], [0.5]), RuntimeError, "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: m.simd_by_assets([[x], [x[:0]]], [0.5]), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: m.simd_by_assets([[x], [x]], [math.nan]), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: m.simd_by_options([x], []), ValueError, "No options provided"),
        (lambda: m.simd_by_options([x], [[3.0]] * 3), ValueError,
         "SIMD by options only supports 2, 4, 8, or 16 options. Got 3"),
        (lambda: m.simd_by_options([x, x], [[3.0], [4.0]]), ValueError, "Expected 1 inputs, got 2"),
        (lambda: m.simd_by_options([x], [[3.0], [4.0, 1.0]]), ValueError, "Option set 1 expected 1 values, got 2"),
        (lambda: m.simd_by_options([x[:15]], [[14.0], [20.0]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
        (lambda: m.simd_by_options([x], [[3.0], [math.nan]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
    ]:
        raises(exc, text, call)


@pytest.mark.parametrize("options, rsi, stochrsi", [
    ([14.0], 15, 29), ([1.0], 2, 3), ([0.5], 1, 1), ([math.nan], 1, 1), ([-3.0], 1, 1),
    ([2.0**63], 2**63 + 1, 1), ([math.inf], 0, U64 - 1),
])
def test_min_data_wraps(options, rsi, stochrsi):
    assert ind.rsi.min_data(options) == rsi
    assert ind.stochrsi.min_data(options) == stochrsi


@pytest.mark.parametrize("name", ["rsi", "stochrsi"])
def test_min_data_counts_options(name):
    for options in ([], [14.0, 2.0]):
        raises(ValueError, f"Expected 1 options, got {len(options)}", lambda: getattr(ind, name).min_data(options))


def test_info_and_module_surface():
    assert ind.rsi.info() == {
        "name": "rsi", "full_name": "Relative Strength Index", "indicator_type": "Momentum",
        "inputs": ["real"], "options": ["period"], "outputs": ["rsi"], "optional_outputs": [],
        "display_groups": [{"id": "rsi", "label": "RSI", "display_type": "Indicator", "outputs": ["rsi"],
                            "offset": None}]}
    assert ind.stochrsi.info() == {
        "name": "stochrsi", "full_name": "Stochastic RSI", "indicator_type": "Momentum",
        "inputs": ["real"], "options": ["period"], "outputs": ["stochrsi"], "optional_outputs": ["rsi"],
        "display_groups": [{"id": "stochrsi", "label": "STOCHRSI", "display_type": "Indicator",
                            "outputs": ["stochrsi", "rsi"], "offset": None}]}
    for name, cls in (("rsi", "RsiState"), ("stochrsi", "StochrsiState")):
        m = getattr(ind, name)
        assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
        assert m.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert own_doc(ind.rsi.info).endswith("Get RSI info")
    assert own_doc(ind.stochrsi.min_data).endswith("Get minimum data length required for STOCHRSI calculation")


def test_state_classes():
    x = series(40)
    rsi = ind.rsi.indicator([x], [3.0])[1]
    stoch = ind.stochrsi.indicator([x], [3.0])[1]
    assert repr(rsi) == "RsiState(internal)"
    assert repr(stoch).startswith("<")
    assert rsi.get_info() == "RSI State - internal state for Relative Strength Index"
    assert stoch.get_info() == "STOCHRSI State - internal state for Stochastic RSI"
    assert type(rsi).__doc__ == "RSI State wrapper for Python"
    assert type(stoch).__doc__ == "STOCHRSI State wrapper for Python"
    for cls in (type(rsi), type(stoch)):
        with pytest.raises(TypeError):
            cls()

    for state, label in ((rsi, "RSI"), (stoch, "STOCHRSI")):
        before = state.__getstate__()
        raises(RuntimeError, "Calculation error: Not enough data input parameter",
               lambda: state.batch_indicator([np.empty(0)]))
        raises(ValueError, f"{label} requires 1 input arrays, got 2", lambda: state.batch_indicator([x, x]))
        raises(ValueError, "Missing 'inner' key in state", lambda: state.__setstate__({}))
        assert state.__getstate__() == before
        assert state.__setstate__({"other": "x", "inner": before["inner"]}) is None
        assert state.__getstate__() == before
    assert [len(o) for o in stoch.batch_indicator([x[:4]], [True])] == [4, 4]
    assert [len(o) for o in stoch.batch_indicator([x[:4]])] == [4]


# A flat start gives NaN RSI values (0/0): saved as null, restored as they were.
def test_flat_start_is_saved_and_restored():
    flat = np.full(12, 7.0)
    outs, state = ind.stochrsi.indicator([flat], [3.0], [True])
    assert all(np.isnan(o).all() for o in outs)
    saved = state.__getstate__()
    assert "null" in saved["inner"]
    other = ind.stochrsi.indicator([series(20)], [3.0])[1]
    other.__setstate__(saved)
    assert other.__getstate__() == saved
    more = [series(15)]
    for a, b in zip(state.batch_indicator(more, [True]), other.batch_indicator(more, [True])):
        assert np.array_equal(a, b, equal_nan=True)
    assert other.__getstate__() == state.__getstate__()
    # The RSI's own state stays finite on a flat series and restores.
    _, rsi = ind.rsi.indicator([flat], [3.0])
    rsi.__setstate__(rsi.__getstate__())


def test_broken_window_is_refused_with_a_reader_error():
    _, state = ind.stochrsi.indicator([series(40)], [3.0])
    saved = json.loads(state.__getstate__()["inner"])
    saved["period"] = 4
    with pytest.raises(RuntimeError, match="^Deserialization error: invalid state: `period` 4 differs"):
        state.__setstate__({"inner": json.dumps(saved)})
