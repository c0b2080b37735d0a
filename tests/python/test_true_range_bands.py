"""The Python surface of supertrend and keltnerchannel: their two wordings,
keltnerchannel's option check, min_data's rules, NaN periods refused in every
form, the frames' check orders, the state classes and their saved texts."""
import math

import numpy as np
import pytest

import orvik

ind = orvik.indicators
st = ind.supertrend
kc = ind.keltnerchannel


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


def raises(exc, text, call):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value) == text


def test_surface_info_and_classes():
    assert st.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "SupertrendState"]
    assert kc.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                          "KeltnerChannelState"]
    assert st.info() == {
        "name": "supertrend", "full_name": "Super Trend", "indicator_type": "Trend",
        "inputs": ["high", "low", "close"], "options": ["period", "step"], "outputs": ["supertrend"],
        "optional_outputs": ["atr", "tr", "medprice"],
        "display_groups": [
            {"id": "supertrend", "label": "Super Trend", "display_type": "Overlay",
             "outputs": ["supertrend", "medprice"], "offset": None},
            {"id": "atr_tr", "label": "True Range", "display_type": "Indicator", "outputs": ["atr", "tr"],
             "offset": None}]}
    assert kc.info() == {
        "name": "keltnerchannel", "full_name": "Keltner Channel", "indicator_type": "Volatility",
        "inputs": ["high", "low", "close"], "options": ["period", "step"], "outputs": ["lower", "middle", "upper"],
        "optional_outputs": ["atr", "tr"],
        "display_groups": [
            {"id": "keltnerchannel", "label": "Keltner Channel", "display_type": "Overlay",
             "outputs": ["lower", "middle", "upper"], "offset": None},
            {"id": "atr_tr", "label": "True Range", "display_type": "Indicator", "outputs": ["atr", "tr"],
             "offset": None}]}
    _, s = st.indicator(bars(20), [10, 3.0])
    _, k = kc.indicator(bars(20), [10, 3.0])
    assert type(s).__name__ == "SupertrendState" and type(s).__doc__ is None and not hasattr(s, "get_info")
    assert type(k).__doc__ == "Keltner Channel State wrapper for Python"
    assert k.get_info() == "Keltner Channel State - internal state for Keltner Channel"
    assert repr(k) == "KeltnerChannelState(internal)"
    with pytest.raises(TypeError):
        type(s)()


@pytest.mark.parametrize("flags, lengths", [
    (None, [40]), ([True, True, True], [40, 40, 49, 50]), ([False, False, True], [40, 50]), ([False, True], [40, 49]),
    ([True], [40, 40]), ([False, False, True, True], [40, 50]),
])
def test_supertrend_selections(flags, lengths):
    outs, state = st.indicator(bars(50), [10, 3.0], flags)
    assert [len(o) for o in outs] == lengths
    assert len(state.batch_indicator(bars(5, 1), flags)) == len(lengths)


@pytest.mark.parametrize("flags, lengths", [
    (None, [36] * 3), ([], [36] * 3), ([True], [36] * 4), ([False, True], [36, 36, 36, 49]),
    ([True, True, True], [36, 36, 36, 36, 49]),
])
def test_keltnerchannel_selections(flags, lengths):
    outs, _ = kc.indicator(bars(50), [14, 2.0], flags)
    assert [len(o) for o in outs] == lengths


def test_supertrend_messages():
    x = bars(30)
    raises(ValueError, "Expected 3 inputs, got 2", lambda: st.indicator(x[:2], [1.0]))
    raises(ValueError, "Expected 2 options, got 1", lambda: st.indicator(x, [10.0]))
    for options, kind in (([0, 3], "InvalidOptions"), ([math.nan, 3], "InvalidOptions"), ([5, 0], "InvalidOptions"),
                          ([5, math.nan], "InvalidOptions"), ([30, math.nan], "InvalidOptions"),
                          ([30, 3], "NotEnoughData"), ([math.inf, 3], "NotEnoughData")):
        raises(RuntimeError, f"Indicator calculation failed: {kind}", lambda: st.indicator(x, options))
    with pytest.raises(TypeError):
        st.indicator(x, [10, 3], "abc")
    _, s = st.indicator(x, [10, 3.0])
    e = np.empty(0)
    raises(RuntimeError, "Indicator calculation failed: NotEnoughData", lambda: s.batch_indicator([e, e, e]))
    raises(RuntimeError, "Indicator calculation failed: InvalidInputs",
           lambda: s.batch_indicator([np.ones(5), np.ones(5), np.ones(4)]))
    raises(ValueError, "Expected 3 inputs, got 2", lambda: s.batch_indicator(x[:2]))
    raises(ValueError, "Missing 'inner' key in state", lambda: s.__setstate__({}))
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: missing field `state` at line 1 column 2$"):
        s.__setstate__({"inner": "{}"})
    with pytest.raises(RuntimeError, match="^Deserialization failed: "):
        s.__setstate__({"inner": s.__getstate__()["inner"] + " x"})


def test_keltnerchannel_messages():
    x = bars(10)
    raises(ValueError, "KeltnerChannel requires 3 input arrays, got 2", lambda: kc.indicator(x[:2], [14, 2]))
    raises(ValueError, "Expected 2 options, got 1", lambda: kc.indicator(x, [14]))
    for options in ([0.5, 2], [14, 0], [math.nan, 2], [14, math.nan]):
        raises(ValueError, "Invalid options: period >= 1, step > 0", lambda: kc.indicator(x, options))
    raises(RuntimeError, "KeltnerChannel calculation error: Not enough data input parameter",
           lambda: kc.indicator(x, [10, 2]))
    raises(RuntimeError, "KeltnerChannel calculation error: Not enough data input parameter",
           lambda: kc.indicator(x, [math.inf, 2]))
    raises(RuntimeError, "KeltnerChannel calculation error: Invalid inputs provided for the indicator calculation",
           lambda: kc.indicator([x[0], x[1], x[2][:9]], [5, 2]))
    outs, s = kc.indicator(x, [9, 2])
    assert [len(o) for o in outs] == [1, 1, 1]
    e = np.empty(0)
    before = s.__getstate__()
    raises(RuntimeError, "Calculation error: Not enough data input parameter", lambda: s.batch_indicator([e, e, e]))
    assert s.__getstate__() == before
    raises(ValueError, "KeltnerChannel requires 3 input arrays, got 2", lambda: s.batch_indicator(x[:2]))
    raises(ValueError, "Missing 'inner' key in state", lambda: s.__setstate__({"other": "x"}))
    with pytest.raises(RuntimeError, match="^Deserialization error: "):
        s.__setstate__({"inner": "[]"})
    assert s.__setstate__(s.__getstate__()) is None
    assert s.__getstate__() == before


@pytest.mark.parametrize("m, options, expected", [
    (st, [10, 3.0], 11), (st, [10], 11), (st, [10, 3.0, 7], 11), (st, [2.9, 1], 3), (st, [-5, 1], 1),
    (st, [math.nan], 1), (st, [1e20], 2**64), (st, [math.inf, 1], 2**64),
    (kc, [14, 2], 15), (kc, [2.9, 1], 3), (kc, [-5, 1], 1), (kc, [math.nan, 1], 1), (kc, [1e20, 1], 2**64),
])
def test_min_data(m, options, expected):
    assert m.min_data(options) == expected


def test_min_data_option_counts():
    raises(ValueError, "Expected 2 options, got 0", lambda: st.min_data([]))
    raises(ValueError, "Expected 2 options, got 1", lambda: kc.min_data([14]))
    raises(ValueError, "Expected 2 options, got 3", lambda: kc.min_data([14, 2, 1]))


def test_batch_frames_check_orders():
    long_, short = bars(30), bars(5)
    unequal = [long_[0], long_[1], long_[2][:29]]
    cases = [
        # (assets, options, supertrend's error (data first), keltnerchannel's (options first))
        ([long_, short], [5, 0], "NotEnoughData", "InvalidOptions"),
        ([long_, long_], [5, 0], "InvalidOptions", "InvalidOptions"),
        ([long_, long_], [math.nan, 1], "InvalidOptions", "InvalidOptions"),
        ([long_, long_], [5, math.nan], "InvalidOptions", "InvalidOptions"),
        ([long_, short], [5, math.nan], "NotEnoughData", "InvalidOptions"),
        ([long_, short, unequal, long_], [10, 1], "NotEnoughData", "NotEnoughData"),
        ([long_, unequal], [10, 1], "InvalidInputs", "InvalidInputs"),
    ]
    for assets, options, st_kind, kc_kind in cases:
        raises(RuntimeError, f"SIMD by assets calculation failed: {st_kind}", lambda: st.simd_by_assets(assets, options))
        raises(RuntimeError, f"SIMD by assets calculation failed: {kc_kind}", lambda: kc.simd_by_assets(assets, options))
    for m in (st, kc):
        for series, sets, kind in ((bars(5), [[0, 1], [14, 2]], "NotEnoughData"),
                                   (bars(20), [[0, 1], [14, 2]], "InvalidOptions"),
                                   (bars(20), [[5, 1], [math.nan, 2]], "InvalidOptions"),
                                   (bars(20), [[5, 1], [6, math.nan]], "InvalidOptions"),
                                   (bars(5), [[5, math.nan], [3, 1]], "NotEnoughData"),
                                   (bars(20), [[5, 1], [1e20, 2]], "NotEnoughData")):
            raises(RuntimeError, f"SIMD by options calculation failed: {kind}", lambda: m.simd_by_options(series, sets))
        raises(ValueError, "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3",
               lambda: m.simd_by_assets([long_] * 3, [5, 1]))
        raises(ValueError, "No assets provided", lambda: m.simd_by_assets([], [5, 1]))
        raises(ValueError, "Asset 2 expected 3 inputs, got 2",
               lambda: m.simd_by_assets([long_, long_, long_[:2], long_], [5]))
        raises(ValueError, "Option set 2 expected 2 values, got 3",
               lambda: m.simd_by_options(long_, [[5, 1], [6, 1], [7, 1, 1], [8, 1]]))
        raises(ValueError, "Expected 3 inputs, got 2", lambda: m.simd_by_options(long_[:2], [[5, 1], [6, 1]]))


def test_batch_forms_shapes_and_warm_up_heads():
    x = bars(10, 4)
    outs, states = st.simd_by_options(x, [[3, 2], [5, 3]], [False, True, True])
    assert [[len(o) for o in lane] for lane in outs] == [[7, 9, 10], [5, 9, 10]]
    single, _ = st.indicator(x, [5, 3], [False, True, True])
    assert all(np.array_equal(a, b) for a, b in zip(outs[1], single))
    outs, _ = kc.simd_by_options(x, [[3, 2], [5, 2]], [False, True])
    assert [[len(o) for o in lane] for lane in outs] == [[7, 7, 7, 9], [5, 5, 5, 9]]
    assets = [bars(50, 1), bars(30, 2)]
    for m in (st, kc):
        outs, states = m.simd_by_assets(assets, [10, 2])
        assert [len(lane[0]) for lane in outs] == [40, 20]
        assert len(states) == 2 and type(states[0]) is type(m.indicator(assets[0], [10, 2])[1])
