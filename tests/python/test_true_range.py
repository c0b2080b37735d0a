"""The Python surface of tr, atr and natr: the two wordings, the option checks
and where they sit, min_data's three forms, the selections of optional
outputs, the state classes and their saved texts."""
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
U64 = 2**64


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


def test_saved_texts_and_worked_value():
    high, low, close = (np.array(v, dtype=np.float64) for v in
                        ([6, 3, 3, 8, 11, 11], [5, 1, 1, 7, 7, 6], [5, 1, 3, 7, 10, 8]))
    outs, state = ind.atr.indicator([high, low, close], [3.0], [True])
    assert outs[1].tolist() == [4, 2, 5, 4, 5]
    assert outs[0][0] == pytest.approx(29 / 9, rel=1e-15)
    t = 2.0 / 3.0
    assert state.__getstate__() == {
        "inner": f'{{"state":{{"atr":{float(outs[0][-1])!r},"prev_close":8.0}},"multipliers":[{t!r},{1.0 - t!r}]}}'}
    _, tr_state = ind.tr.indicator([high, low, close], [])
    assert tr_state.__getstate__() == {"inner": '{"prev_close":8.0}'}
    # natr's state has atr's form: either restores the other's text.
    _, natr_state = ind.natr.indicator(bars(30), [5.0])
    natr_state.__setstate__(state.__getstate__())
    assert natr_state.__getstate__() == state.__getstate__()


# (submodule, exception and message for a period below 1, for NaN, for too few bars)
MESSAGES = [
    ("atr", (ValueError, "Period must be >= 1"), (RuntimeError, "ATR calculation error: Invalid options provided"),
     (RuntimeError, "ATR calculation error: Not enough data input parameter")),
    ("natr", (RuntimeError, "Indicator calculation failed: InvalidOptions"),
     (RuntimeError, "Indicator calculation failed: InvalidOptions"),
     (RuntimeError, "Indicator calculation failed: NotEnoughData")),
]


# A NaN period would count as 0 and seed from no bar: refused in every form.
@pytest.mark.parametrize("name, below_one, nan, short", MESSAGES)
def test_period_messages_in_every_form(name, below_one, nan, short):
    m = getattr(ind, name)
    x = bars(14)
    for period, (exc, text) in ((0.5, below_one), (math.nan, nan), (14.0, short), (math.inf, short)):
        with pytest.raises(exc) as e:
            m.indicator(x, [period])
        assert str(e.value) == text
    for period, kind in ((0.5, "InvalidOptions"), (math.nan, "InvalidOptions"), (14.0, "NotEnoughData")):
        with pytest.raises(RuntimeError, match=f"^SIMD by assets calculation failed: {kind}$"):
            m.simd_by_assets([x, x, x, x], [period], None)
        with pytest.raises(RuntimeError, match=f"^SIMD by options calculation failed: {kind}$"):
            m.simd_by_options(x, [[3.0], [period]])


def test_count_checks_and_their_order():
    x = bars(20)
    strided = [x[0], np.ascontiguousarray(np.repeat(x[1], 2))[::2], x[2]]
    # atr's period check comes before any array is viewed; counts come first.
    with pytest.raises(ValueError, match="^Period must be >= 1$"):
        ind.atr.indicator(strided, [0.5])
    with pytest.raises(ValueError, match=r"^ATR requires 3 input arrays, got 2$"):
        ind.atr.indicator(x[:2], [0.5])
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 2$"):
        ind.atr.indicator(x, [14.0, 2.0])
    with pytest.raises(RuntimeError, match="^ATR calculation error: Invalid inputs provided for the indicator calculation$"):
        ind.atr.indicator([x[0], x[1][:19], x[2]], [3.0])
    # tr takes no options; the input count is tested first.
    with pytest.raises(ValueError, match=r"^Expected 3 inputs, got 2$"):
        ind.tr.indicator(x[:2], [5.0])
    with pytest.raises(ValueError, match=r"^Expected 0 options, got 1$"):
        ind.tr.indicator(x, [14.0])
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        ind.tr.indicator(strided, [])
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        ind.tr.indicator([v[:1] for v in x], [])
    with pytest.raises(ValueError, match=r"^Expected 0 options, got 1$"):
        ind.tr.simd_by_assets([x, x, x, x], [1.0])
    with pytest.raises(ValueError, match=r"^Asset 1 expected 3 inputs, got 2$"):
        ind.tr.simd_by_assets([x, x[:2], x, x], [])
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 0$"):
        ind.natr.indicator(x, [])
    with pytest.raises(ValueError, match=r"^Expected 3 inputs, got 2$"):
        ind.natr.simd_by_options(x[:2], [[14.0], [7.0, 1.0]])
    with pytest.raises(ValueError, match=r"^Option set 1 expected 1 values, got 2$"):
        ind.natr.simd_by_options(x, [[14.0], [7.0, 1.0]])
    # natr's simd_by_assets wants all three arguments, None accepted.
    with pytest.raises(TypeError, match="missing 1 required positional argument: 'optional_outputs'"):
        ind.natr.simd_by_assets([x, x], [5.0])
    outs, states = ind.natr.simd_by_assets([x, x, x, x], [5.0], None)
    assert [len(o) for o in outs] == [1] * 4 and len(states) == 4


@pytest.mark.parametrize("name, options, expected", [
    ("atr", [14.0], 15), ("atr", [14.9], 15), ("atr", [0.0], 1), ("atr", [-3.0], 1), ("atr", [math.nan], 1),
    ("atr", [1e30], 2**64),  # the largest count plus 1, exactly
    ("natr", [14.0, 99.0], 15), ("natr", [math.nan], 1), ("natr", [math.inf], 2**64),
    ("tr", [], 2), ("tr", [14.0], 2), ("tr", [1.0, 2.0, 3.0], 2),
])
def test_min_data(name, options, expected):
    assert getattr(ind, name).min_data(options) == expected


def test_min_data_refuses_too_few_options():
    for name, options in (("atr", []), ("atr", [14.0, 1.0]), ("natr", [])):
        with pytest.raises(ValueError, match=f"^Expected 1 options, got {len(options)}$"):
            getattr(ind, name).min_data(options)


@pytest.mark.parametrize("name, flags, lengths", [
    ("atr", None, [36]), ("atr", [True], [36, 49]), ("atr", [False, True], [36]),
    ("natr", None, [36]), ("natr", [True], [36, 36]), ("natr", [False, True], [36, 49]),
    ("natr", [True, True, True], [36, 36, 49]),
    ("tr", [True, True], [49]),
])
def test_selections_in_every_form(name, flags, lengths):
    m = getattr(ind, name)
    x = bars(50)
    options = [] if name == "tr" else [14.0]
    outs, state = m.indicator(x, options, flags)
    assert [len(o) for o in outs] == lengths
    more = state.batch_indicator(bars(5, 1), flags)
    assert isinstance(more, list) and [len(o) for o in more] == [5] * len(lengths)
    lanes, _ = m.simd_by_assets([x, x], options, flags)
    assert [len(o) for o in lanes[1]] == lengths
    if name != "tr":
        lanes, _ = m.simd_by_options(x, [[14.0], [7.0]], flags)
        assert [len(o) for o in lanes[0]] == lengths


def test_option_sets_keep_their_order_and_periods():
    x = bars(40, 2)
    periods = [14.0, 7.0, 21.0, 3.0]
    outs, states = ind.natr.simd_by_options(x, [[p] for p in periods])
    assert [len(o[0]) for o in outs] == [40 - int(p) for p in periods]
    more = bars(10, 3)
    for p, state in zip(periods, states):
        _, single = ind.natr.indicator(x, [p])
        assert state.__getstate__() == single.__getstate__()
        assert np.array_equal(state.batch_indicator(more)[0], single.batch_indicator(more)[0])


def test_info_and_module_surface():
    assert ind.natr.info() == {
        "name": "natr", "full_name": "Normalized Average True Range", "indicator_type": "Volatility",
        "inputs": ["high", "low", "close"], "options": ["period"], "outputs": ["natr"],
        "optional_outputs": ["atr", "tr"],
        "display_groups": [
            {"id": "natr", "label": "NATR", "display_type": "Indicator", "outputs": ["natr"], "offset": None},
            {"id": "atr_tr", "label": "True Range", "display_type": "Indicator", "outputs": ["atr", "tr"],
             "offset": None}]}
    assert ind.atr.info()["display_groups"] == [
        {"id": "atr_tr", "label": "True Range", "display_type": "Indicator", "outputs": ["atr", "tr"],
         "offset": None}]
    assert (ind.atr.info()["full_name"], ind.atr.info()["optional_outputs"]) == ("Average True Range", ["tr"])
    assert (ind.tr.info()["options"], ind.tr.info()["display_groups"][0]["id"]) == ([], "tr")
    assert ind.tr.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "TrState"]
    assert ind.natr.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "NatrState"]
    assert ind.natr.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs)"
    assert ind.natr.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert own_doc(ind.natr.indicator) is None  # the signature alone
    assert own_doc(ind.atr.info).endswith("Get ATR info")
    assert "The True Range measures volatility by taking the maximum of:" in own_doc(ind.tr.simd_by_assets)


def test_state_classes():
    x = bars(30)
    atr_state = ind.atr.indicator(x, [3.0])[1]
    tr_state = ind.tr.indicator(x, [])[1]
    assert repr(atr_state) == "AtrState(internal)"
    assert atr_state.get_info() == "ATR State - internal state for Average True Range"
    assert type(atr_state).__doc__ == "ATR State wrapper for Python"
    assert type(tr_state).__doc__ is None and not hasattr(tr_state, "get_info")
    assert repr(tr_state).startswith("<builtins.TrState object at")
    for cls in (type(atr_state), type(tr_state)):
        with pytest.raises(TypeError):
            cls()

    for state, text in ((atr_state, "Calculation error: Not enough data input parameter"),
                        (tr_state, "Indicator calculation failed: NotEnoughData")):
        before = state.__getstate__()
        with pytest.raises(RuntimeError) as e:
            state.batch_indicator([np.empty(0)] * 3)
        assert str(e.value) == text
        assert state.__getstate__() == before
    with pytest.raises(ValueError, match=r"^ATR requires 3 input arrays, got 2$"):
        atr_state.batch_indicator(x[:2])

    before = tr_state.__getstate__()
    with pytest.raises(RuntimeError, match="^Deserialization failed: "):
        tr_state.__setstate__({"inner": "not json"})
    with pytest.raises(RuntimeError, match="^Deserialization error: "):
        atr_state.__setstate__({"inner": '{"state":{"atr":1,"prev_close":2}}'})
    with pytest.raises(TypeError):
        tr_state.__setstate__({"inner": before["inner"], "other": 1})
    assert tr_state.__getstate__() == before
    tr_state.__setstate__({"inner": "[101.5]", "note": "ignored"})
    assert tr_state.batch_indicator([np.array([103.0]), np.array([102.0]), np.array([102.5])])[0].tolist() == [1.5]
