"""linreg, tsf and fosc from Python: worked values and selections, the second
message wording, min_data, info, the state classes and their saved forms."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
FAMILY = ["linreg", "tsf", "fosc"]


def arr(*v):
    return np.array(v, dtype=np.float64)


@pytest.mark.parametrize("name, flags, expected", [
    ("linreg", None, [[4, 5]]),
    ("linreg", [False, True], [[4, 5], [1, 2]]),
    ("linreg", [True, True, True], [[4, 5], [1, 1], [1, 2]]),
    ("tsf", [], [[5, 6]]),
    ("tsf", [False, False, True], [[5, 6], [1, 2]]),
    ("tsf", [True], [[5, 6], [4, 5]]),
    ("fosc", [True], [[0], [5, 6]]),
    ("fosc", [True, True, True, True, True], [[0], [5, 6], [4, 5], [1, 1], [1, 2]]),
])
def test_worked_values_and_selection(name, flags, expected):
    outs, _ = getattr(ind, name).indicator([arr(1, 2, 3, 4, 5)], [3.0], flags)
    assert [o.tolist() for o in outs] == expected


def test_oscillator_continues_from_the_last_forecast():
    outs, state = ind.fosc.indicator([arr(10, 11, 12, 11, 13)], [2.0], [True])
    assert outs[0].tolist() == [-200.0 / 11.0, 300.0 / 13.0]
    assert outs[1].tolist() == [13.0, 10.0, 15.0]
    # The first new bar is compared with the forecast of the last bar before it.
    osc, forecast = state.batch_indicator([arr(14, 0)], [True])
    assert osc[0] == ((14.0 - 15.0) * 100.0) / 14.0
    assert osc[1] == -math.inf  # a zero price is unguarded
    assert forecast.tolist() == [15.0, -14.0]


@pytest.mark.parametrize("name", FAMILY)
@pytest.mark.parametrize("call, error, message", [
    (lambda m: m.indicator([arr(1, 2, 3)] * 2, [1.0]), ValueError, "Expected 1 inputs, got 2"),
    (lambda m: m.indicator([], [1.0, 2.0]), ValueError, "Expected 1 inputs, got 0"),
    (lambda m: m.indicator([arr(1, 2, 3)], [1.0, 2.0]), ValueError, "Expected 1 options, got 2"),
    (lambda m: m.indicator([], [], "ab"), TypeError, "argument 'optional_outputs'"),
    (lambda m: m.indicator([arr(1, 2, 3)], [0.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda m: m.indicator([arr(1, 2, 3)], [math.nan]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda m: m.indicator([arr(1, 2, 3)], [3.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda m: m.indicator([arr()[::2]], [3.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda m: m.indicator([np.arange(20.0)[::2]], [3.0]), TypeError,
     "The given array is not contiguous or is misaligned."),
    (lambda m: m.min_data([]), ValueError, "Expected 1 options, got 0"),
    (lambda m: m.simd_by_assets([[arr(1, 2)], [arr()]], [0.5]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda m: m.simd_by_assets([[np.ones(5)]] * 2, [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda m: m.simd_by_assets([[np.ones(5)]] * 2, [1e20]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda m: m.simd_by_options([np.ones(5)], [[0.5], [10.0]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
    (lambda m: m.simd_by_options([np.ones(12)], [[3.0], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
])
def test_messages(name, call, error, message):
    with pytest.raises(error) as info:
        call(getattr(ind, name))
    assert str(info.value).startswith(message)


@pytest.mark.parametrize("options, short, long", [
    ([14.0], 15, 16), ([14.9], 15, 16), ([1.0], 2, 3), ([0.0], 1, 2), ([-5.0], 1, 2), ([math.nan], 1, 2),
    ([14.0, 30.0], 15, 16),
])
def test_min_data(options, short, long):
    assert ind.linreg.min_data(options) == short
    assert ind.tsf.min_data(options) == short
    assert ind.fosc.min_data(options) == long


@pytest.mark.parametrize("period", [1e300, math.inf])
def test_min_data_of_a_saturated_period_does_not_wrap(period):
    assert ind.linreg.min_data([period]) == 2**64
    assert ind.fosc.min_data([period]) == 2**64 + 1


def test_min_data_of_a_saturated_period_asks_for_more_than_any_series():
    assert ind.tsf.min_data([1e300]) >= 2**64 - 1
    assert ind.fosc.min_data([math.inf]) >= 2**64 - 1


def test_info():
    assert ind.linreg.info() == {
        "name": "linreg", "full_name": "Linear Regression", "indicator_type": "Trend", "inputs": ["real"],
        "options": ["period"], "outputs": ["linreg"], "optional_outputs": ["linregslope", "linregintercept"],
        "display_groups": [
            {"id": "linreg_linregintercept", "label": "Regression", "display_type": "Overlay",
             "outputs": ["linreg", "linregintercept"], "offset": None},
            {"id": "linregslope", "label": "Linear Regression Slope", "display_type": "Indicator",
             "outputs": ["linregslope"], "offset": None}]}
    regression = {"id": "tsf_linreg_linregintercept", "label": "Regression", "display_type": "Overlay",
                  "outputs": ["tsf", "linreg", "linregintercept"], "offset": None}
    slope = {"id": "linregslope", "label": "LinReg Slope", "display_type": "Indicator",
             "outputs": ["linregslope"], "offset": None}
    tsf = ind.tsf.info()
    assert (tsf["full_name"], tsf["outputs"], tsf["optional_outputs"]) == (
        "Time Series Forecast", ["tsf"], ["linreg", "linregslope", "linregintercept"])
    assert tsf["display_groups"] == [regression, slope]
    fosc = ind.fosc.info()
    assert (fosc["full_name"], fosc["indicator_type"], fosc["optional_outputs"]) == (
        "Forecast Oscillator", "Trend", ["tsf", "linreg", "linregslope", "linregintercept"])
    assert fosc["display_groups"] == [{"id": "fosc", "label": "FOSC", "display_type": "Indicator",
                                       "outputs": ["fosc"], "offset": None}, regression, slope]


@pytest.mark.parametrize("name, cls", [("linreg", "LinregState"), ("tsf", "TsfState"), ("fosc", "FoscState")])
def test_submodule_surface(name, cls):
    m = getattr(ind, name)
    assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
    assert own_doc(m.indicator) is None or own_doc(m.indicator).strip() == ""
    assert m.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    state_type = getattr(m, cls)
    assert state_type.__module__ == "builtins" and state_type.__doc__ is None
    assert not hasattr(state_type, "get_info")
    with pytest.raises(TypeError):
        state_type()
    _, state = m.indicator([np.arange(1.0, 12.0)], [3.0])
    assert type(state) is state_type and repr(state).startswith(f"<builtins.{cls} object at ")


def test_saved_states_between_the_family():
    x = np.arange(1.0, 30.0) ** 1.5
    _, lin = ind.linreg.indicator([x], [5.0])
    _, ts = ind.tsf.indicator([x[:10]], [3.0])
    _, fo = ind.fosc.indicator([x], [5.0])
    # linreg and tsf records share one form: each reads the other's text.
    ts.__setstate__(lin.__getstate__())
    assert ts.__getstate__() == lin.__getstate__()
    assert ts.batch_indicator([arr(7.0)], [True])[1].tolist() == lin.batch_indicator([arr(7.0)])[0].tolist()
    before = ts.__getstate__()
    for target in (lin, ts):
        with pytest.raises(RuntimeError, match="^Deserialization failed: missing field `sum_x` at line 1 column"):
            target.__setstate__(fo.__getstate__())
    assert ts.__getstate__() == before


@pytest.mark.parametrize("name", FAMILY)
def test_broken_and_unreadable_states_are_refused_and_change_nothing(name):
    m = getattr(ind, name)
    _, state = m.indicator([np.arange(1.0, 12.0)], [4.0])
    saved = state.__getstate__()
    doc = json.loads(saved["inner"])
    wrong_window = dict(doc, real=doc["real"][1:])
    no_period = dict(doc, real=[], period=0)
    for text, message in [(json.dumps(wrong_window), "invalid state: `real` holds 2 values"),
                          (json.dumps(no_period), "invalid state: `period` must be at least 1"),
                          (saved["inner"].replace('"period":4', '"period":4.0'), "invalid type"),
                          (saved["inner"] + "x", "trailing characters")]:
        with pytest.raises(RuntimeError, match=f"^Deserialization failed: {message}"):
            state.__setstate__({"inner": text})
    with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
        state.__setstate__({"outer": saved["inner"]})
    with pytest.raises(TypeError, match="argument 'state'"):
        state.__setstate__({"inner": 3})
    assert state.__getstate__() == saved
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([arr()])
    # A period of 1 saves its infinite `per` beyond every double, and reads it back.
    _, one = m.indicator([np.arange(1.0, 6.0)], [1.0])
    assert '"per":1e999' in one.__getstate__()["inner"]
    state.__setstate__(one.__getstate__())
    assert state.__getstate__() == one.__getstate__()
    state.__setstate__(saved)
    state.__setstate__({"inner": saved["inner"], "other": "ignored"})
    assert len(state.batch_indicator([arr(12.0, 13.0)])[0]) == 2


@pytest.mark.parametrize("name", FAMILY)
def test_lanes_in_the_callers_order(name):
    m = getattr(ind, name)
    k = len(m.info()["optional_outputs"])
    x = np.cos(np.arange(60.0)) + 50.0
    periods = [[20.0], [5.0], [10.0], [2.0]]
    outs, states = m.simd_by_options([x], periods, [True] * k)
    lead = 2 if name == "fosc" else 1
    for (p,), lane, state in zip(periods, outs, states):
        assert len(lane) == 1 + k and len(lane[0]) == 60 - p - lead + 1
        assert all(len(line) == 60 - p for line in lane[1:])
        assert json.loads(state.__getstate__()["inner"])["real"] == x[61 - int(p):].tolist()
    outs, states = m.simd_by_assets([[x[:n]] for n in (40, 60, 30, 50)], [6.0])
    assert [len(o) for o in outs] == [1] * 4
    assert [len(o[0]) for o in outs] == [n - 6 - lead + 1 for n in (40, 60, 30, 50)]
    assert all(type(s) is type(states[0]) for s in states)
