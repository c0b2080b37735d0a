import json
import math
from fractions import Fraction

import numpy as np
import pytest

import orvik

ind = orvik.indicators
NAMES = ["ema", "wilders", "dema", "tema"]
U64 = 2**64


def arr(*v):
    return np.array(v, dtype=np.float64)


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def test_worked_values_and_saved_text():
    (out,), state = ind.ema.indicator([arr(1, 2, 3, 4, 5)], [3.0])
    assert out.tolist() == [3.125, 4.0625]
    assert state.__getstate__() == {"inner": '{"multipliers":[0.5,0.5],"ema":4.0625}'}
    (out,), state = ind.wilders.indicator([arr(1, 2, 3, 4)], [3.0])
    m0 = 2.0 / 3.0
    fused = float(2 * Fraction(m0) + Fraction(4.0 * (1.0 - m0)))  # one rounding: fma(2, m0, 4 * m1)
    assert out.tolist() == [fused]
    assert list(json.loads(state.__getstate__()["inner"])) == ["multipliers", "wilders"]
    _, state = ind.tema.indicator([arr(1, 2, 3, 4)], [2.0])
    assert list(json.loads(state.__getstate__()["inner"])) == ["state", "multipliers"]
    assert list(json.loads(state.__getstate__()["inner"])["state"]) == ["dema_state", "ema3"]


# (submodule, exception and message for a period below 1, for NaN, for a short series)
MESSAGES = [
    ("ema", (ValueError, "Period must be >= 1"), (RuntimeError, "EMA calculation error: Invalid options provided"),
     (RuntimeError, "EMA calculation error: Not enough data input parameter")),
    ("tema", (ValueError, "Period must be >= 1"), (RuntimeError, "TEMA calculation error: Invalid options provided"),
     (RuntimeError, "TEMA calculation error: Not enough data input parameter")),
    ("dema", (ValueError, "Calculation error: Invalid options provided"),
     (ValueError, "Calculation error: Invalid options provided"),
     (ValueError, "Calculation error: Not enough data input parameter")),
    ("wilders", (RuntimeError, "Indicator calculation failed: InvalidOptions"),
     (RuntimeError, "Indicator calculation failed: InvalidOptions"),
     (RuntimeError, "Indicator calculation failed: NotEnoughData")),
]


# A NaN period would count as 0: refused in every form instead of giving a
# diverging (EMA) or all-NaN (Wilder's) series.
@pytest.mark.parametrize("name, below_one, nan, short", MESSAGES)
def test_period_and_length_messages(name, below_one, nan, short):
    m = getattr(ind, name)
    x = series(10)
    for period, (exc, text) in ((0.5, below_one), (math.nan, nan), (10.0, short), (math.inf, short)):
        with pytest.raises(exc) as e:
            m.indicator([x], [period])
        assert str(e.value) == text
    with pytest.raises(RuntimeError, match="^SIMD by assets calculation failed: InvalidOptions$"):
        m.simd_by_assets([[x], [x]], [math.nan])
    with pytest.raises(RuntimeError, match="^SIMD by options calculation failed: InvalidOptions$"):
        m.simd_by_options([x], [[3.0], [math.nan]])


def test_batch_period_rules_differ_by_family():
    x = series(11)
    with pytest.raises(RuntimeError, match="^SIMD by options calculation failed: InvalidOptions$"):
        ind.ema.simd_by_options([x], [[0.5], [10.0]])
    with pytest.raises(RuntimeError, match="^SIMD by options calculation failed: NotEnoughData$"):
        ind.ema.simd_by_options([x[:10]], [[0.5], [10.0]])
    for name in ("dema", "tema"):
        m = getattr(ind, name)
        with pytest.raises(RuntimeError, match="^SIMD by options calculation failed: NotEnoughData$"):
            m.simd_by_options([series(100)], [[3.0], [0.5]])
        with pytest.raises(RuntimeError, match="^SIMD by assets calculation failed: NotEnoughData$"):
            m.simd_by_assets([[series(100)], [series(100)]], [0.5])


def test_input_count_messages():
    x = series(20)
    with pytest.raises(ValueError, match=r"^EMA requires 1 input arrays, got 2$"):
        ind.ema.indicator([x, x], [])
    with pytest.raises(ValueError, match=r"^Expected 1 inputs, got 2$"):
        ind.wilders.indicator([x, x], [])


def test_dema_counts_options_before_arrays():
    x = series(20)
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 0$"):
        ind.dema.indicator([x, x], [])


@pytest.mark.parametrize("options, expected", [
    ([14.0], dict(ema=15, wilders=15, dema=27, tema=40)),
    ([2.9], dict(ema=3, wilders=3, dema=3, tema=4)),
    ([math.nan], dict(ema=1, wilders=1, dema=U64 - 1, tema=U64 - 2)),
    ([0.0], dict(ema=1, wilders=1, dema=U64 - 1, tema=U64 - 2)),
    ([math.inf], dict(ema=0, wilders=0, dema=U64 - 3, tema=U64 - 5)),
])
def test_min_data_wraps(options, expected):
    for name, value in expected.items():
        assert getattr(ind, name).min_data(options) == value, name


def test_min_data_option_counts():
    for name in ("ema", "dema", "tema"):
        for options in ([], [14.0, 5.0]):
            with pytest.raises(ValueError, match=f"^Expected 1 options, got {len(options)}$"):
                getattr(ind, name).min_data(options)
    with pytest.raises(ValueError, match="^Expected 1 options, got 0$"):
        ind.wilders.min_data([])
    assert ind.wilders.min_data([14.0, 99.0]) == 15


def test_info_and_module_surface():
    assert ind.dema.info() == {
        "name": "dema", "full_name": "Double Exponential Moving Average", "indicator_type": "Trend",
        "inputs": ["real"], "options": ["period"], "outputs": ["dema"], "optional_outputs": ["ema"],
        "display_groups": [{"id": "dema_ema", "label": "EMA", "display_type": "Overlay",
                            "outputs": ["dema", "ema"], "offset": None}]}
    assert ind.dema.info() is not ind.dema.info()
    groups = {n: getattr(ind, n).info()["display_groups"][0] for n in NAMES}
    assert [(groups[n]["id"], groups[n]["label"], groups[n]["outputs"]) for n in NAMES] == [
        ("ema", "EMA", ["ema"]), ("wilders", "WILDERS", ["wilders"]), ("dema_ema", "EMA", ["dema", "ema"]),
        ("tema", "EMAs", ["tema", "dema", "ema"])]
    assert ind.wilders.info()["full_name"] == "Wilder's Smoothing"
    assert ind.tema.info()["optional_outputs"] == ["dema", "ema"]
    assert ind.wilders.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                                   "WildersState"]


def test_state_classes():
    x = series(30)
    states = {n: getattr(ind, n).indicator([x], [3.0])[1] for n in NAMES}
    assert repr(states["ema"]) == "EmaState(internal)"
    assert repr(states["tema"]) == "TemaState(internal)"
    assert repr(states["dema"]).startswith("<builtins.DemaState object at")
    assert states["dema"].get_info() == "DEMA State - internal state for Double Exponential Moving Average"
    assert not hasattr(states["wilders"], "get_info")
    assert type(states["wilders"]).__doc__ is None
    assert type(states["tema"]).__doc__ == "TEMA State wrapper for Python"

    for name, text in (("ema", "Calculation error: Not enough data input parameter"),
                       ("wilders", "Indicator calculation failed: NotEnoughData")):
        before = states[name].__getstate__()
        with pytest.raises(RuntimeError) as e:
            states[name].batch_indicator([arr()])
        assert str(e.value) == text
        assert states[name].__getstate__() == before
    with pytest.raises(ValueError, match=r"^DEMA requires 1 input arrays, got 2$"):
        states["dema"].batch_indicator([x, x])
    with pytest.raises(ValueError, match=r"^Expected 1 inputs, got 2$"):
        states["wilders"].batch_indicator([x, x])


# Flag 0 of the one-series form and of batch_indicator selects `dema`; the
# multi-lane forms read flag 0 as `ema`. Every form lists tema, dema, ema.
def test_tema_flag_orders():
    x = series(40)
    outs, state = ind.tema.indicator([x[:30]], [3.0], [False, True])
    assert len(outs) == 2 and len(outs[1]) == 27
    more = state.batch_indicator([x[30:]], [False, True])
    assert len(more) == 2
    whole, _ = ind.tema.indicator([x], [3.0], [True, True])
    assert np.array_equal(np.concatenate([outs[1], more[1]]), whole[2])
    assert len(state.batch_indicator([x[:5]])) == 1

    (lanes, _) = ind.tema.simd_by_assets([[x], [x]], [3.0], [False, True])
    assert np.array_equal(lanes[0][1], whole[1])
    (lanes, _) = ind.tema.simd_by_options([x], [[3.0], [4.0]], [True])
    assert np.array_equal(lanes[0][1], whole[2])


# Period 1: the multi-lane forms start at bar 0, which has no `ema` cell.
@pytest.mark.parametrize("name", ["dema", "tema"])
def test_period_one_ema_line_in_every_form(name):
    m = getattr(ind, name)
    x = series(12)
    flags = [True, True]
    single, _ = m.indicator([x], [1.0], flags)
    assert np.array_equal(single[-1], x[1:])
    by_assets, _ = m.simd_by_assets([[x[:1]], [x], [x[:5]], [x]], [1.0], flags)
    # A one-bar asset has an empty `ema` line, in its place; the others are filled.
    assert [[len(line) for line in o] for o in by_assets] == [
        [n] * (len(single) - 1) + [n - 1] for n in (1, 12, 5, 12)]
    assert np.array_equal(by_assets[1][-1], x[1:])
    by_options, _ = m.simd_by_options([x], [[1.0], [2.0], [1.9], [3.0]], flags)
    for out, period in zip(by_options, [1.0, 2.0, 1.9, 3.0]):
        one, _ = m.indicator([x], [period], flags)
        assert all(np.array_equal(a, b) for a, b in zip(out, one))


def test_non_finite_state_is_saved_and_restored():
    (out,), state = ind.ema.indicator([arr(1, 2, math.inf)], [1.0])
    saved = state.__getstate__()
    assert saved == {"inner": '{"multipliers":[1.0,0.0],"ema":1e999}'}
    _, other = ind.ema.indicator([arr(1, 2, 3)], [2.0])
    before = other.__getstate__()
    other.__setstate__(saved)
    assert other.__getstate__() == saved
    (nan,), nan_state = ind.ema.indicator([arr(1, 2, math.nan)], [2.0])
    other.__setstate__(nan_state.__getstate__())
    assert other.__getstate__() == nan_state.__getstate__()
    assert '"ema":null' in nan_state.__getstate__()["inner"]
    other.__setstate__(before)
    with pytest.raises(RuntimeError, match="^Deserialization failed: trailing characters"):
        ind.wilders.indicator([arr(1, 2, 3)], [2.0])[1].__setstate__({"inner": '{"multipliers":[0.5,0.5],"wilders":1}x'})
