"""The Python surface of dm, di and dx: the second wording and its check
order, min_data (saturating, refusing an empty list), the selections of
optional outputs, info(), the docstrings, and the state classes with their
saved texts (di's and dx's read into each other)."""
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


def series(name, n=30, seed=0):
    b = bars(n, seed)
    return b[:2] if name == "dm" else b


NAMES = ["dm", "di", "dx"]


def test_worked_values_and_saved_text():
    high = np.array([10, 11, 12, 11.5])
    low = np.array([9, 9.5, 11, 10])
    outs, state = ind.dm.indicator([high, low], [2.0])
    assert [o.tolist() for o in outs] == [[1.5, 0.75], [0.0, 1.0]]
    assert state.__getstate__() == {
        "inner": '{"state":{"dmup":0.75,"dmdown":1.0,"prev_high":11.5,"prev_low":10.0},"multiplier":0.5}'}
    outs, _ = ind.dm.simd_by_options([high, low], [[2.0], [1.0]])
    assert [o.tolist() for o in outs[1]] == [[1.0, 1.0, 0.0], [0.0, 0.0, 1.0]]


@pytest.mark.parametrize("name", NAMES)
def test_check_order_and_messages(name):
    mod = getattr(ind, name)
    n_in = 2 if name == "dm" else 3
    good = series(name)
    with pytest.raises(ValueError, match=rf"^Expected {n_in} inputs, got {n_in + 1}$"):
        mod.indicator(good + [good[0]], [14.0, 3.0])
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 2$"):
        mod.indicator(good, [14.0, 3.0])
    with pytest.raises(TypeError):
        mod.indicator(good, [14.0], "10")
    for period, kind in [(0.5, "InvalidOptions"), (math.nan, "InvalidOptions"), (30.0, "NotEnoughData"),
                         (1e20, "NotEnoughData")]:
        with pytest.raises(RuntimeError, match=rf"^Indicator calculation failed: {kind}$"):
            mod.indicator(good, [period])
    with pytest.raises(RuntimeError, match=r"^Indicator calculation failed: InvalidInputs$"):
        mod.indicator(good[:-1] + [good[-1][:-1]], [5.0])
    # NaN periods are refused by the batch forms too.
    with pytest.raises(RuntimeError, match=r"^SIMD by assets calculation failed: InvalidOptions$"):
        mod.simd_by_assets([good, good], [math.nan])
    with pytest.raises(RuntimeError, match=r"^SIMD by options calculation failed: InvalidOptions$"):
        mod.simd_by_options(good, [[5.0], [math.nan]])
    with pytest.raises(ValueError, match=r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3$"):
        mod.simd_by_assets([good] * 3, [5.0])
    with pytest.raises(ValueError, match=rf"^Asset 2 expected {n_in} inputs, got {n_in - 1}$"):
        mod.simd_by_assets([good, good, good[1:], good], [5.0])
    with pytest.raises(ValueError, match=r"^No options provided$"):
        mod.simd_by_options(good, [])
    with pytest.raises(ValueError, match=r"^Option set 1 expected 1 values, got 2$"):
        mod.simd_by_options(good, [[14.0], [7.0, 1.0]])
    with pytest.raises(ValueError, match=rf"^Expected {n_in} inputs, got {n_in - 1}$"):
        mod.simd_by_options(good[1:], [[14.0], [7.0]])


@pytest.mark.parametrize("name", NAMES)
def test_min_data(name):
    md = getattr(ind, name).min_data
    assert [md([14.0]), md([14.9]), md([14.0, 99.0]), md([0.0]), md([-3.0]), md([math.nan])] == [15, 15, 15, 1, 1, 1]
    assert md([1e20]) == md([math.inf]) == 2**64 - 1
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 0$"):
        md([])


@pytest.mark.parametrize("name,main", [("di", 2), ("dx", 1)])
def test_selections(name, main):
    mod = getattr(ind, name)
    b = bars(30)
    for flags, extra in [(None, []), ([], []), ([True], [16]), ([False, True], [29]), ([True, True, True], [16, 29])]:
        outs, state = mod.indicator(b, [14.0], flags)
        assert [len(o) for o in outs] == [16] * main + extra
        more = state.batch_indicator([v[:3] for v in b], flags)
        assert [len(o) for o in more] == [3] * main + [3] * len(extra)


@pytest.mark.parametrize("name", NAMES)
def test_info_and_docstrings(name):
    mod = getattr(ind, name)
    info = mod.info()
    assert info == mod.info() and info["name"] == name and info["indicator_type"] == "Trend"
    assert all(g["offset"] is None and g["display_type"] == "Indicator" for g in info["display_groups"])
    assert own_doc(mod.simd_by_assets).startswith(f"Calculate {name.upper()} (")
    assert "only 2, 4, 8 or 16 assets" in own_doc(mod.simd_by_assets).replace("Only", "only")
    for fn in ("indicator", "info", "min_data", "simd_by_options"):
        assert not (own_doc(getattr(mod, fn)) or "").strip()


def test_di_and_dx_share_their_saved_form():
    b = bars(40, 3)
    _, s_di = ind.di.indicator(b, [9.0])
    _, s_dx = ind.dx.indicator(bars(40, 4), [5.0])
    s_dx.__setstate__({"inner": s_di.__getstate__()["inner"], "note": "x"})
    assert s_dx.__getstate__() == s_di.__getstate__()
    whole, _ = ind.dx.indicator([np.concatenate([v, v[:5]]) for v in b], [9.0])
    more = s_dx.batch_indicator([v[:5] for v in b])
    assert more[0].tolist() == whole[0][-5:].tolist()


@pytest.mark.parametrize("name", NAMES)
def test_refused_states_leave_the_object_unchanged(name):
    mod = getattr(ind, name)
    outs, state = mod.indicator(series(name), [5.0])
    before = state.__getstate__()
    with pytest.raises(ValueError, match=r"^Missing 'inner' key in state$"):
        state.__setstate__({})
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: missing field `state` at line 1 column 2$"):
        state.__setstate__({"inner": "{}"})
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: "):
        state.__setstate__({"inner": before["inner"].replace(":", ":null,\"x\":", 1)})
    with pytest.raises(RuntimeError, match=r"^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([np.array([])] * len(series(name)))
    assert state.__getstate__() == before
    # A NaN bar writes null, which reads back as NaN.
    nan_bars = [np.array([math.nan])] * len(series(name))
    state.batch_indicator(nan_bars)
    saved = state.__getstate__()
    assert "null" in saved["inner"]
    state.__setstate__(saved)
    assert state.__getstate__() == saved


def test_indices_stay_within_100_and_missing_bars_give_nan():
    # Period 1 over bars rising by 0.19 from a close at the previous high:
    # the kept move and the true range are one double d, and (100 / d) × d
    # is 100.00000000000001; it is 100, in every form.
    h, l, c = [10.0, 10.19, 10.0, 10.29], [9.9, 10.1, 9.95, 10.2], [10.0, 10.19, 10.0, 10.29]
    data = [np.array(v) for v in (h, l, c)]
    plus = ind.di.indicator(data, [1.0])[0][0]
    assert plus.tolist()[0] == 100.0 and plus.tolist()[2] == 100.0
    lanes = ind.di.simd_by_options(data, [[2.0], [1.0]])[0][1][0]
    assert np.array_equal(lanes, plus)
    # A missing high poisons the sums: NaN from then on, not a DI or DX of 0.
    rng = np.random.default_rng(3)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, 60))
    high, low = close + rng.uniform(0.1, 1.0, 60), close - rng.uniform(0.1, 1.0, 60)
    high[30] = np.nan
    for m in (ind.di, ind.dx):
        out = m.indicator([high, low, close], [5.0])[0][0]
        assert not np.isnan(out[:25]).any() and np.isnan(out[25:]).all()
