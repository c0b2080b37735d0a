"""The Python surface of ichimoku: the second wording's messages in the check
order of each form, min_data (which wraps where the calculations saturate),
the lagging span's selection, the description and the state class."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ichimoku = orvik.indicators.ichimoku


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


def raises(call, exc, text):
    with pytest.raises(exc) as e:
        call()
    if text is not None:
        assert str(e.value) == text


def test_checks_in_order():
    x = bars(100)
    short = [a[:77] for a in x]
    unequal = [x[0], x[1], x[2][:90]]
    cases = [
        (lambda: ichimoku.indicator(x[:2], [9.0, 26.0]), ValueError, "Expected 3 inputs, got 2"),
        (lambda: ichimoku.indicator(x, [9.0]), ValueError, "Expected 2 options, got 1"),
        (lambda: ichimoku.indicator(x, [26.0, 26.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: ichimoku.indicator(x, [0.5, 26.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: ichimoku.indicator(x, [math.nan, 26.0]), RuntimeError,
         "Indicator calculation failed: InvalidOptions"),
        (lambda: ichimoku.indicator(x, [9.0, math.nan]), RuntimeError,
         "Indicator calculation failed: InvalidOptions"),
        # The options before the length, the length before the other series.
        (lambda: ichimoku.indicator(short, [0.5, 26.0]), RuntimeError,
         "Indicator calculation failed: InvalidOptions"),
        (lambda: ichimoku.indicator(short, [9.0, 26.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: ichimoku.indicator(unequal, [9.0, 26.0]), RuntimeError,
         "Indicator calculation failed: InvalidInputs"),
        (lambda: ichimoku.simd_by_assets([], [9.0, 26.0]), ValueError, "No assets provided"),
        (lambda: ichimoku.simd_by_assets([x] * 3, [9.0, 26.0]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: ichimoku.simd_by_assets([x, x[:2]], [9.0, 26.0]), ValueError, "Asset 1 expected 3 inputs, got 2"),
        (lambda: ichimoku.simd_by_assets([x, x], [9.0]), ValueError, "Expected 2 options, got 1"),
        # Over assets the data is judged before the options.
        (lambda: ichimoku.simd_by_assets([x, short], [30.0, 26.0]), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: ichimoku.simd_by_assets([x, x], [26.0, 9.0]), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: ichimoku.simd_by_options(x, []), ValueError, "No options provided"),
        (lambda: ichimoku.simd_by_options(x, [[9.0, 26.0]]), ValueError,
         "SIMD by options only supports 2, 4, 8, or 16 options. Got 1"),
        (lambda: ichimoku.simd_by_options(x[:2], [[9, 26], [9, 26]]), ValueError, "Expected 3 inputs, got 2"),
        (lambda: ichimoku.simd_by_options(x, [[9, 26, 1], [9, 26]]), ValueError,
         "Option set 0 expected 2 values, got 3"),
        (lambda: ichimoku.simd_by_options(x, [[0.5, 26], [9, 34]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
        (lambda: ichimoku.simd_by_options(x, [[9, 26], [-1, -5]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
        (lambda: ichimoku.simd_by_options(unequal, [[9, 26], [3, 5]]), RuntimeError,
         "SIMD by options calculation failed: InvalidInputs"),
    ]
    for call, exc, text in cases:
        raises(call, exc, text)


def test_min_data():
    assert ichimoku.min_data([9.0, 26.0]) == 78
    assert ichimoku.min_data([1.0, 2.5]) == 7
    assert ichimoku.min_data([3.0, 10.7]) == 31
    assert ichimoku.min_data([9.0, math.nan]) == ichimoku.min_data([9.0, -4.0]) == 0
    assert ichimoku.min_data([5.0, 1e19]) == 9999999999999999999
    assert ichimoku.min_data([9.0, 26.0, 100.0]) == 78
    raises(lambda: ichimoku.min_data([9.0]), ValueError, "Expected 2 options, got 1")


def test_wrapping_long_period_is_not_enough_data_in_every_form():
    # 2 x 6148914691236517888 + 6148914691236517888 passes 2^64 by 2048:
    # min_data answers the wrapped count, no form accepts that many bars.
    long = 6148914691236517888.0
    assert ichimoku.min_data([5.0, long]) == 2048
    x = bars(2048)
    raises(lambda: ichimoku.indicator(x, [5.0, long]), RuntimeError, "Indicator calculation failed: NotEnoughData")
    raises(lambda: ichimoku.simd_by_assets([x, x], [5.0, long]), RuntimeError,
           "SIMD by assets calculation failed: NotEnoughData")
    raises(lambda: ichimoku.simd_by_options(x, [[5.0, 26.0], [5.0, long]]), RuntimeError,
           "SIMD by options calculation failed: NotEnoughData")


@pytest.mark.parametrize("flags, arrays", [(None, 4), ([], 4), ([False], 4), ([True], 5), ([True, False], 5)])
def test_lagging_span_in_every_form(flags, arrays):
    x = bars(78)
    outs, _ = ichimoku.indicator(x, [9.0, 26.0], flags)
    assert [len(o) for o in outs] == [70, 53, 27, 27, 78][:arrays]
    if arrays == 5:
        assert np.array_equal(outs[4], x[2])
    lanes, _ = ichimoku.simd_by_assets([x, bars(90, 1)], [9.0, 26.0], flags)
    assert [len(o) for o in lanes[1]] == [82, 65, 39, 39, 90][:arrays]
    sets, _ = ichimoku.simd_by_options(x, [[9.0, 26.0], [2.5, 2.9]], flags)
    assert [len(o) for o in sets[1]] == [77, 77, 75, 75, 78][:arrays]
    assert np.array_equal(sets[1][0], sets[1][1])


def test_info_and_signatures():
    assert ichimoku.info() == {
        "name": "ichimoku", "full_name": "Ichimoku", "indicator_type": "Trend",
        "inputs": ["high", "low", "close"], "options": ["short_period", "long_period"],
        "outputs": ["conversion", "base", "leading_span_a", "leading_span_b"],
        "optional_outputs": ["lagging_span"],
        "display_groups": [
            {"id": "Conversion_Base", "label": "Tenkan-sel & Kijun-sen", "display_type": "Overlay",
             "outputs": ["conversion", "base"], "offset": None},
            {"id": "leading", "label": "Senkou Span A & Senkou Span B", "display_type": "Overlay",
             "outputs": ["leading_span_a", "leading_span_b"], "offset": "+long_period"},
            {"id": "close", "label": "Chikou Span", "display_type": "Price", "outputs": ["lagging_span"],
             "offset": "-long_period"}]}
    assert ichimoku.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                                "IchimokuState"]
    for f in (ichimoku.indicator, ichimoku.info, ichimoku.min_data, ichimoku.simd_by_assets,
              ichimoku.simd_by_options):
        assert own_doc(f) is None
    assert ichimoku.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs=None)"


def test_state_class():
    x = bars(120, 3)
    _, state = ichimoku.indicator([a[:80] for a in x], [9.0, 26.0])
    cls = type(state)
    assert cls.__name__ == "IchimokuState" and cls.__doc__ is None
    assert not hasattr(state, "get_info")
    assert [m for m in ("batch_indicator", "__getstate__", "__setstate__") if m in cls.__dict__] == [
        "batch_indicator", "__getstate__", "__setstate__"]
    assert cls.batch_indicator.__text_signature__ == "($self, inputs, optional_outputs=None)"
    with pytest.raises(TypeError):
        cls()
    saved = json.loads(state.__getstate__()["inner"])
    assert list(saved) == ["periods", "high", "low", "state"]
    assert saved["periods"] == [[9, 8], [26, 25], [52, 51]] and len(saved["high"]) == len(saved["low"]) == 51
    assert list(saved["state"]) == ["short_min_state", "short_max_state", "medium_min_state", "medium_max_state",
                                    "long_min_state", "long_max_state"]

    # Failed calls leave the state as it was.
    before = state.__getstate__()
    raises(lambda: state.batch_indicator([np.empty(0)] * 3), RuntimeError,
           "Indicator calculation failed: NotEnoughData")
    raises(lambda: state.batch_indicator([x[0][:3], x[1][:3], x[2][:2]]), RuntimeError,
           "Indicator calculation failed: InvalidInputs")
    raises(lambda: state.batch_indicator(x[:2]), ValueError, "Expected 3 inputs, got 2")
    raises(lambda: state.__setstate__({}), ValueError, "Missing 'inner' key in state")
    raises(lambda: state.__setstate__({"inner": 5}), TypeError, None)
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: .*missing field `periods`"):
        state.__setstate__({"inner": "{}"})
    broken = dict(saved, high=saved["high"][1:])
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: .*invalid state"):
        state.__setstate__({"inner": json.dumps(broken)})
    assert state.__getstate__() == before

    # One new bar, then the rest: the values of one call over all bars; a
    # state of other periods takes the saved one over, periods included.
    whole, whole_state = ichimoku.indicator(x, [9.0, 26.0], [True])
    one = state.batch_indicator([a[80:81] for a in x], [True])
    assert [len(o) for o in one] == [1, 1, 1, 1, 1]
    rest = state.batch_indicator([a[81:] for a in x])
    for k in range(4):
        assert np.array_equal(np.concatenate([one[k], rest[k]]), whole[k][-40:])
    _, other = ichimoku.indicator(bars(60, 4), [3.0, 15.0])
    other.__setstate__(state.__getstate__())
    assert other.__getstate__() == state.__getstate__() == whole_state.__getstate__()
