"""The Python surface of ad, adosc and chaikinmf: their two wordings and where
each check sits, min_data's rules, selections, descriptions and docstrings,
and the state classes with their saved texts."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import every_path, own_doc

ind = orvik.indicators


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close, rng.uniform(1e3, 1e4, n)]


def arrays(*columns):
    return [np.array(c, dtype=np.float64) for c in columns]


def test_worked_values():
    outs, state = ind.ad.indicator(arrays([2], [1], [1.75], [100]), [])
    assert [o.tolist() for o in outs] == [[50.0]] and state.__getstate__() == {"inner": '{"ad":50.0}'}

    five = arrays([2, 2, 2, 4, 3], [0, 0, 0, 1, 3], [2, 0, 1, 3, 3], [10, 10, 10, 20, 5])
    outs, state = ind.adosc.indicator(five, [2, 3], [True, True, True])
    assert [o.tolist() for o in outs] == [
        [-1.3888888888888886, 0.23148148148148096, 0.42438271604938205],
        [1.1111111111111114, 4.814814814814814, 6.049382716049382], [2.5, 4.583333333333333, 5.625],
        [10, 0, 0, 6.666666666666666, 6.666666666666666]]
    assert state.__getstate__()["inner"] == (
        '{"multipliers":[[0.6666666666666666,0.33333333333333337],[0.5,0.5]],'
        '"state":{"ad":6.666666666666666,"short_ema":6.049382716049382,"long_ema":5.625}}')

    outs, state = ind.chaikinmf.indicator(
        arrays([10, 12, 11, 11], [8, 10, 9, 11], [9.5, 10.5, 11, 11], [100, 200, 300, 100]), [2])
    assert outs[0].tolist() == [0.4, 0.75]
    assert json.loads(state.__getstate__()["inner"]) == {
        "buffer": {"vals": [[300, 300], [0, 100]], "index": 0, "capacity": 2, "count": 2, "prev_idx": 1},
        "sums": [300, 400],
        # What the sums took in since they were last taken afresh: the
        # smallest power of two at least every |money-flow volume| + volume,
        # and the bars since the newest not far below it.
        "watch": {"peak": 1024, "quiet": 0, "since": 0}}


# (callable, exception, message) in the order the checks run.
def test_ad_and_adosc_checks_second_wording():
    x = bars(20)
    strided = [x[0], np.repeat(x[1], 2)[::2], x[2], x[3]]
    cases = [
        (lambda: ind.ad.indicator(x[:3], [1.0]), ValueError, "Expected 4 inputs, got 3"),
        (lambda: ind.ad.indicator(x, [1.0]), ValueError, "Expected 0 options, got 1"),
        (lambda: ind.ad.indicator(strided, []), TypeError, "The given array is not contiguous or is misaligned."),
        (lambda: ind.ad.indicator([np.empty(0)] * 4, []), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: ind.ad.indicator([x[0], x[1][:5], x[2], x[3]], []), RuntimeError,
         "Indicator calculation failed: InvalidInputs"),
        (lambda: ind.ad.simd_by_assets([x, x, x], []), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: ind.ad.simd_by_assets([x, x, x[:3], x], []), ValueError, "Asset 2 expected 4 inputs, got 3"),
        (lambda: ind.ad.simd_by_assets([x, x], [0.0]), ValueError, "Expected 0 options, got 1"),
        (lambda: ind.ad.simd_by_assets([x, [np.empty(0)] * 4], []), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: ind.adosc.indicator(x[:3], [3.0]), ValueError, "Expected 4 inputs, got 3"),
        (lambda: ind.adosc.indicator(x, [3.0]), ValueError, "Expected 2 options, got 1"),
        (lambda: ind.adosc.indicator(x, [10.0, 3.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: ind.adosc.indicator(x, [0.0, 5.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: ind.adosc.indicator(x, [3.0, math.nan]), RuntimeError,
         "Indicator calculation failed: InvalidOptions"),
        (lambda: ind.adosc.indicator(x, [3.0, 21.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: ind.adosc.indicator([x[0], x[1], x[2][:19], x[3]], [3.0, 10.0]), RuntimeError,
         "Indicator calculation failed: InvalidInputs"),
        (lambda: ind.adosc.simd_by_assets([x, x, x[:3], x], [3.0, 10.0]), ValueError,
         "Asset 2 expected 4 inputs, got 3"),
        (lambda: ind.adosc.simd_by_assets([x, x], [3.0]), ValueError, "Expected 2 options, got 1"),
        # Over assets the data is judged before the options.
        (lambda: ind.adosc.simd_by_assets([x, [v[:2] for v in x]], [10.0, 3.0]), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: ind.adosc.simd_by_assets([x, x], [10.0, 3.0]), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: ind.adosc.simd_by_options(x, []), ValueError, "No options provided"),
        (lambda: ind.adosc.simd_by_options(x, [[3.0, 10.0]] * 3), ValueError,
         "SIMD by options only supports 2, 4, 8, or 16 options. Got 3"),
        (lambda: ind.adosc.simd_by_options(x[:3], [[3, 10], [5]]), ValueError, "Expected 4 inputs, got 3"),
        (lambda: ind.adosc.simd_by_options(x, [[3, 10], [5]]), ValueError, "Option set 1 expected 2 values, got 1"),
        (lambda: ind.adosc.simd_by_options(x, [[3, 10], [5, 5]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
        (lambda: ind.adosc.simd_by_options(x, [[3, 21], [5, 5]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc) as e:
            call()
        assert str(e.value) == text


def test_chaikinmf_checks_first_wording():
    x = bars(15)
    cases = [
        # The options are counted before the inputs.
        (lambda: ind.chaikinmf.indicator(x[:3], [14.0, 2.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: ind.chaikinmf.indicator(x[:3], [14.0]), ValueError, "ChaikinMF requires 4 input arrays, got 3"),
        (lambda: ind.chaikinmf.indicator(x, [0.0]), ValueError, "Calculation error: Invalid options provided"),
        (lambda: ind.chaikinmf.indicator(x, [math.nan]), ValueError, "Calculation error: Invalid options provided"),
        (lambda: ind.chaikinmf.indicator([v[:14] for v in x], [14.0]), ValueError,
         "Calculation error: Not enough data input parameter"),
        (lambda: ind.chaikinmf.simd_by_assets([x, x, x], [5.0]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: ind.chaikinmf.simd_by_assets([x, x[:3]], [5.0]), ValueError, "Asset 1 expected 4 inputs, got 3"),
        (lambda: ind.chaikinmf.simd_by_assets([x, x], [5.0, 1.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: ind.chaikinmf.simd_by_assets([x, x], [0.0]), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: ind.chaikinmf.simd_by_options(x, [[5], [7, 1]]), ValueError,
         "Option set 1 expected 1 values, got 2"),
        (lambda: ind.chaikinmf.simd_by_options(x, [[5], [0.5]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
        (lambda: ind.chaikinmf.simd_by_options(x, [[5], [20]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc) as e:
            call()
        assert str(e.value) == text
    assert len(ind.chaikinmf.indicator(x, [14.0])[0][0]) == 1


@pytest.mark.parametrize("name, options, expected", [
    ("ad", [], 1), ("ad", [5.0, 7.0], 1),
    ("adosc", [3, 10.7], 10), ("adosc", [10, 3], 3), ("adosc", [3, 10, 99], 10), ("adosc", [3, math.nan], 0),
    ("chaikinmf", [14], 15), ("chaikinmf", [14.9], 15), ("chaikinmf", [0], 1), ("chaikinmf", [-3], 1),
    ("chaikinmf", [math.nan], 1), ("chaikinmf", [1e20], 0),  # the largest count plus 1 wraps
])
def test_min_data(name, options, expected):
    assert getattr(ind, name).min_data(options) == expected


def test_min_data_refuses_the_wrong_counts():
    for name, options, text in (("adosc", [3], "Expected 2 options, got 1"),
                                ("chaikinmf", [14, 2], "Expected 1 options, got 2"),
                                ("chaikinmf", [], "Expected 1 options, got 0")):
        with pytest.raises(ValueError) as e:
            getattr(ind, name).min_data(options)
        assert str(e.value) == text


@pytest.mark.parametrize("flags, lengths", [
    (None, [21]), ([], [21]), ([False, True], [21, 21]), ([False, False, True], [21, 30]),
    ([True, True, True, True], [21, 27, 21, 30]),
])
def test_adosc_selections_in_every_form(flags, lengths):
    x = bars(30)
    outs, state = ind.adosc.indicator(x, [3.0, 10.0], flags)
    assert [len(o) for o in outs] == lengths
    assert [len(o) for o in state.batch_indicator(bars(5, 1), flags)] == [5] * len(lengths)
    lanes, _ = ind.adosc.simd_by_assets([x, x], [3.0, 10.0], flags)
    assert [len(o) for o in lanes[1]] == lengths
    lanes, _ = ind.adosc.simd_by_options(x, [[3.0, 10.0], [2.2, 2.7]], flags)
    assert [len(o) for o in lanes[0]] == lengths


def test_equal_counts_in_both_batch_forms():
    x = bars(20)
    flags = [True, True, True]
    for options in ([2.2, 2.7], [1.0, 1.5]):
        single, _ = ind.adosc.indicator(x, options, flags)
        for lanes in (ind.adosc.simd_by_assets([x, x], options, flags)[0][0],
                      ind.adosc.simd_by_options(x, [options, [3.0, 10.0]], flags)[0][0]):
            assert [len(o) for o in lanes] == [len(o) for o in single]
            assert not lanes[0].any()  # both averages are the same
            np.testing.assert_allclose(lanes[1], single[1], rtol=1e-12)


def test_zero_volume_windows_over_option_sets_give_nan():
    high, low, close, _ = bars(30)
    outs, states = ind.chaikinmf.simd_by_options([high, low, close, np.zeros(30)], [[3], [5], [1], [8]])
    for o, p in zip(outs, (3, 5, 1, 8)):
        assert len(o[0]) == 30 - p and np.isnan(o[0]).all()


def test_chaikinmf_untraded_windows_and_its_bounds():
    # Traded bars, then none: NaN (0 / 0), where the sums' residue gave 2.0.
    hlcv = [np.array(v) for v in ([10.600000000000001, 11, 9.799999999999999, 10],
                                  [10.200000000000001, 10.200000000000001, 8.399999999999999, 9],
                                  [10.3, 10.3, 9.2, 9.9], [0.9, 0.1, 0, 0])]
    out = ind.chaikinmf.indicator(hlcv, [2.0])[0][0]
    assert abs(out[0] + 0.75) < 1e-14 and np.isnan(out[1])
    # Closes at the lows of the window's bars: -1, not -1.0000000000000002.
    low = [np.array(v) for v in ([100.1, 99.9, 100.1, 99.9, 99.8], [100.0, 99.8, 99.7, 99.6, 99.5],
                                 [100.0, 99.8, 99.9, 99.6, 99.5], [0.7, 0.7, 3.0, 0.2, 1.0])]
    assert ind.chaikinmf.indicator(low, [2.0])[0][0][2] == -1.0
    assert ind.chaikinmf.simd_by_options(low, [[2.0], [1.0]])[0][0][0][2] == -1.0
    # A close outside its range (3.0 before) is held at the bound; a high
    # below its low (2e15 before) carries no money flow.
    outside = [np.array(v) for v in ([10.0, 10.0, 9.0], [8.0, 8.0, 10.0], [9.0, 12.0, 9.75], [1.0, 1.0, 1.0])]
    assert ind.chaikinmf.indicator(outside, [1.0])[0][0].tolist() == [1.0, 0.0]


# A bad tick (a bar whose high is below its low) at the walk's price level
# and at every price times 2^30: long after it left the window, the last
# value read 0.0853 and -0.062 where the window's own bars give 0.1314.
@pytest.mark.parametrize("scale", [1.0, 2.0 ** 30])
def test_chaikinmf_an_inverted_bar_leaves_nothing_behind(scale):
    rng = np.random.default_rng(3)
    n, p = 200, 5
    c = 100 + np.cumsum(rng.normal(0, 1, n))
    h = c + rng.random(n) + .1
    l = c - rng.random(n) - .1
    v = 1000 + rng.random(n) * 100
    h[10], l[10] = l[10], h[10]
    data = [h * scale, l * scale, c * scale, v]
    # Each window's own money flow, the inverted bar counting its volume only.
    mfv = np.where(h > l, ((c - l) - (h - c)) / (h - l), 0.0) * v
    own = np.array([mfv[i - p + 1:i + 1].sum() / v[i - p + 1:i + 1].sum() for i in range(p, n)])
    for path, outs in every_path(ind.chaikinmf, data, p, bars(n, 4)).items():
        out = np.asarray(outs[0])
        assert ((out >= -1) & (out <= 1)).all(), path
        np.testing.assert_allclose(out, own, rtol=0, atol=1e-12, err_msg=path)
    # The same bars at a power-of-two price level that neither case uses give
    # the same bits.
    eighth = [h / 8, l / 8, c / 8, v]
    assert np.array_equal(ind.chaikinmf.indicator(data, [p])[0][0], ind.chaikinmf.indicator(eighth, [p])[0][0])


def test_info_and_docstrings():
    assert ind.ad.info() == {
        "name": "ad", "full_name": "Accumulation/Distribution Line", "indicator_type": "Volume",
        "inputs": ["high", "low", "close", "volume"], "options": [], "outputs": ["ad"], "optional_outputs": [],
        "display_groups": [{"id": "ad", "label": "AD", "display_type": "Indicator", "outputs": ["ad"],
                            "offset": None}]}
    assert ind.adosc.info() == {
        "name": "adosc", "full_name": "Accumulation/Distribution Oscillator (Chaikin Oscillator)",
        "indicator_type": "Volume", "inputs": ["high", "low", "close", "volume"],
        "options": ["short_period", "long_period"], "outputs": ["adosc"],
        "optional_outputs": ["short_ema", "long_ema", "ad"],
        "display_groups": [
            {"id": "adosc", "label": "ADOSC", "display_type": "Indicator", "outputs": ["adosc"], "offset": None},
            {"id": "Accumulation/Distribution", "label": "AD EMAs", "display_type": "Indicator",
             "outputs": ["short_ema", "long_ema", "ad"], "offset": None}]}
    assert ind.chaikinmf.info() == {
        "name": "chaikinmf", "full_name": "Chaikin Money Flow", "indicator_type": "Volume",
        "inputs": ["high", "low", "close", "volume"], "options": ["period"], "outputs": ["cmf"],
        "optional_outputs": [],
        "display_groups": [{"id": "cmf", "label": "Chaikin Money Flow", "display_type": "Indicator",
                            "outputs": ["cmf"], "offset": None}]}
    assert ind.ad.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "AdState"]
    assert ind.adosc.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                                 "AdoscState"]
    assert ind.chaikinmf.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                                     "ChaikinmfState"]
    for name in ("ad", "adosc", "chaikinmf"):
        m = getattr(ind, name)
        assert m.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
        assert m.min_data.__text_signature__ == "(options)"
    assert own_doc(ind.ad.indicator) is None and own_doc(ind.adosc.min_data) is None
    assert own_doc(ind.ad.simd_by_assets).startswith(
        "Calculate AD (Accumulation/Distribution) for multiple assets using SIMD operations")
    assert own_doc(ind.adosc.simd_by_assets).startswith(
        "Calculate ADOSC (Chaikin A/D Oscillator) for multiple assets using SIMD operations")
    assert "[3.0, 10.0]" in own_doc(ind.adosc.simd_by_assets)
    assert own_doc(ind.adosc.simd_by_options).startswith(
        "Calculate ADOSC (Chaikin A/D Oscillator) for a single asset with multiple options using SIMD")
    assert own_doc(ind.chaikinmf.indicator).startswith("Calculate ChaikinMF (Chaikin Money Flow)\n\n")
    assert own_doc(ind.chaikinmf.indicator).endswith("- Tuple of (outputs, state) where outputs is [cmf]")
    assert own_doc(ind.chaikinmf.info) == "Get ChaikinMF indicator information"
    assert own_doc(ind.chaikinmf.min_data) == "Get minimum data length required for ChaikinMF calculation"
    assert own_doc(ind.chaikinmf.simd_by_assets).endswith(
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).")
    assert own_doc(ind.chaikinmf.simd_by_options) is None


def test_state_classes():
    x = bars(30)
    ad_state = ind.ad.indicator(x, [])[1]
    osc_state = ind.adosc.indicator(x, [3.0, 10.0])[1]
    cmf_state = ind.chaikinmf.indicator(x, [5.0])[1]
    cls = type(cmf_state)
    assert cls.__doc__ == "ChaikinMF State wrapper for Python"
    assert cmf_state.get_info() == "ChaikinMF State - internal state for Chaikin Money Flow"
    assert cls.batch_indicator.__doc__.startswith("Continue calculation with new data")
    assert cls.__getstate__.__doc__ == (
        "Implement Python's pickle protocol - returns state as Python dict/primitives")
    for state in (ad_state, osc_state):
        assert type(state).__doc__ is None and not hasattr(state, "get_info")
    for c in (type(ad_state), type(osc_state), cls):
        with pytest.raises(TypeError):
            c()

    # Failed calls leave every state as it was; the wordings differ.
    two = [np.ones(2)] * 3 + [np.ones(1)]
    for state, exc, text in ((ad_state, RuntimeError, "Indicator calculation failed: InvalidInputs"),
                             (osc_state, RuntimeError, "Indicator calculation failed: InvalidInputs"),
                             (cmf_state, RuntimeError,
                              "Calculation error: Invalid inputs provided for the indicator calculation")):
        before = state.__getstate__()
        with pytest.raises(exc) as e:
            state.batch_indicator(two)
        assert str(e.value) == text and state.__getstate__() == before
    with pytest.raises(ValueError, match=r"^ChaikinMF requires 4 input arrays, got 3$"):
        cmf_state.batch_indicator(x[:3])
    with pytest.raises(ValueError, match=r"^Expected 4 inputs, got 3$"):
        osc_state.batch_indicator(x[:3])

    for state, fmt in ((ad_state, "Deserialization failed: "), (osc_state, "Deserialization failed: "),
                       (cmf_state, "Deserialization error: ")):
        before = state.__getstate__()
        with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
            state.__setstate__({})
        with pytest.raises(RuntimeError) as e:
            state.__setstate__({"inner": "{}"})
        assert str(e.value).startswith(fmt)
        assert state.__getstate__() == before
    with pytest.raises(RuntimeError, match="missing field `ad`"):
        ad_state.__setstate__({"inner": "{}"})
    with pytest.raises(RuntimeError, match="multipliers"):
        osc_state.__setstate__({"inner": "{}"})

    ad_state.__setstate__({"inner": ' { "ad" : 3.5 } '})
    assert ad_state.__getstate__() == {"inner": '{"ad":3.5}'}
    # A NaN line saves as null and reads back as NaN.
    nan_state = ind.ad.indicator([np.array([math.nan]), np.array([1.0]), np.array([1.0]), np.array([1.0])], [])[1]
    assert nan_state.__getstate__() == {"inner": '{"ad":null}'}
    ad_state.__setstate__(nan_state.__getstate__())
    assert ad_state.__getstate__() == {"inner": '{"ad":null}'}

    # A chaikinmf ring the step could not use is refused; the extra key is ignored.
    saved = json.loads(cmf_state.__getstate__()["inner"])
    saved["buffer"]["count"] = saved["buffer"]["capacity"] - 1
    before = cmf_state.__getstate__()
    with pytest.raises(RuntimeError, match="^Deserialization error: .*count"):
        cmf_state.__setstate__({"inner": json.dumps(saved)})
    other = ind.chaikinmf.indicator(bars(40, 2), [9.0])[1]
    other.__setstate__({**before, "extra": "x"})
    assert other.__getstate__() == before


def halted(n, seed):
    """Bars of which some stretches of 1 to 20 did not trade: each price the
    close before, volume 0."""
    high, low, close, volume = bars(n, seed)
    rng = np.random.default_rng(seed + 100)
    quiet = np.zeros(n, dtype=bool)
    while quiet.mean() < 0.5:
        start = int(rng.integers(1, n))
        quiet[start:start + int(rng.integers(1, 21))] = True
    for i in np.flatnonzero(quiet):
        high[i] = low[i] = close[i] = close[i - 1]
        volume[i] = 0.0
    return [high, low, close, volume]


@pytest.mark.parametrize("period", [1, 2, 3, 4, 14, 16, 17, 25])
def test_chaikinmf_asset_lanes_read_the_option_lanes_nan(period):
    # A window without a traded bar reads the option lanes' NaN in an asset
    # lane, bit for bit, beside a lane whose windows trade at other bars;
    # every other bar the one-series value.
    a, b = halted(700, 1), halted(650, 2)
    assets = ind.chaikinmf.simd_by_assets([a, b], [float(period)])[0]
    for lane, data in ((0, a), (1, b)):
        got = np.asarray(assets[lane][0])
        options = np.asarray(ind.chaikinmf.simd_by_options(data, [[period], [period + 1]])[0][0][0])
        one = np.asarray(ind.chaikinmf.indicator(data, [float(period)])[0][0])
        assert np.isnan(got).sum() > 20, "no window without a traded bar"
        assert (got.view(np.uint64) == options.view(np.uint64)).all()
        traded = ~np.isnan(one)
        assert (got[traded].view(np.uint64) == one[traded].view(np.uint64)).all()
