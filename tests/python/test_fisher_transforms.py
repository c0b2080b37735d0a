"""ccfisher and fisher from Python: messages in check order in every form,
min_data, the output selection, the descriptions, and the saved forms."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ccfisher = orvik.indicators.ccfisher
fisher = orvik.indicators.fisher


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def test_ccfisher_messages_in_check_order():
    x = series(80)
    cases = [
        (lambda: ccfisher.indicator([x, x], []), ValueError, "^Expected 1 inputs, got 2$"),
        (lambda: ccfisher.indicator([x], []), ValueError, "^Expected 1 options, got 0$"),
        (lambda: ccfisher.indicator([x, x], [], "ab"), TypeError, "optional_outputs"),
        (lambda: ccfisher.indicator([x[:55]], [0.07]), RuntimeError, "^Indicator calculation failed: NotEnoughData$"),
        (lambda: ccfisher.indicator([x[:55]], [1.0]), RuntimeError, "^Indicator calculation failed: InvalidOptions$"),
        (lambda: ccfisher.indicator([x], [-0.1]), RuntimeError, "^Indicator calculation failed: InvalidOptions$"),
        (lambda: ccfisher.indicator([x], [math.nan]), RuntimeError, "^Indicator calculation failed: InvalidOptions$"),
        (lambda: ccfisher.indicator([np.empty(0)], [0.07]), RuntimeError,
         "^Indicator calculation failed: NotEnoughData$"),
        (lambda: ccfisher.indicator([np.arange(200.0)[::2]], [0.07]), TypeError,
         "^The given array is not contiguous or is misaligned.$"),
        (lambda: ccfisher.simd_by_assets([[x]] * 3, [0.07]), ValueError,
         r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3$"),
        (lambda: ccfisher.simd_by_assets([[x], [x, x], [x], [x]], []), ValueError, "^Asset 1 expected 1 inputs, got 2$"),
        (lambda: ccfisher.simd_by_assets([x, x], [0.07]), TypeError, "inputs"),
        (lambda: ccfisher.simd_by_assets([[x], [x[:55]]], [0.07]), RuntimeError,
         "^SIMD by assets calculation failed: NotEnoughData$"),
        (lambda: ccfisher.simd_by_assets([[x[:55]], [x]], [1.0]), RuntimeError,
         "^SIMD by assets calculation failed: InvalidOptions$"),
        (lambda: ccfisher.simd_by_options([x], [0.0, 0.07]), TypeError, "options"),
        (lambda: ccfisher.simd_by_options([x], [[0.0], [0.07, 0.1]]), ValueError,
         "^Option set 1 expected 1 values, got 2$"),
        (lambda: ccfisher.simd_by_options([x], [[0.0]]), ValueError,
         r"^SIMD by options only supports 2, 4, 8, or 16 options. Got 1$"),
        (lambda: ccfisher.simd_by_options([x[:50]], [[0.0], [1.0]]), RuntimeError,
         "^SIMD by options calculation failed: InvalidOptions$"),
        (lambda: ccfisher.min_data("ab"), TypeError, "options"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc, match=text):
            call()
    assert [ccfisher.min_data(o) for o in ([], [0.5], [0.1, 0.2])] == [56, 56, 56]


@pytest.mark.parametrize("flags, lines", [
    (None, ["fisher", "signal"]),
    ([], ["fisher", "signal"]),
    ([True], ["fisher", "signal", "trendmode"]),
    ([False, True], ["fisher", "signal", "cycle"]),
    ([False, False, True], ["fisher", "signal", "peak"]),
    ([True, True, True, True], ["fisher", "signal", "trendmode", "cycle", "peak"]),
])
def test_ccfisher_selection(flags, lines):
    x = series(100)
    full, _ = ccfisher.indicator([x], [0.0], [True, True, True])
    by_name = dict(zip(["fisher", "signal", "trendmode", "cycle", "peak"], full))
    outs, state = ccfisher.indicator([x], [0.0], flags)
    assert [len(o) for o in outs] == [45] * len(lines)
    for got, name in zip(outs, lines):
        assert np.array_equal(got, by_name[name])
    assert [len(o) for o in state.batch_indicator([series(5, 1)], flags)] == [5] * len(lines)
    for call in (lambda: ccfisher.simd_by_assets([[x], [series(56, 2)]], [0.0], flags),
                 lambda: ccfisher.simd_by_options([x], [[0.0], [0.3]], flags)):
        outs, _ = call()
        assert all(len(lane) == len(lines) for lane in outs)


def test_ccfisher_lanes_of_different_lengths_and_alphas():
    (a, b), states = ccfisher.simd_by_assets([[series(56)], [series(100, 1)]], [0.07])
    assert [len(o) for o in a] == [1, 1] and [len(o) for o in b] == [45, 45]
    outs, states = ccfisher.simd_by_options([series(120)], [[0.0], [0.07]], [True, True, True])
    for lane, alpha in zip(outs, [0.0, 0.07]):
        one, _ = ccfisher.indicator([series(120)], [alpha], [True, True, True])
        for k in (2, 3, 4):  # trendmode, cycle and peak are the one-series values
            assert np.array_equal(lane[k], one[k])
        np.testing.assert_allclose(lane[0], one[0], rtol=1e-12, atol=1e-12)
    assert json.loads(states[1].__getstate__()["inner"])["alpha"] == 0.07


def test_ccfisher_description_and_saved_form():
    assert ccfisher.info() == {
        "name": "ccfisher", "full_name": "Cyber Cycle Fisher", "indicator_type": "Momentum",
        "inputs": ["real"], "options": ["alpha"], "outputs": ["fisher", "signal"],
        "optional_outputs": ["trendmode", "cycle", "peak"],
        "display_groups": [
            {"id": "ccfisher", "label": "Ehlers CyberCycle Fisher", "display_type": "Indicator",
             "outputs": ["fisher", "signal"], "offset": None},
            {"id": "ccfisher_trendmode", "label": "CCFisher TrendMode", "display_type": "Indicator",
             "outputs": ["trendmode"], "offset": None},
            {"id": "ccfisher_cycle", "label": "CCFisher CyberCycle", "display_type": "Indicator",
             "outputs": ["cycle"], "offset": None},
            {"id": "ccfisher_peak", "label": "CCFisher Peak", "display_type": "Indicator",
             "outputs": ["peak"], "offset": None}]}
    assert ccfisher.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                                "CcfisherState"]
    _, state = ccfisher.indicator([series(80)], [0.5])
    saved = json.loads(state.__getstate__()["inner"])
    assert list(saved) == ["alpha", "multipliers", "state"]
    assert saved["multipliers"] == [0.5625, 1.0, 0.25]
    assert list(saved["state"]) == ["hd", "cc", "pk", "val1", "fish"]
    _, other = ccfisher.indicator([series(70, 3)], [0.0])
    assert other.__setstate__({"inner": state.__getstate__()["inner"], "extra": "x"}) is None
    more = series(30, 4)
    for a, b in zip(state.batch_indicator([more]), other.batch_indicator([more])):
        assert np.array_equal(a, b)
    with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
        other.__setstate__({})
    with pytest.raises(RuntimeError, match="^Deserialization failed: missing field `alpha`"):
        other.__setstate__({"inner": "{}"})
    # A state that met a NaN price is written with null and read back as it was.
    _, met_nan = ccfisher.indicator([np.concatenate([series(60), [math.nan], series(5)])], [0.0])
    other.__setstate__(met_nan.__getstate__())
    assert other.__getstate__() == met_nan.__getstate__()


def test_fisher_messages_in_check_order():
    h, l = series(40) + 1.0, series(40)
    cases = [
        (lambda: fisher.indicator([h], [10.0, 1.0]), ValueError, "^Expected 2 inputs, got 1$"),
        (lambda: fisher.indicator([h, l], [10.0, 1.0]), ValueError, "^Expected 1 options, got 2$"),
        (lambda: fisher.indicator([h, l], [0.0]), RuntimeError, "^Indicator calculation failed: InvalidOptions$"),
        (lambda: fisher.indicator([h, l], [math.nan]), RuntimeError, "^Indicator calculation failed: InvalidOptions$"),
        (lambda: fisher.indicator([h[:5], l], [8.0]), RuntimeError, "^Indicator calculation failed: NotEnoughData$"),
        (lambda: fisher.indicator([h, l[:5]], [8.0]), RuntimeError, "^Indicator calculation failed: InvalidInputs$"),
        (lambda: fisher.indicator([h, l], [10.0], "ab"), TypeError, "optional_outputs"),
        (lambda: fisher.indicator([h[::2], l[::2]], [10.0]), TypeError,
         "^The given array is not contiguous or is misaligned.$"),
        (lambda: fisher.min_data([]), ValueError, "^Expected 1 options, got 0$"),
        (lambda: fisher.simd_by_assets([[h, l]], [10.0]), ValueError,
         r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 1$"),
        (lambda: fisher.simd_by_assets([[h, l], [h]], []), ValueError, "^Asset 1 expected 2 inputs, got 1$"),
        (lambda: fisher.simd_by_assets([[h, l], [h, l]], []), ValueError, "^Expected 1 options, got 0$"),
        (lambda: fisher.simd_by_assets([[h, l], [h, l[:5]]], [0.5]), RuntimeError,
         "^SIMD by assets calculation failed: InvalidInputs$"),
        (lambda: fisher.simd_by_assets([[h, l], [h, l]], [0.5]), RuntimeError,
         "^SIMD by assets calculation failed: InvalidOptions$"),
        (lambda: fisher.simd_by_options([h, l], [[10.0]] * 3), ValueError,
         r"^SIMD by options only supports 2, 4, 8, or 16 options. Got 3$"),
        (lambda: fisher.simd_by_options([h], [[10.0], [5.0]]), ValueError, "^Expected 2 inputs, got 1$"),
        (lambda: fisher.simd_by_options([h, l], [[10.0], [5.0, 1.0]]), ValueError,
         "^Option set 1 expected 1 values, got 2$"),
        (lambda: fisher.simd_by_options([h, l], [[math.nan], [41.0]]), RuntimeError,
         "^SIMD by options calculation failed: NotEnoughData$"),
        (lambda: fisher.simd_by_options([h, l], [[math.nan], [4.0]]), RuntimeError,
         "^SIMD by options calculation failed: InvalidOptions$"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc, match=text):
            call()
    assert [fisher.min_data(o) for o in ([14.9], [-3.0], [math.nan], [14.0, 99.0], [0.5])] == [14, 0, 0, 14, 0]


def test_fisher_periods_lengths_and_flags():
    h, l = series(20) + 1.0, series(20)
    (f, s), state = fisher.indicator([h, l], [14.0])
    assert len(f) == len(s) == 7 and s[0] == 0.0
    (f2, _), _ = fisher.indicator([h, l], [14.7], [True, False])
    assert np.array_equal(f, f2)
    outs, states = fisher.simd_by_options([h, l], [[14.0], [2.9]])
    assert [len(o[0]) for o in outs] == [7, 19]
    outs, states = fisher.simd_by_assets([[h[:14], l[:14]], [h, l]], [14.0])
    assert [len(o[0]) for o in outs] == [1, 7]
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([np.empty(0), np.empty(0)])
    assert [len(o) for o in state.batch_indicator([h[:3], l[:3]])] == [3, 3]


def test_fisher_description_and_saved_form():
    assert fisher.info() == {
        "name": "fisher", "full_name": "Fisher Transform", "indicator_type": "Momentum",
        "inputs": ["high", "low"], "options": ["period"], "outputs": ["fisher", "fisher_signal"],
        "optional_outputs": [],
        "display_groups": [{"id": "fisher", "label": "FISHER", "display_type": "Indicator",
                            "outputs": ["fisher", "fisher_signal"], "offset": None}]}
    assert fisher.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "FisherState"]
    doc = own_doc(fisher.simd_by_assets)
    assert "Calculate FISHER for multiple assets using SIMD operations" in doc
    assert "  - states: Vector of FisherState objects for continuing calculations" in doc
    _, state = fisher.indicator([np.array([0.0, 2.0, 1.0]), np.zeros(3)], [3.0])
    assert state.__getstate__()["inner"] == (
        '{"state":{"buffer":{"vals":[0.0,1.0,0.5,0.0,1.0,0.5],"index":0,"capacity":3,"count":3,"prev_idx":2},'
        '"min_state":{"min":0.0,"trail":2},"max_state":{"max":1.0,"trail":1},"val1":0.0,"fish":0.0},"period":3}')
    _, other = fisher.indicator([series(30) + 1.0, series(30)], [5.0])
    with pytest.raises(RuntimeError, match="^Deserialization failed: missing field `state`"):
        other.__setstate__({"inner": "{}"})
    saved = json.loads(state.__getstate__()["inner"])
    saved["state"]["buffer"]["vals"].append(0.0)
    with pytest.raises(RuntimeError, match="^Deserialization failed"):
        other.__setstate__({"inner": json.dumps(saved)})
    other.__setstate__(state.__getstate__())
    more = [series(10, 5) + 1.0, series(10, 5)]
    for a, b in zip(state.batch_indicator(more), other.batch_indicator(more)):
        assert np.array_equal(a, b)


def test_fisher_at_any_price_level():
    # The range's floor follows the window's price level: every price times a
    # power of two gives every value bit for bit, in every form. Times 1e-10
    # every range fell below the absolute 0.001 and fisher stood at -7.60.
    h, l = series(200, 7) + 1.0, series(200, 7) - 1.0
    base = fisher.indicator([h, l], [10.0])[0]
    for k in (-40, -33, 20):
        s = 2.0 ** k
        for a, b in zip(base, fisher.indicator([h * s, l * s], [10.0])[0]):
            assert np.array_equal(a, b), k
        outs, _ = fisher.simd_by_assets([[h * s, l * s], [h, l]], [10.0])
        for a, b in zip(outs[0], outs[1]):
            assert np.array_equal(a, b), k
    tiny = fisher.indicator([h * 1e-10, l * 1e-10], [10.0])[0][0]
    np.testing.assert_allclose(tiny, base[0], rtol=1e-9)
    # A flat window gives x = -0.5 at any level, zero included.
    flat = [fisher.indicator([np.full(30, v), np.full(30, v)], [5.0])[0][0] for v in (100.25, 0.0, 3e-12, -7e5)]
    for f in flat[1:]:
        assert np.array_equal(f, flat[0])
