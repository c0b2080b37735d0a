"""The Python surface of the cycle filters (highpass, supersmoother,
roofingfilter): the second wording's messages in each function's check order,
NaN periods refused, min_data with its documented wrap, the selection of the
roofing filter's high-pass line, the saved state and its refusals, the
descriptions and the bare text signatures."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

highpass = orvik.indicators.highpass
supersmoother = orvik.indicators.supersmoother
roofingfilter = orvik.indicators.roofingfilter
NAN = float("nan")


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


ONE_PERIOD = [(highpass, "HighpassState"), (supersmoother, "SupersmootherState")]
ALL = [highpass, supersmoother, roofingfilter]


def options_of(m, period=10.0):
    return [period, period] if m is roofingfilter else [period]


@pytest.mark.parametrize("m", ALL, ids=lambda m: m.__name__)
def test_check_order_and_messages(m):
    x = series(30)
    k = len(options_of(m))
    cases = [
        # (call, exception, message): counts, then contiguity, then the core.
        (lambda: m.indicator([x, x], options_of(m)), ValueError, "Expected 1 inputs, got 2"),
        (lambda: m.indicator([], []), ValueError, "Expected 1 inputs, got 0"),
        (lambda: m.indicator([x], [10.0] * (k + 1)), ValueError, f"Expected {k} options, got {k + 1}"),
        (lambda: m.indicator([x[::2]], [10.0] * (k + 1)), ValueError, f"Expected {k} options, got {k + 1}"),
        (lambda: m.indicator([x[::2]], options_of(m)), TypeError,
         "The given array is not contiguous or is misaligned."),
        (lambda: m.indicator([x], options_of(m), "abc"), TypeError,
         "argument 'optional_outputs': 'str' object is not accepted as a list"),
        (lambda: m.indicator([x[:10]], options_of(m)), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: m.indicator([x[:0:2]], options_of(m)), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: m.indicator([x], options_of(m, 0.0)), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: m.indicator([x], options_of(m, NAN)), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: m.indicator([x[:3]], options_of(m, NAN)), RuntimeError,
         "Indicator calculation failed: InvalidOptions"),
        (lambda: m.indicator([x], options_of(m, math.inf)), RuntimeError,
         "Indicator calculation failed: NotEnoughData"),
        (lambda: m.simd_by_assets([], options_of(m)), ValueError, "No assets provided"),
        (lambda: m.simd_by_assets([[x]] * 3, options_of(m)), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: m.simd_by_assets([[x], [x, x]], [1.0] * (k + 1)), ValueError, "Asset 1 expected 1 inputs, got 2"),
        (lambda: m.simd_by_assets([[x], [x]], [1.0] * (k + 1)), ValueError, f"Expected {k} options, got {k + 1}"),
        (lambda: m.simd_by_assets([[x], [x[::2]]], options_of(m)), TypeError,
         "The given array is not contiguous or is misaligned."),
        (lambda: m.simd_by_assets([[x], [x]], options_of(m), "abc"), TypeError,
         "argument 'optional_outputs': 'str' object is not accepted as a list"),
        (lambda: m.simd_by_assets([[x], [x[:0]]], options_of(m, 0.5)), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: m.simd_by_assets([[x], [x]], options_of(m, 0.5)), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: m.simd_by_assets([[x], [x]], options_of(m, NAN)), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: m.simd_by_options([x], []), ValueError, "No options provided"),
        (lambda: m.simd_by_options([x], [options_of(m)] * 3), ValueError,
         "SIMD by options only supports 2, 4, 8, or 16 options. Got 3"),
        (lambda: m.simd_by_options([x, x], [options_of(m)] * 2), ValueError, "Expected 1 inputs, got 2"),
        (lambda: m.simd_by_options([x], [options_of(m), [1.0] * (k + 1)]), ValueError,
         f"Option set 1 expected {k} values, got {k + 1}"),
        (lambda: m.simd_by_options([x[::2]], [options_of(m)] * 2), TypeError,
         "The given array is not contiguous or is misaligned."),
        (lambda: m.simd_by_options([x], [options_of(m, 0.5), options_of(m, 40.0)]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
        (lambda: m.simd_by_options([x], [options_of(m, 0.5), options_of(m, 10.0)]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
        (lambda: m.simd_by_options([x], [options_of(m, 3.0), options_of(m, NAN)]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
    ]
    for call, exc, message in cases:
        with pytest.raises(exc) as info:
            call()
        assert str(info.value) == message


def test_roofing_period_checks_take_the_larger_period_a_nan_one_ignored():
    x = series(30)
    for options, message in [([NAN, 30.0], "NotEnoughData"), ([NAN, 20.0], "InvalidOptions"),
                             ([0.5, 30.0], "NotEnoughData"), ([20.0, 0.5], "InvalidOptions")]:
        with pytest.raises(RuntimeError, match=f"^SIMD by assets calculation failed: {message}$"):
            roofingfilter.simd_by_assets([[x], [x]], options)
        with pytest.raises(RuntimeError, match=f"^SIMD by options calculation failed: {message}$"):
            roofingfilter.simd_by_options([x], [[3.0, 3.0], options])
    for options in ([NAN, 3.0], [3.0, NAN], [0.5, 3.0], [3.0, 0.5]):
        with pytest.raises(RuntimeError, match="^Indicator calculation failed: InvalidOptions$"):
            roofingfilter.indicator([x], options)


@pytest.mark.parametrize("m, options, expected", [
    (highpass, [10.0], 11), (supersmoother, [10.7], 11), (highpass, [0.5], 1), (highpass, [-3.0], 1),
    (supersmoother, [NAN], 1), (highpass, [1e20], 0), (supersmoother, [math.inf], 0), (highpass, [10.0, 99.0], 11),
    (roofingfilter, [10.0, 48.0], 49), (roofingfilter, [48.0, 10.0], 49), (roofingfilter, [NAN, 20.0], 21),
    (roofingfilter, [20.0, NAN], 21), (roofingfilter, [NAN, NAN], 1), (roofingfilter, [3.0, 1e20, 5.0], 0),
])
def test_min_data(m, options, expected):
    assert m.min_data(options) == expected


def test_min_data_with_too_few_options():
    for m, options, message in [(highpass, [], "Expected 1 options, got 0"),
                                (roofingfilter, [10.0], "Expected 2 options, got 1")]:
        with pytest.raises(ValueError, match=f"^{message}$"):
            m.min_data(options)


def test_shortest_input_and_roofing_selection():
    x = series(60)
    for m, _ in ONE_PERIOD:
        outs, state = m.indicator([x[:11]], [10.0])
        assert [len(o) for o in outs] == [1]
        assert type(state).__name__ == f"{m.__name__.capitalize()}State"
    for flags, lengths in [(None, [12]), ([], [12]), ([False], [12]), ([False, True], [12]), ([True], [12, 50]),
                           ([True, False], [12, 50])]:
        outs, _ = roofingfilter.indicator([x], [48.0, 10.0], flags)
        assert [len(o) for o in outs] == lengths
        outs, _ = roofingfilter.simd_by_assets([[x], [x[5:]]], [48.0, 10.0], flags)
        assert [[len(o) for o in a] for a in outs] == [lengths, [n - 5 for n in lengths]]
    outs, _ = roofingfilter.simd_by_options([x[:50]], [[10.0, 4.0], [4.0, 10.0], [3.0, 3.0], [20.0, 20.0]], [True])
    assert [[len(o) for o in s] for s in outs] == [[40, 46], [40, 40], [47, 47], [30, 30]]


def test_batch_indicator_streams_and_an_empty_batch_changes_nothing():
    x = series(80, 1)
    whole, _ = roofingfilter.indicator([x], [8.0, 20.0], [True])
    _, state = roofingfilter.indicator([x[:40]], [8.0, 20.0], [True])
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([np.array([])])
    with pytest.raises(ValueError, match="^Expected 1 inputs, got 2$"):
        state.batch_indicator([x, x])
    rest = state.batch_indicator([x[40:]], [True])
    assert isinstance(rest, list)
    assert np.array_equal(rest[0], whole[0][20:]) and np.array_equal(rest[1], whole[1][20:])
    assert len(state.batch_indicator([x[:3]])) == 1


def test_saved_state_restores_and_adopts_the_multipliers_it_reads():
    x = series(60, 2)
    _, ten = highpass.indicator([x[:30]], [10.0])
    _, twenty = highpass.indicator([x[:30]], [20.0])
    saved = twenty.__getstate__()
    assert list(saved) == ["inner"]
    assert list(json.loads(saved["inner"])) == ["multipliers", "state"]
    ten.__setstate__({**saved, "note": "ignored"})
    assert np.array_equal(ten.batch_indicator([x[30:]])[0], twenty.batch_indicator([x[30:]])[0])
    assert ten.__getstate__() == twenty.__getstate__()


def test_setstate_refusals_keep_the_state():
    _, state = supersmoother.indicator([series(20)], [5.0])
    saved = state.__getstate__()
    _, other = highpass.indicator([series(20)], [5.0])
    refusals = [
        ({}, ValueError, "^Missing 'inner' key in state$"),
        ({"inner": "not json"}, RuntimeError, "^Deserialization failed: "),
        ({"inner": 5}, TypeError, "argument 'state'"),
        ({"inner": saved["inner"], "other": 1}, TypeError, "argument 'state'"),
        ({"inner": other.__getstate__()["inner"]}, RuntimeError, "^Deserialization failed: .*a tuple of size 3"),
        ({"inner": saved["inner"].replace('"y2":', '"y2":true,"z":')}, RuntimeError,
         "^Deserialization failed: invalid type: boolean `true`, expected f64"),
    ]
    for arg, exc, pattern in refusals:
        with pytest.raises(exc, match=pattern):
            state.__setstate__(arg)
        assert state.__getstate__() == saved


def test_descriptions_and_bare_signatures():
    assert roofingfilter.info() == {
        "name": "roofingfilter", "full_name": "Ehlers Roofing Filter", "indicator_type": "Math",
        "inputs": ["real"], "options": ["ss_period", "hp_period"], "outputs": ["roofing"],
        "optional_outputs": ["highpass"],
        "display_groups": [{"id": "roofing", "label": "Ehlers Roofing Filter", "display_type": "Indicator",
                            "outputs": ["roofing", "highpass"], "offset": None}],
    }
    assert highpass.info()["full_name"] == "Ehlers High Pass Filter"
    assert highpass.info()["display_groups"] == [
        {"id": "highpass", "label": "Ehlers High Pass", "display_type": "Indicator", "outputs": ["highpass"],
         "offset": None}]
    assert supersmoother.info()["display_groups"][0]["display_type"] == "Overlay"
    assert supersmoother.info()["indicator_type"] == "Math"
    for m, cls in [*ONE_PERIOD, (roofingfilter, "RoofingfilterState")]:
        assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
        for fn in ("indicator", "simd_by_assets", "simd_by_options"):
            assert own_doc(getattr(m, fn)) is None
            assert getattr(m, fn).__text_signature__ == "(inputs, options, optional_outputs=None)"
        assert m.min_data.__text_signature__ == "(options)"
        state_class = getattr(m, cls)
        assert state_class.__doc__ is None
        assert state_class.__module__ == "builtins"
        assert state_class.batch_indicator.__text_signature__ == "($self, inputs, optional_outputs=None)"
        with pytest.raises(TypeError):
            state_class()
