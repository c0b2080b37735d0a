"""The Python surface of the cumulative volume measures (obv, nvi, pvi, vwap,
wad, emv, marketfi): worked values, the second wording with its count checks
in their order, min_data, selections, info records, state classes and their
saved texts, and lanes of 16 assets with NaN closes and volumes."""
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
NAMES = ["obv", "nvi", "pvi", "vwap", "wad", "emv", "marketfi"]
INPUTS = {"obv": 2, "nvi": 2, "pvi": 2, "vwap": 4, "wad": 3, "emv": 3, "marketfi": 3}
MIN_DATA = {"obv": 2, "nvi": 2, "pvi": 2, "vwap": 1, "wad": 2, "emv": 2, "marketfi": 1}
CLASSES = {"obv": "ObvState", "nvi": "NviState", "pvi": "PviState", "vwap": "VwapState", "wad": "WadState",
           "emv": "EmvState", "marketfi": "MarketfiState"}
FIRST_FIELD = {"obv": "obv", "nvi": "nvi", "pvi": "pvi", "vwap": "pv_sum", "wad": "prev_close",
               "emv": "prev_medprice"}


def a(*values):
    return np.array(values, dtype=np.float64)


def series(name, n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    pool = {"high": close + rng.uniform(0.0, 1.0, n), "low": close - rng.uniform(0.0, 1.0, n), "close": close,
            "volume": rng.uniform(1e3, 1e4, n)}
    return [np.ascontiguousarray(pool[k]) for k in getattr(ind, name).info()["inputs"]]


def test_worked_values():
    outs, state = ind.obv.indicator([a(10, 11, 11, 9), a(100, 200, 300, 400)], [])
    assert outs[0].tolist() == [200, 200, -200]
    assert state.__getstate__() == {"inner": '{"obv":-200.0,"prev_close":9.0}'}

    # Ratio first: the larger of the two adjacent doubles the two orders give.
    outs, _ = ind.nvi.indicator([a(11, 9), a(100, 50)], [])
    assert outs[0][0] == 1000.0 * (9.0 / 11.0) == math.nextafter((1000.0 * 9.0) / 11.0, math.inf)
    outs, _ = ind.pvi.indicator([a(11, 9), a(100, 50)], [])
    assert outs[0].tolist() == [1000.0]

    bars = [a(10, 11, 12, 13), a(8, 9, 10, 11), a(9, 10, 11, 12), a(1, 2, 0, 3)]
    outs, state = ind.vwap.indicator(bars, [], [True])
    assert outs[0].tolist() == [9.0, 29 / 3, 29 / 3, 65 / 6]
    assert outs[1].tolist() == [9.0, 10.0, 11.0, 12.0]
    assert state.__getstate__() == {"inner": '{"pv_sum":65.0,"vol_sum":6.0}'}
    outs, _ = ind.vwap.indicator([a(4), a(1), a(2), a(1)], [], [True])
    assert outs[1][0] == 7 * 0.3333333333333333 == math.nextafter(7 / 3, 0.0)

    outs, state = ind.emv.indicator([a(10, 11), a(9, 9), a(500, 1000)], [], [True])
    assert outs[0].tolist() == [10.0] and outs[1].tolist() == [9.5, 10.0]
    assert state.__getstate__() == {"inner": '{"prev_medprice":10.0}'}
    # No volume divides by the epsilon; a missing (NaN) volume gives NaN.
    outs, _ = ind.emv.indicator([a(10, 11, 12), a(9, 9, 10), a(500, 0.0, math.nan)], [])
    assert outs[0][0] == ((0.5 * 10000.0) * 2.0) / 2.220446049250313e-16 and math.isnan(outs[0][1])

    n = 6
    outs, state = ind.marketfi.indicator(
        [a(*[10.0] * n), a(*[8.0] * n), a(0.0, -0.0, -5.0, math.nan, math.inf, 100.0)], [])
    # Zero, negative and −0.0 volumes divide by the epsilon; a NaN volume (a
    # missing bar) gives NaN.
    assert outs[0].tolist()[:3] == [2 / 2.220446049250313e-16] * 3
    assert math.isnan(outs[0][3]) and outs[0].tolist()[4:] == [0.0, 0.02]
    assert state.__getstate__() == {"inner": "null"}


@pytest.mark.parametrize("name", NAMES)
def test_count_checks_and_their_order(name):
    m = getattr(ind, name)
    k = INPUTS[name]
    x = series(name, 10)
    # Inputs are counted before options.
    with pytest.raises(ValueError, match=f"^Expected {k} inputs, got {k - 1}$"):
        m.indicator(x[:-1], [1.0])
    with pytest.raises(ValueError, match="^Expected 0 options, got 1$"):
        m.indicator(x, [14.0])
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        m.indicator([v[:MIN_DATA[name] - 1] for v in x], [])
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: InvalidInputs$"):
        m.indicator(x[:-1] + [x[-1][:9]], [])
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        m.indicator(x[:-1] + [np.repeat(x[-1], 2)[::2]], [])
    with pytest.raises(TypeError, match="optional_outputs"):
        m.indicator(x, [], "x")

    with pytest.raises(ValueError, match="^No assets provided$"):
        m.simd_by_assets([], [], None)
    with pytest.raises(ValueError, match=r"^SIMD by assets only supports 2, 4, 8, or 16 assets\. Got 3$"):
        m.simd_by_assets([x, x, x], [], None)
    with pytest.raises(ValueError, match=f"^Asset 1 expected {k} inputs, got {k - 1}$"):
        m.simd_by_assets([x, x[:-1], x, x], [1.0], None)
    with pytest.raises(ValueError, match="^Expected 0 options, got 1$"):
        m.simd_by_assets([x, x], [1.0], None)
    with pytest.raises(RuntimeError, match="^SIMD by assets calculation failed: NotEnoughData$"):
        m.simd_by_assets([x, [v[:MIN_DATA[name] - 1] for v in x]], [], None)

    _, state = m.indicator(x, [])
    before = state.__getstate__()
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([np.empty(0)] * k)
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: InvalidInputs$"):
        state.batch_indicator([a(1, 2)] * (k - 1) + [a(1)])
    with pytest.raises(ValueError, match=f"^Expected {k} inputs, got {k + 1}$"):
        state.batch_indicator(x + [x[0]])
    assert state.__getstate__() == before


def test_volume_indices_want_every_argument_of_simd_by_assets():
    for name in ("nvi", "pvi"):
        m = getattr(ind, name)
        x = series(name, 5)
        with pytest.raises(TypeError, match="missing 1 required positional argument: 'optional_outputs'"):
            m.simd_by_assets([x, x], [])
        outs, states = m.simd_by_assets([x, x], [], None)
        assert len(outs) == len(states) == 2
        assert m.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs)"
    for name in ("obv", "vwap", "wad", "emv", "marketfi"):
        m = getattr(ind, name)
        x = series(name, 5)
        assert len(m.simd_by_assets([x, x], [])[1]) == 2
        assert m.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs=None)"


@pytest.mark.parametrize("name", NAMES)
def test_min_data_is_a_constant(name):
    m = getattr(ind, name)
    for options in ([], [5.0, 7.0], [math.nan], [-1.0]):
        assert m.min_data(options) == MIN_DATA[name]
    for bad in ("x", None):
        with pytest.raises(TypeError, match="options"):
            m.min_data(bad)


@pytest.mark.parametrize("name, flags, lengths", [
    ("vwap", None, [20]), ("vwap", [], [20]), ("vwap", [False, True], [20]), ("vwap", [True, False], [20, 20]),
    ("emv", None, [19]), ("emv", [False], [19]), ("emv", [True], [19, 20]),
    ("obv", [True, True, True], [19]), ("marketfi", [True], [20]),
])
def test_selections_in_every_form(name, flags, lengths):
    m = getattr(ind, name)
    x = series(name, 20)
    outs, state = m.indicator(x, [], flags)
    assert [len(o) for o in outs] == lengths
    assert [len(o) for o in state.batch_indicator(series(name, 3, 1), flags)] == [3] * len(lengths)
    lanes, _ = m.simd_by_assets([x, x], [], flags)
    assert [len(o) for o in lanes[1]] == lengths


INFO = {
    "obv": ("On-Balance Volume", "Volume", ["close", "volume"], [],
            [{"id": "obv", "label": "OBV", "display_type": "Indicator", "outputs": ["obv"], "offset": None}]),
    "nvi": ("Negative Volume Index", "Volume", ["close", "volume"], [],
            [{"id": "nvi", "label": "NVI", "display_type": "Indicator", "outputs": ["nvi"], "offset": None}]),
    "pvi": ("Positive Volume Index", "Volume", ["close", "volume"], [],
            [{"id": "pvi", "label": "PVI", "display_type": "Indicator", "outputs": ["pvi"], "offset": None}]),
    "vwap": ("Volume Weighted Average Price", "Trend", ["high", "low", "close", "volume"], ["typprice"],
             [{"id": "vwap", "label": "Price", "display_type": "Overlay", "outputs": ["vwap", "typprice"],
               "offset": None}]),
    "wad": ("WAD Indicator", "Trend", ["high", "low", "close"], [],
            [{"id": "wad", "label": "WAD", "display_type": "Indicator", "outputs": ["wad"], "offset": None}]),
    "emv": ("Ease of Movement", "Volume", ["high", "low", "volume"], ["medprice"],
            [{"id": "emv", "label": "EMV", "display_type": "Indicator", "outputs": ["emv"], "offset": None},
             {"id": "medprice", "label": "Median Price", "display_type": "Overlay", "outputs": ["medprice"],
              "offset": None}]),
    "marketfi": ("Market Facilitation Index", "Volume", ["high", "low", "volume"], [],
                 [{"id": "marketfi", "label": "MARKETFI", "display_type": "Indicator", "outputs": ["marketfi"],
                   "offset": None}]),
}


@pytest.mark.parametrize("name", NAMES)
def test_info_and_module_surface(name):
    m = getattr(ind, name)
    full, kind, inputs, optional, groups = INFO[name]
    info = m.info()
    assert list(info) == ["name", "full_name", "indicator_type", "inputs", "options", "outputs", "optional_outputs",
                          "display_groups"]
    assert info == {"name": name, "full_name": full, "indicator_type": kind, "inputs": inputs, "options": [],
                    "outputs": [name], "optional_outputs": optional, "display_groups": groups}
    assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", CLASSES[name]]
    assert not hasattr(m, "simd_by_options")
    assert m.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert own_doc(m.indicator) is None and own_doc(m.min_data) is None
    documented = name in ("wad", "emv", "marketfi")
    assert (own_doc(m.simd_by_assets) is not None) == documented

    cls = getattr(m, CLASSES[name])
    assert cls.__doc__ is None
    assert [k for k in vars(cls) if not k.startswith("__") or k in ("__getstate__", "__setstate__")] == [
        "batch_indicator", "__getstate__", "__setstate__"]
    with pytest.raises(TypeError):
        cls()
    _, state = m.indicator(series(name, 5), [])
    assert type(state) is cls and not hasattr(state, "get_info")
    assert repr(state).startswith(f"<builtins.{CLASSES[name]} object at")


def test_docstrings_of_simd_by_assets():
    assert own_doc(ind.wad.simd_by_assets).startswith(
        "Calculate Williams Accumulation/Distribution for multiple assets using SIMD operations")
    assert own_doc(ind.emv.simd_by_assets).startswith(
        "Calculate EMV (Ease of Movement) for multiple assets using SIMD operations\n\n"
        "This function processes multiple assets simultaneously for improved performance\n"
        "using SIMD (Single Instruction, Multiple Data) operations.\n\n"
        "The Ease of Movement (EMV) indicator combines price and volume information to\n"
        "assess how easily a price can move. It identifies periods when prices are\n"
        "advancing or declining with relative ease based on volume.\n")
    assert own_doc(ind.marketfi.simd_by_assets).endswith(
        "  - states: Vector of MarketfiState objects for continuing calculations\n\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.")
    for name in ("wad", "emv"):
        doc = own_doc(getattr(ind, name).simd_by_assets)
        assert "import orvik as ov" in doc and f"ov.indicators.{name}.simd_by_assets(inputs, [], None)" in doc
        assert doc.endswith("Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
                            "For other numbers of assets, use the regular indicator function for each asset "
                            "individually.")


@pytest.mark.parametrize("name", [n for n in NAMES if n != "marketfi"])
def test_saved_states_refused_and_restored(name):
    m = getattr(ind, name)
    _, state = m.indicator(series(name, 30), [])
    _, other = m.indicator(series(name, 12, 1), [])
    saved = state.__getstate__()
    assert list(saved) == ["inner"]
    before = other.__getstate__()
    with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
        other.__setstate__({"note": saved["inner"]})
    with pytest.raises(RuntimeError, match=f"^Deserialization failed: missing field `{FIRST_FIELD[name]}` "
                                           r"at line 1 column 2$"):
        other.__setstate__({"inner": "{}"})
    with pytest.raises(TypeError, match="state"):
        other.__setstate__({"inner": 1})
    assert other.__getstate__() == before
    assert other.__setstate__({**saved, "other": "x"}) is None
    more = series(name, 9, 2)
    for x, y in zip(state.batch_indicator(more), other.batch_indicator(more)):
        assert np.array_equal(x, y)
    assert other.__getstate__() == state.__getstate__()


def test_twin_texts_and_non_finite_states():
    _, nvi = ind.nvi.indicator([a(10, 12), a(5, 4)], [])
    _, pvi = ind.pvi.indicator([a(10, 12), a(5, 4)], [])
    with pytest.raises(RuntimeError, match="^Deserialization failed: missing field `nvi`"):
        nvi.__setstate__(pvi.__getstate__())
    with pytest.raises(RuntimeError, match="^Deserialization failed: missing field `pvi`"):
        pvi.__setstate__(nvi.__getstate__())
    # A zero previous close on a moving bar: infinite, saved beyond every
    # double and read back as the infinity.
    outs, inf = ind.nvi.indicator([a(0, 5), a(10, 5)], [])
    assert outs[0].tolist() == [math.inf]
    assert inf.__getstate__() == {"inner": '{"nvi":1e999,"close":5.0,"volume":5.0}'}
    nvi.__setstate__(inf.__getstate__())
    assert nvi.batch_indicator([a(6), a(4)])[0].tolist() == inf.batch_indicator([a(6), a(4)])[0].tolist() == [math.inf]
    _, emv = ind.emv.indicator([a(1, math.nan), a(1, 1), a(1, 1)], [])
    assert emv.__getstate__() == {"inner": '{"prev_medprice":null}'}


def test_marketfi_null_state_texts():
    _, state = ind.marketfi.indicator([a(3), a(1), a(2)], [])
    assert state.__setstate__({"inner": " null ", "other": "x"}) is None
    for text, message in (("", "EOF while parsing a value at line 1 column 0"),
                          ("{}", "invalid type: map, expected unit struct IndicatorState at line 1 column 0"),
                          ("nil", "expected ident"), ("null x", "trailing characters")):
        with pytest.raises(RuntimeError) as e:
            state.__setstate__({"inner": text})
        assert str(e.value).startswith("Deserialization failed: " + message)
    assert state.batch_indicator([a(4), a(2), a(1)])[0].tolist() == [2.0]
    assert state.__getstate__() == {"inner": "null"}


# NaN closes, highs, lows and volumes (and zero volumes) per lane, in a
# group of 16 assets of different lengths: every asset equals its own call.
@pytest.mark.parametrize("name", NAMES)
def test_sixteen_lanes_with_nan_bars_equal_indicator(name):
    m = getattr(ind, name)
    flags = [True] if m.info()["optional_outputs"] else None
    assets = []
    for i in range(16):
        x = [v.copy() for v in series(name, 20 + 3 * i, seed=i)]
        for j, v in enumerate(x):
            v[(5 * i + 3 * j) % len(v)] = math.nan
            v[(7 * i + j + 1) % len(v)] = math.nan
        x[-1][(11 * i) % len(x[-1])] = 0.0
        assets.append(x)
    outs, states = m.simd_by_assets(assets, [], flags)
    for i, x in enumerate(assets):
        single, state = m.indicator(x, [], flags)
        assert len(outs[i]) == len(single)
        for lane, one in zip(outs[i], single):
            assert np.array_equal(lane, one, equal_nan=True)
        assert states[i].__getstate__() == state.__getstate__()
