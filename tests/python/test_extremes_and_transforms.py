"""max, min, the price transforms and pivotpoint from Python: worked values,
min_data, the second message wording and the saved-state checks."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
TRANSFORMS = {"avgprice": 4, "medprice": 2, "typprice": 3, "wcprice": 3}


def arr(*v):
    return np.array(v, dtype=np.float64)


def test_worked_values():
    series = arr(1, 5, 2, 4, 3)
    (mx,), mx_state = ind.max.indicator([series], [3.0])
    (mn,), _ = ind.min.indicator([series], [3.0])
    assert mx.tolist() == [5, 5, 4] and mn.tolist() == [1, 2, 2]
    assert mx_state.batch_indicator([arr(4.5)])[0].tolist() == [4.5]

    (out,), state = ind.max.indicator([arr(5, 7, 7, 2, 1, 0)], [3.0])
    assert out.tolist() == [7, 7, 7, 2]
    assert state.__getstate__() == {"inner": '{"real":[1.0,0.0],"state":{"max":2.0,"trail":2},"periods":[3,2]}'}

    outs, states = ind.max.simd_by_options([arr(5, 1, 5, 2)], [[4.0], [2.0]])
    assert [o[0].tolist() for o in outs] == [[5], [5, 5, 5]]
    assert json.loads(states[1].__getstate__()["inner"]) == {"real": [2.0], "state": {"max": 5.0, "trail": 1},
                                                             "periods": [2, 1]}

    h, l, c = arr(1, 12, 10, 11), arr(0, 9, 8, 10), arr(0, 10, 9, 10)
    (levels,), pstate = ind.pivotpoint.indicator([h, l, c], [3.0])
    assert levels.tolist() == [4, 6, 8, 10, 12, 14, 16]
    assert pstate.batch_indicator([arr(13), arr(9), arr(12)])[0].tolist() == [4, 6, 9, 11, 14, 16, 19]

    (typ,), _ = ind.typprice.indicator([arr(0.1), arr(0.2), arr(0.3)], [])
    (wc,), _ = ind.wcprice.indicator([arr(-5e307), arr(-5e307), arr(1e308)], [])
    assert typ.tolist() == [0.2] and wc.tolist() == [2.5e307]


@pytest.mark.parametrize("name, options, expected", [
    ("max", [5.0], 5), ("max", [5.9], 5), ("min", [0.5], 0), ("min", [-3.0], 0), ("max", [math.nan], 0),
    ("min", [1e30], 2**64 - 1), ("max", [5.0, 9.0], 5),
    ("pivotpoint", [3.7], 3), ("pivotpoint", [-2.0], 0), ("pivotpoint", [5.0, 9.0], 5),
    ("avgprice", [], 1), ("medprice", [5.0, 7.0], 1),
])
def test_min_data(name, options, expected):
    assert getattr(ind, name).min_data(options) == expected


@pytest.mark.parametrize("name", ["max", "min", "pivotpoint"])
def test_min_data_without_a_period_is_refused(name):
    # The rule reads the first option; an empty list has none to read.
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 0$"):
        getattr(ind, name).min_data([])


@pytest.mark.parametrize("call, error, message", [
    (lambda: ind.max.indicator([arr(1, 2)] * 2, [1.0]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: ind.min.indicator([arr(1, 2)], [3.0, 4.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: ind.max.indicator([arr(1, 2)], [0.5]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    # NaN passes a "below 1" test; it would be a period of 0.
    (lambda: ind.min.indicator([arr(1, 2)], [math.nan]), RuntimeError,
     "Indicator calculation failed: InvalidOptions"),
    (lambda: ind.max.indicator([arr(1, 2, 3, 4, 5)], [6.0]), RuntimeError,
     "Indicator calculation failed: NotEnoughData"),
    (lambda: ind.max.simd_by_assets([[arr(1, 2)], [arr(1, 2)]], [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: ind.min.simd_by_options([arr(1, 2, 3, 4, 5)], [[0.5], [10.0]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
    (lambda: ind.min.simd_by_options([np.ones(12)], [[0.5], [10.0]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: ind.max.simd_by_options([np.ones(12)], [[10.0], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: ind.max.simd_by_options([arr(1), arr(1)], [[1.0]] * 3), ValueError,
     "SIMD by options only supports 2, 4, 8, or 16 options. Got 3"),
    (lambda: ind.max.simd_by_options([arr(1, 2)], [[3.0], [5.0, 1.0]]), ValueError,
     "Option set 1 expected 1 values, got 2"),
    (lambda: ind.avgprice.indicator([arr(1)] * 3, [14.0]), ValueError, "Expected 4 inputs, got 3"),
    (lambda: ind.avgprice.indicator([arr(1)] * 4, [14.0]), ValueError, "Expected 0 options, got 1"),
    (lambda: ind.medprice.indicator([arr(), arr(1)], []), RuntimeError,
     "Indicator calculation failed: NotEnoughData"),
    (lambda: ind.typprice.indicator([arr(1, 2), arr(1, 2), arr(1)], []), RuntimeError,
     "Indicator calculation failed: InvalidInputs"),
    (lambda: ind.typprice.simd_by_assets([[arr(1)] * 3, [arr(1)] * 2], [1.0]), ValueError,
     "Asset 1 expected 3 inputs, got 2"),
    (lambda: ind.wcprice.simd_by_assets([[arr(1)] * 3, [arr(1)] * 3, [arr(1), arr(1, 2), arr(1)], [arr(1)] * 3],
                                        []), RuntimeError, "SIMD by assets calculation failed: InvalidInputs"),
    (lambda: ind.pivotpoint.indicator([arr(1, 2, 3, 4)] * 3, [5.0]), RuntimeError,
     "Indicator calculation failed: NotEnoughData"),
    (lambda: ind.pivotpoint.indicator([arr(1, 2, 3, 4)] * 3, [math.nan]), RuntimeError,
     "Indicator calculation failed: InvalidOptions"),
    (lambda: ind.pivotpoint.indicator([np.arange(8.0)[::2]] * 2, [1.0]), ValueError, "Expected 3 inputs, got 2"),
    (lambda: ind.pivotpoint.indicator([np.arange(8.0)[::2]] * 3, [1.0]), TypeError,
     "The given array is not contiguous or is misaligned."),
    (lambda: ind.max.indicator("abc", [3.0]), TypeError, "argument 'inputs': 'str' object is not accepted as a list"),
    (lambda: ind.typprice.indicator([arr(1)] * 3, [], "ab"), TypeError, "argument 'optional_outputs'"),
])
def test_messages(call, error, message):
    with pytest.raises(error) as info:
        call()
    assert str(info.value).startswith(message)


def test_multi_lane_results_in_callers_order():
    assets = [[np.arange(float(n))] for n in (10, 8, 8, 6)]
    outs, states = ind.max.simd_by_assets(assets, [3.0])
    assert [len(o[0]) for o in outs] == [8, 6, 6, 4]
    for asset, out, state in zip(assets, outs, states):
        (single,), single_state = ind.max.indicator(asset, [3.0])
        assert out[0].tolist() == single.tolist()
        assert state.__getstate__() == single_state.__getstate__()

    tp_assets = [[np.arange(float(n)) + k for k in range(3)] for n in (3, 5, 7, 9)]
    outs, states = ind.typprice.simd_by_assets(tp_assets, [])
    assert [len(o[0]) for o in outs] == [3, 5, 7, 9]
    assert all(type(s).__name__ == "TyppriceState" for s in states)
    assert states[2].batch_indicator([arr(3), arr(6), arr(9)])[0].tolist() == [6.0]


@pytest.mark.parametrize("name", list(TRANSFORMS))
def test_empty_states_save_as_null(name):
    k = TRANSFORMS[name]
    _, state = getattr(ind, name).indicator([arr(1, 2)] * k, [])
    assert state.__getstate__() == {"inner": "null"}
    assert state.__setstate__({"inner": " null ", "other": "x"}) is None
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: invalid type: integer `0`, "
                                           r"expected unit struct IndicatorState at line 1 column 1$"):
        state.__setstate__({"inner": "0"})
    with pytest.raises(TypeError):
        state.__setstate__({"inner": 0})
    assert state.batch_indicator([arr(3)] * k)[0].tolist() == [3.0]


@pytest.mark.parametrize("name, broken", [
    ("max", '{"real":[1.0,2.0],"state":{"max":2.0,"trail":3},"periods":[3,2]}'),
    ("min", '{"real":[1.0],"state":{"min":2.0,"trail":0},"periods":[3,2]}'),
    ("max", '{"real":[],"state":{"max":2.0,"trail":0},"periods":[0,18446744073709551615]}'),
    ("pivotpoint", '{"high":[1.0],"low":[1.0],"close":[],"period":2}'),
    ("pivotpoint", '{"high":[],"low":[],"close":[],"period":0}'),
])
def test_broken_saved_state_is_refused(name, broken):
    m = getattr(ind, name)
    k = len(m.info()["inputs"])
    _, state = m.indicator([arr(1, 2, 3, 4)] * k, [3.0])
    saved = state.__getstate__()
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: invalid state: .* at line 1 column \d+$"):
        state.__setstate__({"inner": broken})
    assert state.__getstate__() == saved


def test_surface():
    assert ind.max.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "MaxState"]
    assert ind.pivotpoint.__all__ == ["indicator", "info", "min_data", "PivotpointState"]
    assert ind.wcprice.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "WcpriceState"]
    assert ind.min.info() == {
        "name": "min", "full_name": "minimum", "indicator_type": "Price", "inputs": ["real"],
        "options": ["period"], "outputs": ["min"], "optional_outputs": [],
        "display_groups": [{"id": "min", "label": "MIN", "display_type": "Overlay", "outputs": ["min"],
                            "offset": None}]}
    levels = ["s3", "s2", "s1", "pp", "r1", "r2", "r3"]
    info = ind.pivotpoint.info()
    assert (info["full_name"], info["indicator_type"], info["outputs"]) == ("Pivot Point", "Trend", levels)
    assert info["display_groups"] == [{"id": "pivotpoint", "label": "PIVOTPOINT", "display_type": "Overlay",
                                       "outputs": levels, "offset": None}]
    assert ind.avgprice.info()["inputs"] == ["open", "high", "low", "close"]
    assert ind.medprice.info()["full_name"] == "Median Price"
    for m, cls in ((ind.max, "MaxState"), (ind.pivotpoint, "PivotpointState"), (ind.typprice, "TyppriceState")):
        assert own_doc(m.indicator) is None and getattr(m, cls).__doc__ is None
    assert own_doc(ind.min.simd_by_assets).splitlines()[0] == "Calculate MIN for multiple assets using SIMD operations"
    assert ("  - states: Vector of MinState objects for continuing calculations"
            in own_doc(ind.min.simd_by_assets).splitlines())
    assert own_doc(ind.max.simd_by_options) is None
    assert own_doc(ind.medprice.simd_by_assets).startswith("Calculate MEDPRICE for multiple assets using SIMD")
