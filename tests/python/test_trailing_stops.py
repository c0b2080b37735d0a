"""The Python surface of chandelierexit and psar: their two wordings,
chandelierexit's option check and min_data, psar's constant min_data and its
simd_by_assets taking all three arguments, the frames' check orders and
shapes, the state classes and their saved texts."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
ce = ind.chandelierexit
ps = ind.psar


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


def raises(exc, text, call):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value) == text


def test_surface_info_and_classes():
    assert ce.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                          "ChandelierExitState"]
    assert ps.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "PsarState"]
    assert ce.info() == {
        "name": "chandelierexit", "full_name": "Chandelier Exit", "indicator_type": "Trend",
        "inputs": ["high", "low", "close"], "options": ["period", "step"], "outputs": ["long", "short"],
        "optional_outputs": ["atr", "tr", "min", "max"],
        "display_groups": [
            {"id": "long_short", "label": "Exit Positions", "display_type": "Overlay",
             "outputs": ["long", "short"], "offset": None},
            {"id": "atr_tr", "label": "True Range", "display_type": "Indicator", "outputs": ["atr", "tr"],
             "offset": None},
            {"id": "min_max", "label": "Min & Max", "display_type": "Overlay", "outputs": ["min", "max"],
             "offset": None}]}
    assert ps.info() == {
        "name": "psar", "full_name": "Parabolic SAR", "indicator_type": "Trend", "inputs": ["high", "low"],
        "options": ["acceleration_factor", "max_acceleration_factor"], "outputs": ["psar"], "optional_outputs": [],
        "display_groups": [{"id": "psar", "label": "PSAR", "display_type": "Overlay", "outputs": ["psar"],
                            "offset": None}]}
    _, c = ce.indicator(bars(20), [14, 3.0])
    _, p = ps.indicator(bars(20)[:2], [0.02, 0.2])
    assert type(c).__doc__ == "Chandelier Exit State wrapper for Python"
    assert c.get_info() == "Chandelier Exit State - internal state for Chandelier Exit"
    assert repr(c) == "ChandelierExitState(internal)"
    assert type(p).__name__ == "PsarState" and type(p).__doc__ is None and not hasattr(p, "get_info")
    assert repr(p).startswith("<")
    for s in (c, p):
        with pytest.raises(TypeError):
            type(s)()
    assert ps.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs)"
    assert ce.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs=None)"


@pytest.mark.parametrize("flags, lengths", [
    (None, [36, 36]), ([], [36, 36]), ([True], [36, 36, 36]), ([False, True], [36, 36, 49]),
    ([False, False, True, True], [36, 36, 37, 37]), ([True] * 5, [36, 36, 36, 49, 37, 37]),
])
def test_chandelierexit_selections(flags, lengths):
    outs, state = ce.indicator(bars(50), [14.7, 2.0], flags)
    assert [len(o) for o in outs] == lengths
    assert [len(o) for o in state.batch_indicator(bars(5, 1), flags)] == [5] * len(lengths)


def test_chandelierexit_messages():
    x = bars(15)
    raises(ValueError, "ChandelierExit requires 3 input arrays, got 2", lambda: ce.indicator(x[:2], [14, 3]))
    raises(ValueError, "Expected 2 options, got 1", lambda: ce.indicator(x, [14]))
    raises(ValueError, "ChandelierExit requires 3 input arrays, got 2", lambda: ce.indicator(x[:2], [0]))
    for options in ([0.5, 3], [14, 0], [14, -2], [math.nan, 3], [14, math.nan]):
        raises(ValueError, "Invalid options: period >= 1, multiplier > 0", lambda: ce.indicator(x, options))
    # info() names the second option step; help() says which option the message calls the multiplier.
    assert ce.info()["options"] == ["period", "step"]
    assert '"Invalid options: period >= 1, multiplier > 0": the message calls the step\nthe multiplier.' in \
        own_doc(ce.indicator)
    for options in ([15, 3], [math.inf, 3], [1e20, 3]):
        raises(RuntimeError, "ChandelierExit calculation error: Not enough data input parameter",
               lambda: ce.indicator(x, options))
    raises(RuntimeError, "ChandelierExit calculation error: Invalid inputs provided for the indicator calculation",
           lambda: ce.indicator([x[0], x[1], x[2][:14]], [5, 3]))
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        ce.indicator([x[0][::2], x[1][::2], x[2][::2]], [3, 3])
    raises(ValueError, "ChandelierExit requires 3 input arrays, got 2", lambda: ce.indicator(x[:1] + [x[1][::2]], [3, 3]))
    with pytest.raises(TypeError):
        ce.indicator(x, [3, 3], "abc")
    outs, s = ce.indicator(x, [14, 3], [True] * 4)
    assert [len(o) for o in outs] == [1, 1, 1, 14, 2, 2]
    e = np.empty(0)
    before = s.__getstate__()
    raises(RuntimeError, "Calculation error: Not enough data input parameter", lambda: s.batch_indicator([e, e, e]))
    raises(RuntimeError, "Calculation error: Invalid inputs provided for the indicator calculation",
           lambda: s.batch_indicator([np.ones(3), np.ones(3), np.ones(2)]))
    assert s.__getstate__() == before
    raises(ValueError, "ChandelierExit requires 3 input arrays, got 2", lambda: s.batch_indicator(x[:2]))
    raises(ValueError, "Missing 'inner' key in state", lambda: s.__setstate__({"state": "x"}))
    with pytest.raises(RuntimeError, match=r"^Deserialization error: missing field `high` at line 1 column 2$"):
        s.__setstate__({"inner": "{}"})
    with pytest.raises(RuntimeError, match="^Deserialization error: "):
        s.__setstate__({"inner": before["inner"] + " x"})
    assert s.__setstate__({"inner": before["inner"] + " \n", "other": "ignored"}) is None
    assert s.__getstate__() == before


def test_chandelierexit_saved_state_refusals():
    _, s = ce.indicator(bars(30), [3, 2.0])
    saved = json.loads(s.__getstate__()["inner"])
    assert saved["periods"] == [3, 2] and len(saved["high"]) == len(saved["low"]) == 3
    assert saved["multipliers"] == [2.0, [0.6666666666666666, 0.33333333333333337]]
    for key, value in (("high", saved["high"] + [1.0]), ("low", saved["low"][:2]), ("periods", [3, 1]),
                       ("periods", [0, 18446744073709551615])):
        with pytest.raises(RuntimeError, match="^Deserialization error: invalid state"):
            s.__setstate__({"inner": json.dumps({**saved, key: value})})
    trail = json.loads(json.dumps(saved))
    trail["state"]["max_state"]["trail"] = 3
    with pytest.raises(RuntimeError, match="^Deserialization error: invalid state"):
        s.__setstate__({"inner": json.dumps(trail)})
    assert json.loads(s.__getstate__()["inner"]) == saved


@pytest.mark.parametrize("options, expected", [
    ([14, 3], 15), ([14.9, -1], 15), ([0.5, 1], 1), ([math.nan, 1], 1), ([1e20, 1], 2**64), ([math.inf, 1], 2**64),
])
def test_chandelierexit_min_data(options, expected):
    assert ce.min_data(options) == expected


def test_chandelierexit_min_data_counts_its_options():
    raises(ValueError, "Expected 2 options, got 1", lambda: ce.min_data([14]))
    raises(ValueError, "Expected 2 options, got 3", lambda: ce.min_data([14, 3, 1]))


# Options every form refuses alike: a factor at or below 0, at or above its
# maximum or NaN, and a NaN maximum. min_data answers 2 for them all.
@pytest.mark.parametrize("options", [
    [0.2, 0.2], [0, 0.2], [-0.02, 0.2], [math.nan, 0.2], [-math.nan, 0.2], [0.02, math.nan], [math.nan, math.nan],
])
def test_psar_refused_options(options):
    a, b = bars(10, 1)[:2], bars(12, 2)[:2]
    raises(RuntimeError, "Indicator calculation failed: InvalidOptions", lambda: ps.indicator(a, options))
    raises(RuntimeError, "SIMD by assets calculation failed: InvalidOptions",
           lambda: ps.simd_by_assets([a, b], options, None))
    raises(RuntimeError, "SIMD by options calculation failed: InvalidOptions",
           lambda: ps.simd_by_options(a, [[0.02, 0.2], options]))
    assert ps.min_data(options) == 2


# A saved state carries its options to every bar: the reader refuses what a
# call refuses, and the object keeps its state; what a call accepts (a
# maximum of 1e308) it reads.
@pytest.mark.parametrize("options", [
    [None, 0.2], [0.2, 0.2], [0.3, 0.2], [0.0, 0.2], [-0.02, 0.2], [0.02, None], [None, None],
])
def test_psar_saved_options_as_calls_check_them(options):
    h, l, _ = bars(50, 3)
    _, s = ps.indicator([h[:10], l[:10]], [0.02, 0.2])
    before = s.__getstate__()
    saved = json.loads(before["inner"])
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: invalid state: `options` must hold an acceleration "
                                           r"factor above 0 and below its maximum"):
        s.__setstate__({"inner": json.dumps({**saved, "options": options})})
    assert s.__getstate__() == before
    s.__setstate__({"inner": json.dumps({**saved, "options": [0.02, 1e308]})})
    assert json.loads(s.__getstate__()["inner"])["options"] == [0.02, 1e308]


def test_psar_messages_and_min_data():
    h, l, _ = bars(10)
    raises(ValueError, "Expected 2 inputs, got 3", lambda: ps.indicator([h, l, l], [0.02, 0.2]))
    raises(ValueError, "Expected 2 options, got 1", lambda: ps.indicator([h, l], [0.02]))
    raises(RuntimeError, "Indicator calculation failed: NotEnoughData", lambda: ps.indicator([h[:1], l[:1]], [0.02, 0.2]))
    raises(RuntimeError, "Indicator calculation failed: InvalidInputs", lambda: ps.indicator([h, l[:5]], [0.02, 0.2]))
    outs, s = ps.indicator([h[:2], l[:2]], [0.02, 0.2], [True])
    assert len(outs) == 1 and len(outs[0]) == 1
    with pytest.raises(TypeError):
        ps.indicator([h, l], [0.02, 0.2], "abc")
    e = np.empty(0)
    before = s.__getstate__()
    raises(RuntimeError, "Indicator calculation failed: NotEnoughData", lambda: s.batch_indicator([e, e]))
    assert s.__getstate__() == before
    assert len(s.batch_indicator([h[2:3], l[2:3]])[0]) == 1
    raises(ValueError, "Missing 'inner' key in state", lambda: s.__setstate__({"state": "x"}))
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: missing field `state` at line 1 column 2$"):
        s.__setstate__({"inner": "{}"})
    saved = json.loads(s.__getstate__()["inner"])
    assert list(saved) == ["state", "high", "low", "options"]
    assert list(saved["state"]) == ["psar", "extream", "accel", "uptrend"]
    with pytest.raises(RuntimeError, match="^Deserialization failed: invalid state"):
        s.__setstate__({"inner": json.dumps({**saved, "high": saved["high"] + [1.0]})})
    for options in ([0.02, 0.2], [], [5]):
        assert ps.min_data(options) == 2
    with pytest.raises(TypeError):
        ps.min_data("ab")


def test_psar_batch_forms():
    a, b = bars(10, 1)[:2], bars(50, 2)[:2]
    with pytest.raises(TypeError):
        ps.simd_by_assets([a, b], [0.02, 0.2])
    outs, states = ps.simd_by_assets([a, b], [0.02, 0.2], None)
    assert [len(lane[0]) for lane in outs] == [9, 49]
    assert states[1].__getstate__() == ps.indicator(b, [0.02, 0.2])[1].__getstate__()
    raises(RuntimeError, "SIMD by assets calculation failed: NotEnoughData",
           lambda: ps.simd_by_assets([a, [x[:1] for x in b]], [0.02, 0.2], None))
    raises(RuntimeError, "SIMD by assets calculation failed: InvalidOptions",
           lambda: ps.simd_by_assets([[x[:1] for x in a], b], [0.3, 0.2], None))
    raises(ValueError, "No assets provided", lambda: ps.simd_by_assets([], [0.02, 0.2], None))
    raises(ValueError, "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3",
           lambda: ps.simd_by_assets([a] * 3, [0.02, 0.2], None))
    raises(ValueError, "Asset 2 expected 2 inputs, got 1", lambda: ps.simd_by_assets([a, a, a[:1], a], [0.02], None))
    raises(ValueError, "Expected 2 inputs, got 3", lambda: ps.simd_by_options(a + a[:1], [[0.02, 0.2], [0.02]]))
    raises(ValueError, "Option set 1 expected 2 values, got 1", lambda: ps.simd_by_options(a, [[0.02, 0.2], [0.02]]))
    raises(RuntimeError, "SIMD by options calculation failed: InvalidOptions",
           lambda: ps.simd_by_options(a, [[0.02, 0.2], [0.3, 0.2]]))
    raises(RuntimeError, "SIMD by options calculation failed: NotEnoughData",
           lambda: ps.simd_by_options([x[:1] for x in a], [[0.02, 0.2], [0.3, 0.2]]))


def test_chandelierexit_batch_forms_check_orders_and_shapes():
    long_, short = bars(30), bars(5)
    unequal = [long_[0], long_[1], long_[2][:29]]
    for assets, options, kind in (([long_, short], [5, 0], "NotEnoughData"),
                                  ([unequal, short], [5, 1], "InvalidInputs"),
                                  ([long_, long_], [5, -0.0], "InvalidOptions"),
                                  ([long_, long_], [math.nan, 1], "InvalidOptions"),
                                  ([long_, long_], [5, math.nan], "InvalidOptions"),
                                  ([long_, short], [5, math.nan], "NotEnoughData"),
                                  ([long_, long_], [math.inf, 1], "NotEnoughData")):
        raises(RuntimeError, f"SIMD by assets calculation failed: {kind}", lambda: ce.simd_by_assets(assets, options))
    for series, sets, kind in ((bars(5), [[3, 1], [5, 1]], "NotEnoughData"),
                               (bars(6), [[3, 1], [0, 1]], "InvalidOptions"),
                               (bars(20), [[5, 1], [math.nan, 2]], "InvalidOptions"),
                               (bars(20), [[5, 1], [6, math.nan]], "InvalidOptions"),
                               (bars(5), [[5, math.nan], [3, 1]], "NotEnoughData"),
                               (bars(20), [[5, 1], [1e20, 2]], "NotEnoughData")):
        raises(RuntimeError, f"SIMD by options calculation failed: {kind}", lambda: ce.simd_by_options(series, sets))
    raises(ValueError, "Asset 1 expected 3 inputs, got 2", lambda: ce.simd_by_assets([long_, long_[:2]], [5, 1]))
    raises(ValueError, "Expected 2 options, got 3", lambda: ce.simd_by_assets([long_, long_], [5, 1, 1]))
    raises(ValueError, "Expected 3 inputs, got 4", lambda: ce.simd_by_options(long_ + long_[:1], [[5, 1], [6, 1]]))
    x = bars(10, 4)
    outs, states = ce.simd_by_options(x, [[3.9, 2], [5, 3]], [False, False, True])
    assert [[len(o) for o in lane] for lane in outs] == [[7, 7, 8], [5, 5, 6]]
    assert json.loads(states[0].__getstate__()["inner"])["periods"] == [3, 2]
    outs, _ = ce.simd_by_assets([bars(50, 1), bars(16, 2)], [15, 2], [False, True, False, True, True])
    assert [[len(o) for o in lane] for lane in outs] == [[35, 35, 49, 36], [1, 1, 15, 2]]
