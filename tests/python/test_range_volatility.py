"""The Python surface of cvi, trvi and mass: the two wordings and the order of
the count checks, min_data's rules (doubled then truncated, read or counted,
saturating or wrapping), the selections of trvi's optional lines, the state
classes and their saved texts, and the lanes on data where the one-series
calculation has its own corners (period 1, flat bars between option sets'
starts)."""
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


def arrays(*lists):
    return [np.array(v, dtype=np.float64) for v in lists]


def test_worked_values_and_saved_texts():
    high, low = arrays([2, 2, 2, 2, 2, 2, 4, 4], [0] * 8)
    outs, state = ind.cvi.indicator([high, low], [3.0])
    assert outs[0].tolist() == [0, 50, 75]
    assert state.__getstate__() == {"inner": '{"state":{"vals":[3.0,3.5,2.0],"index":2,"capacity":3,"count":3,'
                                             '"prev_idx":1},"multiplier":[0.5,0.5]}'}

    high, low, close = arrays([11.5, 12.5, 16.5, 10.5, 16.5, 11.5, 16.5, 12.5], [10.5] * 8, [10.5] * 8)
    outs, state = ind.trvi.indicator([high, low, close], [3.0], [True, True])
    assert [o.tolist() for o in outs] == [[-37.5, 112.5, -21.875], [2, 6, 0, 6, 1, 6, 2], [4, 2.5, 4.25, 3.125]]
    assert state.__getstate__()["inner"] == (
        '{"state":{"buffer":{"vals":[3.125,2.5,4.25],"index":1,"capacity":3,"count":3,"prev_idx":0},'
        '"prev_close":10.5},"multiplier":[0.5,0.5]}')
    # Period 1 over two bars: trvi and tr, the selected ema empty in its place.
    outs, state = ind.trvi.indicator([v[:2] for v in (high, low, close)], [1.0], [True, True])
    assert [o.tolist() for o in outs] == [[math.inf], [2.0], []]
    assert '"count":0' in state.__getstate__()["inner"]

    outs, state = ind.mass.indicator(arrays([2] * 20, [1] * 20), [2.0])
    assert outs[0].tolist() == [2, 2, 2]
    assert state.__getstate__()["inner"] == (
        '{"state":{"buffer":{"vals":[1.0,1.0],"index":0,"capacity":2,"count":2,"prev_idx":1},'
        '"sum":2.0,"ema":1.0,"ema_signal":1.0},"multipliers":[0.2,0.8]}')


@pytest.mark.parametrize("name, options, expected", [
    ("cvi", [10.0], 20), ("cvi", [2.5], 5), ("cvi", [10.0, 3.0], 20), ("cvi", [0.5], 1), ("cvi", [0.0], 0),
    ("cvi", [-4.0], 0), ("cvi", [math.nan], 0), ("cvi", [1e20], U64 - 1),
    ("trvi", [10.0], 20), ("trvi", [2.5], 5), ("trvi", [-4.0], 0), ("trvi", [math.nan], 0), ("trvi", [1e20], U64 - 1),
    ("mass", [20.0], 36), ("mass", [20.9], 36), ("mass", [20.0, 5.0], 36), ("mass", [0.5], 16), ("mass", [-3.0], 16),
    ("mass", [math.nan], 16), ("mass", [2.0**64], 15), ("mass", [math.inf], 15),
])
def test_min_data(name, options, expected):
    assert getattr(ind, name).min_data(options) == expected


@pytest.mark.parametrize("name, options", [("cvi", []), ("mass", []), ("trvi", []), ("trvi", [10.0, 3.0])])
def test_min_data_refuses_a_missing_or_surplus_option(name, options):
    with pytest.raises(ValueError, match=f"^Expected 1 options, got {len(options)}$"):
        getattr(ind, name).min_data(options)


# (submodule, number of inputs, exception and text for: a period below 1, too
# few bars, unequal series)
WORDINGS = [
    ("cvi", 2, (RuntimeError, "Indicator calculation failed: InvalidOptions"),
     (RuntimeError, "Indicator calculation failed: NotEnoughData"),
     (RuntimeError, "Indicator calculation failed: InvalidInputs")),
    ("mass", 2, (RuntimeError, "Indicator calculation failed: InvalidOptions"),
     (RuntimeError, "Indicator calculation failed: NotEnoughData"),
     (RuntimeError, "Indicator calculation failed: InvalidInputs")),
    ("trvi", 3, (ValueError, "Calculation error: Invalid options provided"),
     (ValueError, "Calculation error: Not enough data input parameter"),
     (ValueError, "Calculation error: Invalid inputs provided for the indicator calculation")),
]


# A NaN period would count as 0, a ring without slots: refused in every form.
@pytest.mark.parametrize("name, k, below_one, short, unequal", WORDINGS)
def test_calculation_messages_in_every_form(name, k, below_one, short, unequal):
    m = getattr(ind, name)
    x = bars(40)[:k]
    need = m.min_data([5.0])
    cases = [([x, [0.5]], below_one), ([x, [math.nan]], below_one), ([[v[:need - 1] for v in x], [5.0]], short),
             ([[x[0]] + [v[:39] for v in x[1:]], [5.0]], unequal)]
    for (inputs, options), (exc, text) in cases:
        with pytest.raises(exc) as e:
            m.indicator(inputs, options)
        assert str(e.value) == text
    for period, kind in ((0.5, "InvalidOptions"), (math.nan, "InvalidOptions"), (40.0, "NotEnoughData")):
        with pytest.raises(RuntimeError, match=f"^SIMD by assets calculation failed: {kind}$"):
            m.simd_by_assets([x, x], [period])
        with pytest.raises(RuntimeError, match=f"^SIMD by options calculation failed: {kind}$"):
            m.simd_by_options(x, [[3.0], [period]])
    # The frames judge the data before the period.
    with pytest.raises(RuntimeError, match="^SIMD by assets calculation failed: NotEnoughData$"):
        m.simd_by_assets([x, [v[:0] for v in x]], [0.5])
    _, state = m.indicator(x, [5.0])
    before = state.__getstate__()
    # batch_indicator raises RuntimeError in both wordings.
    for bad, (_, text) in (([v[:0] for v in x], short), ([x[0]] + [v[:3] for v in x[1:]], unequal)):
        with pytest.raises(RuntimeError) as e:
            state.batch_indicator(bad)
        assert str(e.value) == text
    assert state.__getstate__() == before


def test_count_checks_and_their_order():
    x = bars(30)
    # cvi and mass count the inputs first, trvi the options.
    with pytest.raises(ValueError, match=r"^Expected 2 inputs, got 3$"):
        ind.cvi.indicator(x, [])
    with pytest.raises(ValueError, match=r"^Expected 2 inputs, got 3$"):
        ind.mass.indicator(x, [14.0, 2.0])
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 0$"):
        ind.trvi.indicator(x[:2], [])
    with pytest.raises(ValueError, match=r"^TRVI requires 3 input arrays, got 2$"):
        ind.trvi.indicator(x[:2], [3.0])
    with pytest.raises(ValueError, match=r"^TRVI requires 3 input arrays, got 2$"):
        ind.trvi.indicator(x, [3.0])[1].batch_indicator(x[:2])
    with pytest.raises(ValueError, match=r"^Expected 2 inputs, got 3$"):
        ind.cvi.indicator(x[:2], [3.0])[1].batch_indicator(x)
    with pytest.raises(ValueError, match=r"^Asset 1 expected 3 inputs, got 2$"):
        ind.trvi.simd_by_assets([x, x[:2], x, x], [3.0])
    with pytest.raises(ValueError, match=r"^Asset 1 expected 2 inputs, got 1$"):
        ind.mass.simd_by_assets([x[:2], x[:1]], [3.0])
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 2$"):
        ind.cvi.simd_by_assets([x[:2]] * 4, [10.0, 2.0])
    with pytest.raises(ValueError, match=r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3$"):
        ind.cvi.simd_by_assets([x[:2]] * 3, [3.0])
    with pytest.raises(ValueError, match="^No assets provided$"):
        ind.trvi.simd_by_assets([], [3.0])
    with pytest.raises(ValueError, match=r"^Expected 3 inputs, got 2$"):
        ind.trvi.simd_by_options(x[:2], [[10.0], [5.0]])
    with pytest.raises(ValueError, match=r"^Option set 1 expected 1 values, got 2$"):
        ind.mass.simd_by_options(x[:2], [[14.0], [20.0, 1.0]])
    with pytest.raises(ValueError, match="^No options provided$"):
        ind.cvi.simd_by_options(x[:2], [])
    strided = np.ascontiguousarray(np.repeat(x[1], 2))[::2]
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        ind.mass.indicator([x[0], strided], [2.0])
    with pytest.raises(TypeError):
        ind.cvi.indicator(x[:2], [3.0], "x")


@pytest.mark.parametrize("flags, lengths", [
    (None, [37]), ([], [37]), ([True], [37, 49]), ([False, True], [37, 42]), ([True, True, True], [37, 49, 42]),
])
def test_trvi_selections_in_every_form(flags, lengths):
    x = bars(50)
    outs, state = ind.trvi.indicator(x, [7.0], flags)
    assert [len(o) for o in outs] == lengths
    assert [len(o) for o in state.batch_indicator(bars(5, 1), flags)] == [5] * len(lengths)
    lanes, _ = ind.trvi.simd_by_assets([x, x], [7.0], flags)
    assert [len(o) for o in lanes[1]] == lengths
    lanes, _ = ind.trvi.simd_by_options(x, [[7.0], [3.0]], flags)
    assert [len(o) for o in lanes[0]] == lengths
    # cvi and mass accept flags and have nothing to select.
    for name in ("cvi", "mass"):
        assert len(getattr(ind, name).indicator(x[:2], [7.0], flags)[0]) == 1


def test_period_one_lanes_over_unequal_assets_and_option_sets():
    # Several runs: every asset joins with its ring at count 0.
    assets = [bars(n, seed) for seed, n in enumerate((2, 9, 30, 17, 30, 5, 11, 12))]
    outs, states = ind.trvi.simd_by_assets(assets, [1.0], [True, True])
    for asset, out, state in zip(assets, outs, states):
        single, single_state = ind.trvi.indicator(asset, [1.0], [True, True])
        assert len(out) == len(single)
        for a, b in zip(out, single):
            assert np.array_equal(a, b, equal_nan=True)
        assert state.__getstate__() == single_state.__getstate__()
    x = bars(40, 3)
    sets = [[1.0], [4.0], [1.5], [12.0]]
    outs, states = ind.trvi.simd_by_options(x, sets, [True, True])
    for options, out, state in zip(sets, outs, states):
        single, single_state = ind.trvi.indicator(x, options, [True, True])
        assert all(np.array_equal(a, b, equal_nan=True) for a, b in zip(out, single))
        assert state.__getstate__() == single_state.__getstate__()


def test_mass_option_lanes_on_flat_and_inverted_bars():
    # Flat bars have no range: every ratio is 0 / 0, taken as 0, in every
    # lane (no floor makes them ratios near 5). Over inverted bars the
    # period-9 warm-up takes ranges as they are where the period-2 lane counts
    # them as no range: their averages differ when the lanes meet; each
    # option set is still its one-series calculation.
    flat = np.full(40, 7.0)
    for high, low in [(flat, flat), (flat, flat + 0.5)]:
        outs, states = ind.mass.simd_by_options([high, low], [[2.0], [9.0]])
        for options, out, state in zip(([2.0], [9.0]), outs, states):
            single, single_state = ind.mass.indicator([high, low], options)
            assert np.array_equal(out[0], single[0])
            assert state.__getstate__() == single_state.__getstate__()
    flat_out, _ = ind.mass.indicator([flat, flat], [2.0])
    assert flat_out[0].tolist() == [0.0] * 23


def still_market(n=140, seed=7):
    # Moving, then 70 bars without any range at one price, then moving again.
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    high = close + rng.uniform(0.1, 1.0, n)
    low = close - rng.uniform(0.1, 1.0, n)
    for x in (high, low, close):
        x[40:110] = 100.0
    return high, low, close


@pytest.mark.parametrize("name", ["cvi", "trvi"])
def test_range_changes_after_a_still_market(name):
    # An average of ranges decays over the still stretch far below the
    # rounding unit of the price (1e-34 for period 2): it compares as no
    # range, so the first move gives +inf (the change from nothing) where the
    # quotient of its decay read 1e35 (7e17 for period 1, whose floored
    # average was the machine epsilon), and the stretch itself 0. Every form,
    # and prices times 2^-33.
    high, low, close = still_market()
    data = [high, low] if name == "cvi" else [high, low, close]
    sets = [[1.0], [2.0], [10.0], [2.5]]
    m = getattr(ind, name)
    outs, _ = m.simd_by_options(data, sets)
    scaled = [x * 2.0 ** -33 for x in data]
    for options, out in zip(sets, outs):
        one = m.indicator(data, options)[0][0]
        assert np.array_equal(out[0], one)
        assert np.array_equal(m.indicator(scaled, options)[0][0], one)
        assert not np.isnan(one).any()
        p = int(options[0])
        if p > 2:
            continue  # 70 bars leave 8e-7 of a period-10 average: a range still
        bars = np.arange(len(one)) + 2 * p - 1
        assert np.abs(one[np.isfinite(one)]).max() < 1e6
        assert np.all(one[(bars >= 40 + 2 * p + 40) & (bars < 110)] == 0.0)
        # (trvi's period-1 ring starts with an empty slot: its first value is +inf too.)
        assert bars[1:][one[1:] == np.inf].tolist() == list(range(110, 110 + p))
    assets, _ = m.simd_by_assets([data, [x[::-1].copy() for x in data]], [2.0])
    assert np.array_equal(assets[0][0], m.indicator(data, [2.0])[0][0])


def test_missing_bars_make_range_averages_nan():
    # A NaN high is not a bar without range: the averages take it in, and
    # every later value is NaN (it was a ratio of 4e17 against a floored range).
    high, low, close = still_market()
    high[20] = np.nan
    for name, data in [("cvi", [high, low]), ("trvi", [high, low, close]), ("mass", [high, low])]:
        out = getattr(ind, name).indicator(data, [2.0])[0][0]
        first = len(high) - len(out)
        assert not np.isnan(out[:20 - first]).any(), name
        assert np.isnan(out[20 - first:]).all(), name


def test_info_and_module_surface():
    assert ind.cvi.info() == {
        "name": "cvi", "full_name": "Chaikin Volatility Indicator", "indicator_type": "Volatility",
        "inputs": ["high", "low"], "options": ["period"], "outputs": ["cvi"], "optional_outputs": [],
        "display_groups": [{"id": "cvi", "label": "CVI", "display_type": "Indicator", "outputs": ["cvi"],
                            "offset": None}]}
    assert ind.trvi.info() == {
        "name": "trvi", "full_name": "True Range Volatility Indicator", "indicator_type": "Volatility",
        "inputs": ["high", "low", "close"], "options": ["period"], "outputs": ["trvi"],
        "optional_outputs": ["tr", "ema"],
        "display_groups": [
            {"id": "trvi", "label": "True Range Volatility Indicator", "display_type": "Indicator",
             "outputs": ["trvi"], "offset": None},
            {"id": "tr", "label": "True Range", "display_type": "Indicator", "outputs": ["tr", "ema"],
             "offset": None}]}
    assert ind.mass.info() == {
        "name": "mass", "full_name": "Mass Index", "indicator_type": "Trend", "inputs": ["high", "low"],
        "options": ["period"], "outputs": ["mass"], "optional_outputs": [],
        "display_groups": [{"id": "mass", "label": "MASS", "display_type": "Indicator", "outputs": ["mass"],
                            "offset": None}]}
    for name, cls in (("cvi", "CviState"), ("trvi", "TrviState"), ("mass", "MassState")):
        m = getattr(ind, name)
        assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
        assert m.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs=None)"
        assert own_doc(m.simd_by_options) is None
    assert own_doc(ind.cvi.indicator) is None and own_doc(ind.mass.min_data) is None
    assert "The Chaikin Volatility Index (CVI) measures the rate of change of the" in own_doc(ind.cvi.simd_by_assets)
    assert own_doc(ind.mass.simd_by_assets).endswith(
        "For other numbers of assets, use the regular indicator function for each asset individually.")
    assert own_doc(ind.trvi.indicator).endswith("- Tuple of (outputs, state) where outputs is [trvi] + optional [tr, ema]")
    assert own_doc(ind.trvi.info).endswith("Get TRVI indicator information")


def test_state_classes():
    x = bars(40)
    cvi_state = ind.cvi.indicator(x[:2], [3.0])[1]
    trvi_state = ind.trvi.indicator(x, [3.0])[1]
    mass_state = ind.mass.indicator(x[:2], [3.0])[1]
    assert type(trvi_state).__doc__ == "TRVI State wrapper for Python"
    assert trvi_state.get_info() == "TRVI State - internal state for True Range Volatility Indicator"
    assert type(trvi_state).get_info.__doc__.endswith("Get indicator info")
    for state in (cvi_state, mass_state):
        assert type(state).__doc__ is None and not hasattr(state, "get_info")
        assert repr(state).startswith(f"<builtins.{type(state).__name__} object at")
    for state in (cvi_state, trvi_state, mass_state):
        with pytest.raises(TypeError):
            type(state)()
        before = state.__getstate__()
        with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
            state.__setstate__({})
        with pytest.raises(RuntimeError, match="^Deserializ.* missing field `state`"):
            state.__setstate__({"inner": "{}"})
        with pytest.raises(RuntimeError, match="^Deserializ"):
            state.__setstate__({"inner": before["inner"] + " x"})
        state.__setstate__({"inner": before["inner"] + "\n", "other": "ignored"})
        assert state.__getstate__() == before
    # A ring in the mirror layout fits the buffer but not these states.
    mirrored = cvi_state.__getstate__()["inner"].replace('"vals":[', '"vals":[1.0,1.0,1.0,')
    with pytest.raises(RuntimeError, match="^Deserialization failed: invalid state"):
        cvi_state.__setstate__({"inner": mirrored})
    # A NaN high spoils trvi's averages: the state is written with null, read
    # back as it was, and continues like the original.
    high = x[0].copy()
    high[30] = math.nan
    _, spoiled = ind.trvi.indicator([high, x[1], x[2]], [3.0])
    text = spoiled.__getstate__()
    assert "null" in text["inner"]
    trvi_state.__setstate__(text)
    assert trvi_state.__getstate__() == text
    more = bars(12)
    for a, b in zip(spoiled.batch_indicator(more, [True, True]), trvi_state.batch_indicator(more, [True, True])):
        assert np.array_equal(a, b, equal_nan=True)
    assert trvi_state.__getstate__() == spoiled.__getstate__()
