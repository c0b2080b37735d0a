"""The willr submodule: its surface, messages and their order, min_data rule
and output selections.

The cross-cutting properties (streaming, restored states, lanes against the
one-series call, corrupted states) are in test_properties.py.
"""
import json

import numpy as np
import pytest

import orvik
from conftest import own_doc

willr = orvik.indicators.willr


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


def test_surface():
    assert willr.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "WillrState"]
    assert willr.info() == {
        "name": "willr", "full_name": "Williams %R", "indicator_type": "Momentum",
        "inputs": ["high", "low", "close"], "options": ["period"],
        "outputs": ["willr"], "optional_outputs": ["min", "max"],
        "display_groups": [
            {"id": "willr", "label": "WILLR", "display_type": "Indicator", "outputs": ["willr"], "offset": None},
            {"id": "min_max", "label": "Min & Max", "display_type": "Overlay", "outputs": ["min", "max"],
             "offset": None},
        ],
    }
    assert own_doc(willr.indicator).startswith("Calculate WILLR (Williams %R)")
    assert own_doc(willr.info) == "Get WILLR indicator information"
    assert own_doc(willr.min_data) == "Get minimum data length required for WILLR calculation"
    assert own_doc(willr.simd_by_assets).startswith("Calculate Williams %R for multiple assets using SIMD operations")
    assert not own_doc(willr.simd_by_options)
    _, state = willr.indicator(bars(20), [14.0])
    assert type(state).__name__ == "WillrState"
    assert type(state).__doc__ == "WILLR State wrapper for Python"
    assert state.get_info() == "WILLR State - internal state for Williams %R"
    assert type(state).batch_indicator.__doc__.startswith("Continue calculation with new data")
    with pytest.raises(TypeError):
        type(state)()


def test_worked_example_and_selections():
    b = [np.array(v, dtype=float) for v in ([10, 12, 11, 13, 12, 13], [8, 9, 7, 10, 11, 10],
                                            [9, 11, 8, 10, 11.5, 11.5])]
    out, state = willr.indicator(b, [3.0], [True, True])
    assert [list(x) for x in out] == [[50, 25, 50], [7, 7, 7, 10], [12, 13, 13, 13]]
    assert json.loads(state.__getstate__()["inner"])["period"] == 3
    (w, mx), _ = willr.indicator(b, [3.0], [False, True])
    assert list(mx) == [12, 13, 13, 13]
    (w, mn), _ = willr.indicator(b, [3.0], [True])
    assert list(mn) == [7, 7, 7, 10]
    assert len(willr.indicator(b, [3.0])[0]) == 1
    with pytest.raises(TypeError):
        willr.indicator(b, [3.0], "yes")


@pytest.mark.parametrize("options, expected", [([14.0], 15), ([0.0], 1), ([14.9], 15), ([float("nan")], 1),
                                               ([float("inf")], 2**64)])
def test_min_data(options, expected):
    assert willr.min_data(options) == expected


@pytest.mark.parametrize("options", [[], [14.0, 3.0]])
def test_option_count_messages(options):
    with pytest.raises(ValueError, match="^WILLR requires exactly 1 option: period$"):
        willr.min_data(options)
    # The option count is tested before the input count.
    with pytest.raises(ValueError, match="^WILLR requires exactly 1 option: period$"):
        willr.indicator(bars(20)[:2], options)


@pytest.mark.parametrize("inputs, options, text", [
    (bars(20), [0.5], "Invalid options provided"),
    (bars(20), [float("nan")], "Invalid options provided"),
    (bars(10), [14.0], "Not enough data input parameter"),
    (bars(20)[:2] + [bars(19)[2]], [14.0], "Invalid inputs provided for the indicator calculation"),
])
def test_calculation_errors(inputs, options, text):
    with pytest.raises(ValueError, match=f"^Calculation error: {text}$"):
        willr.indicator(inputs, options)


def test_input_count_and_state_methods():
    with pytest.raises(ValueError, match=r"^WILLR requires 3 input arrays, got 2$"):
        willr.indicator(bars(20)[:2], [14.0])
    _, state = willr.indicator(bars(30), [14.0])
    saved = state.__getstate__()
    with pytest.raises(ValueError, match=r"^WILLR requires 3 input arrays, got 1$"):
        state.batch_indicator(bars(3)[:1])
    empty = np.empty(0)
    with pytest.raises(RuntimeError, match="^Calculation error: Not enough data input parameter$"):
        state.batch_indicator([empty, empty, empty])
    assert state.__getstate__() == saved
    with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
        state.__setstate__({})
    with pytest.raises(RuntimeError, match=r"^Deserialization error: missing field `state`"):
        state.__setstate__({"inner": "{}"})
    assert state.__getstate__() == saved
    # A state of another period takes over with its period.
    _, other = willr.indicator(bars(30, 1), [5.0])
    state.__setstate__(other.__getstate__())
    assert len(state.batch_indicator(bars(4, 2))[0]) == 4
    assert json.loads(state.__getstate__()["inner"])["period"] == 5


def test_multi_lane_messages():
    with pytest.raises(ValueError, match="^No assets provided$"):
        willr.simd_by_assets([], [14.0])
    with pytest.raises(ValueError, match=r"^SIMD by assets only supports 2, 4, 8, or 16 assets\. Got 3$"):
        willr.simd_by_assets([bars(20)] * 3, [14.0])
    with pytest.raises(ValueError, match=r"^Asset 1 expected 3 inputs, got 2$"):
        willr.simd_by_assets([bars(20), bars(20)[:2]], [14.0])
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 2$"):
        willr.simd_by_assets([bars(20)] * 2, [14.0, 1.0])
    with pytest.raises(RuntimeError, match="^SIMD by assets calculation failed: NotEnoughData$"):
        willr.simd_by_assets([bars(20), bars(10)], [14.0])
    with pytest.raises(ValueError, match="^No options provided$"):
        willr.simd_by_options(bars(20), [])
    with pytest.raises(ValueError, match=r"^SIMD by options only supports 2, 4, 8, or 16 options\. Got 3$"):
        willr.simd_by_options(bars(20), [[14.0]] * 3)
    with pytest.raises(ValueError, match=r"^Expected 3 inputs, got 2$"):
        willr.simd_by_options(bars(20)[:2], [[14.0], [7.0]])
    with pytest.raises(ValueError, match=r"^Option set 1 expected 1 values, got 2$"):
        willr.simd_by_options(bars(20), [[14.0], [7.0, 1.0]])
    with pytest.raises(RuntimeError, match="^SIMD by options calculation failed: InvalidOptions$"):
        willr.simd_by_options(bars(30), [[float("nan")], [5.0]])


def test_multi_lane_lengths_follow_each_lane():
    outs, states = willr.simd_by_assets([bars(30), bars(20, 1)], [14.0], [True, True])
    assert [[len(x) for x in o] for o in outs] == [[16, 17, 17], [6, 7, 7]]
    assert [type(s).__name__ for s in states] == ["WillrState"] * 2
    outs, states = willr.simd_by_options(bars(30), [[20.0], [5.0]], [False, True])
    assert [[len(x) for x in o] for o in outs] == [[10, 11], [25, 26]]
    assert [json.loads(s.__getstate__()["inner"])["period"] for s in states] == [20, 5]
