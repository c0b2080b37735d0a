"""apo, ppo and macd from Python: each submodule's wording, count order and
exception types, min_data rules, macd's period check, state-class surfaces,
and NaN periods refused in every form."""
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
U64_MAX = 2**64 - 1


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def raises(exc, text, call):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value) == text


def test_worked_values():
    x = np.array([1.0, 2.0, 3.0, 4.0])
    outs, _ = ind.apo.indicator([x], [1.0, 3.0], [True, True])
    assert [o.tolist() for o in outs] == [[0.75, 0.875], [2.0, 3.0, 4.0], [2.25, 3.125]]
    outs, _ = ind.ppo.indicator([x], [1.0, 3.0], [True, True])
    assert [o.tolist() for o in outs] == [[28.0], [2.0, 3.0, 4.0], [3.125]]
    outs, state = ind.macd.indicator([np.array([0.0, 0.0, 8.0, 8.0, 8.0, 8.0])], [1.0, 3.0, 3.0], [True, True])
    assert [o.tolist() for o in outs] == [[4.0, 2.0, 1.0, 0.5], [2.0, 1.25], [-1.0, -0.75], [0.0, 8.0, 8.0, 8.0, 8.0],
                                          [6.0, 7.0, 7.5]]
    assert state.__getstate__() == {
        "inner": '{"multipliers":[[1.0,0.0],[0.5,0.5],[0.5,0.5]],"state":{"short_ema":8.0,"long_ema":7.5,"signal":1.25}}'}


# (submodule, options, input-count error, calculation error of indicator, of batch_indicator)
WORDINGS = [
    ("apo", [12.0, 26.0], (ValueError, "Expected 1 inputs, got 2"),
     (RuntimeError, "Indicator calculation failed: {kind}"), (RuntimeError, "Indicator calculation failed: {kind}")),
    ("ppo", [12.0, 26.0], (ValueError, "PPO requires 1 input arrays, got 2"),
     (ValueError, "Calculation error: {text}"), (RuntimeError, "Calculation error: {text}")),
    ("macd", [12.0, 26.0, 9.0], (ValueError, "MACD requires 1 input arrays, got 2"),
     (RuntimeError, "MACD calculation error: {text}"), (RuntimeError, "Calculation error: {text}")),
]
SHORT = dict(kind="NotEnoughData", text="Not enough data input parameter")


@pytest.mark.parametrize("name, options, inputs_error, calc_error, batch_error", WORDINGS)
def test_wording_and_count_order(name, options, inputs_error, calc_error, batch_error):
    m = getattr(ind, name)
    x = series(100)
    n = len(options)
    raises(*inputs_error, lambda: m.indicator([x, x], options))
    raises(ValueError, f"Expected {n} options, got {n + 1}", lambda: m.indicator([x], options + [9.0]))
    # Only ppo counts the options before the inputs.
    first = f"Expected {n} options, got {n + 1}" if name == "ppo" else inputs_error[1]
    raises(ValueError, first, lambda: m.indicator([x, x], options + [9.0]))
    with pytest.raises(TypeError, match="optional_outputs"):
        m.indicator([x, x], options + [9.0], "yes")
    exc, text = calc_error
    raises(exc, text.format(**SHORT), lambda: m.indicator([x[:m.min_data(options) - 1]], options))
    _, state = m.indicator([x], options)
    before = state.__getstate__()
    exc, text = batch_error
    raises(exc, text.format(**SHORT), lambda: state.batch_indicator([np.empty(0)]))
    assert state.__getstate__() == before
    raises(*inputs_error, lambda: state.batch_indicator([x, x]))


@pytest.mark.parametrize("name, options, want", [
    ("apo", [12, 26], 26), ("apo", [12, 26.9], 26), ("apo", [30, 26], 26), ("apo", [12, 26, 9], 26),
    ("apo", [12, -3], 0), ("apo", [12, math.nan], 0), ("apo", [12, 1e20], U64_MAX), ("apo", [12, math.inf], U64_MAX),
    ("ppo", [12, 26], 27), ("ppo", [12, 26.9], 27), ("ppo", [30, 26], 27), ("ppo", [12, -3], 1),
    ("ppo", [12, math.nan], 1), ("ppo", [12, 1e20], 2**64), ("ppo", [12, math.inf], 2**64),
    ("macd", [12, 26, 9], 34), ("macd", [12, 26.6, 9.6], 35), ("macd", [30, 26, 9], 34),
    ("macd", [12, 0, 0], U64_MAX), ("macd", [12, -5, 3], U64_MAX), ("macd", [12, math.nan, 9], U64_MAX),
])
def test_min_data(name, options, want):
    assert getattr(ind, name).min_data(options) == want


@pytest.mark.parametrize("name, options, text", [
    ("apo", [12], "Expected 2 options, got 1"),
    ("ppo", [26], "Expected 2 options, got 1"),
    ("ppo", [12, 26, 9], "Expected 2 options, got 3"),
    ("macd", [12, 26], "Expected 3 options, got 2"),
])
def test_min_data_option_count(name, options, text):
    raises(ValueError, text, lambda: getattr(ind, name).min_data(options))


def test_macd_checks_periods_before_the_calculation():
    text = "Invalid periods: short_period >= 1, long_period > short_period, signal_period >= 1"
    for options in ([26, 12, 9], [0.5, 26, 9], [12, 12, 9], [12, 26, 0]):
        for n in (5, 100):
            raises(ValueError, text, lambda: ind.macd.indicator([series(n)], options))
    # The batch forms leave the periods to the frames, which test lengths first.
    raises(RuntimeError, "SIMD by assets calculation failed: NotEnoughData",
           lambda: ind.macd.simd_by_assets([[series(10)], [series(10)]], [26, 12, 9]))
    raises(RuntimeError, "SIMD by assets calculation failed: InvalidOptions",
           lambda: ind.macd.simd_by_assets([[series(40)], [series(40)]], [26, 12, 9]))
    outs, _ = ind.macd.indicator([series(34)], [12, 26, 9])
    assert [len(o) for o in outs] == [9, 1, 1]


def test_selected_lines_that_come_out_empty_keep_their_place():
    outs, _ = ind.macd.indicator([series(26)], [12, 26, 1], [False, True])
    assert [len(o) for o in outs] == [1, 1, 1, 0]
    outs, _ = ind.apo.indicator([series(30)], [2.2, 2.7], [True])
    assert [len(o) for o in outs] == [29, 28]


# A NaN period would count as 0 (and macd's length rule would wrap it): it
# is refused as invalid options in every form.
@pytest.mark.parametrize("name, options, kind", [
    ("apo", [math.nan, 26.0], "Indicator calculation failed: InvalidOptions"),
    ("apo", [12.0, math.nan], "Indicator calculation failed: InvalidOptions"),
    ("ppo", [12.0, math.nan], "Calculation error: Invalid options provided"),
    ("macd", [math.nan, 26.0, 9.0], "MACD calculation error: Invalid options provided"),
    ("macd", [12.0, math.nan, 9.0], "MACD calculation error: Invalid options provided"),
    ("macd", [12.0, 26.0, math.nan], "MACD calculation error: Invalid options provided"),
])
def test_nan_periods_refused_in_every_form(name, options, kind):
    m = getattr(ind, name)
    x = series(60)
    with pytest.raises((ValueError, RuntimeError)) as e:
        m.indicator([x], options)
    assert str(e.value) == kind
    raises(RuntimeError, "SIMD by assets calculation failed: InvalidOptions",
           lambda: m.simd_by_assets([[x], [x]], options, None))
    good = [12.0, 26.0, 9.0][:len(options)]
    raises(RuntimeError, "SIMD by options calculation failed: InvalidOptions",
           lambda: m.simd_by_options([x], [good, options]))


def test_lane_function_shapes():
    x = series(60)
    # ppo alone requires all three arguments of simd_by_assets.
    with pytest.raises(TypeError):
        ind.ppo.simd_by_assets([[x], [x]], [12.0, 26.0])
    outs, states = ind.ppo.simd_by_assets([[x], [x]], [12.0, 26.0], None)
    assert len(outs) == len(states) == 2
    for name, options in (("apo", [12.0, 26.0]), ("macd", [12.0, 26.0, 9.0])):
        m = getattr(ind, name)
        outs, _ = m.simd_by_assets([[x], [x]], options)
        assert len(outs[0]) == len(m.info()["outputs"])
        raises(ValueError, "Asset 2 expected 1 inputs, got 2",
               lambda: m.simd_by_assets([[x], [x], [x, x], [x]], options + [1.0]))
        raises(ValueError, f"Option set 1 expected {len(options)} values, got {len(options) + 1}",
               lambda: m.simd_by_options([x], [options, options + [1.0]]))


@pytest.mark.parametrize("name, full, kind, inputs, ema_label", [
    ("apo", "Absolute Price Oscillator", "Momentum", ["close"], "EMA"),
    ("ppo", "Percentage Price Oscillator", "Momentum", ["real"], "EMAs"),
    ("macd", "Moving Average Convergence Divergence", "Trend", ["real"], "EMAs"),
])
def test_info(name, full, kind, inputs, ema_label):
    info = getattr(ind, name).info()
    assert (info["name"], info["full_name"], info["indicator_type"], info["inputs"]) == (name, full, kind, inputs)
    assert info["optional_outputs"] == ["short_ema", "long_ema"]
    groups = info["display_groups"]
    assert [(g["id"], g["label"], g["display_type"], g["offset"]) for g in groups] == [
        (name, name.upper(), "Indicator", None), ("short_ema_long_ema", ema_label, "Overlay", None)]
    assert groups[0]["outputs"] == info["outputs"]


# (submodule, class doc, get_info text, repr, deserialization message prefix)
STATE_CLASSES = [
    ("apo", None, None, None, "Deserialization failed: "),
    ("ppo", "PPO State wrapper for Python", "PPO State - internal state for Percentage Price Oscillator", None,
     "Deserialization error: "),
    ("macd", "MACD State wrapper for Python",
     "MACD State - internal state for Moving Average Convergence Divergence", "MacdState(internal)",
     "Deserialization error: "),
]


@pytest.mark.parametrize("name, doc, get_info, rep, deser", STATE_CLASSES)
def test_state_class(name, doc, get_info, rep, deser):
    m = getattr(ind, name)
    options = [12.0, 26.0, 9.0][:len(m.info()["options"])]
    _, state = m.indicator([series(60)], options)
    cls = type(state)
    assert cls.__doc__ == doc
    assert hasattr(state, "get_info") == (get_info is not None)
    if get_info is not None:
        assert state.get_info() == get_info
    if rep is not None:
        assert repr(state) == rep
    else:
        assert repr(state).startswith(f"<builtins.{cls.__name__} object")
    if name == "apo":  # no descriptions, only the signatures
        assert cls.batch_indicator.__doc__ is None
        assert own_doc(m.indicator) is None and own_doc(m.simd_by_options) is None
        assert own_doc(m.simd_by_assets).startswith(
            "Calculate APO (Absolute Price Oscillator) for multiple assets using SIMD operations")
    raises(ValueError, "Missing 'inner' key in state", lambda: state.__setstate__({}))
    with pytest.raises(RuntimeError) as e:
        state.__setstate__({"inner": "{}"})
    assert str(e.value).startswith(deser + "missing field `multipliers`")
    with pytest.raises(TypeError):
        state.__setstate__({"inner": 1})


def test_restored_state_brings_its_multipliers():
    x = series(80)
    _, a = ind.macd.indicator([x[:40]], [3.0, 8.0, 4.0])
    _, b = ind.macd.indicator([x[:40]], [12.0, 26.0, 9.0])
    b.__setstate__(a.__getstate__())
    rest = [x[40:]]
    assert all(np.array_equal(u, v) for u, v in zip(a.batch_indicator(rest), b.batch_indicator(rest)))


def test_ppo_at_the_price_of_a_small_coin():
    # The epsilon floor under the long average was a price: below it (times
    # 2^-60, 1e-16) every average was the epsilon. Only an average at or below
    # 0 takes it now, so ppo is the same at every power-of-two price.
    x = 100.0 + np.cumsum(np.random.default_rng(1).normal(0.0, 1.0, 60))
    ppo = orvik.indicators.ppo
    assert np.array_equal(ppo.indicator([x * 2.0 ** -60], [3.0, 7.0])[0][0], ppo.indicator([x], [3.0, 7.0])[0][0])
