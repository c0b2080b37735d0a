"""The Python surface of the cyber cycle and the Hilbert transform: the
second wording's messages in each function's check order (α and NaN periods
refused), min_data (7 whatever the options; P + 8 exactly past the largest
count), the selections, the saved state's key orders and its refusals (rings
that are not full, positions outside them), the descriptions and the bare
text signatures."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

cybercycle = orvik.indicators.cybercycle
hilbert = orvik.indicators.hilberttransform
NAN = float("nan")


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def test_cybercycle_check_order_and_messages():
    x = series(30)
    cases = [
        (lambda: cybercycle.indicator([x, x], [0.1, 0.2]), ValueError, "Expected 1 inputs, got 2"),
        (lambda: cybercycle.indicator([x], []), ValueError, "Expected 1 options, got 0"),
        (lambda: cybercycle.indicator([x], [0.1, 0.2]), ValueError, "Expected 1 options, got 2"),
        (lambda: cybercycle.indicator([x], [0.07], "abc"), TypeError,
         "argument 'optional_outputs': 'str' object is not accepted as a list"),
        (lambda: cybercycle.indicator([x[:6]], [0.07]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: cybercycle.indicator([x[:6]], [0.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: cybercycle.indicator([x], [1.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: cybercycle.indicator([x[:3]], [NAN]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: cybercycle.simd_by_assets([[x]] * 3, [0.07]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: cybercycle.simd_by_assets([[x], [x], [x, x], [x]], [0.07]), ValueError,
         "Asset 2 expected 1 inputs, got 2"),
        (lambda: cybercycle.simd_by_assets([[x], [x[:6]]], [NAN]), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: cybercycle.simd_by_assets([[x], [x[:6]]], [0.5]), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: cybercycle.simd_by_options([x], []), ValueError, "No options provided"),
        (lambda: cybercycle.simd_by_options([x], [[0.1], [0.2], [0.3, 0.4], [0.5]]), ValueError,
         "Option set 2 expected 1 values, got 2"),
        (lambda: cybercycle.simd_by_options([x[:6]], [[0.5], [NAN]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
        (lambda: cybercycle.simd_by_options([x[:6]], [[0.5], [0.2]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
    ]
    for call, exc, message in cases:
        with pytest.raises(exc) as info:
            call()
        assert str(info.value) == message


def test_hilbert_check_order_and_messages():
    x = series(60)
    cases = [
        (lambda: hilbert.indicator([x, x], [10.0]), ValueError, "Expected 1 inputs, got 2"),
        (lambda: hilbert.indicator([x], [10.0]), ValueError, "Expected 2 options, got 1"),
        (lambda: hilbert.indicator([x], [10.0, 48.0], "abc"), TypeError,
         "argument 'optional_outputs': 'str' object is not accepted as a list"),
        (lambda: hilbert.indicator([x[:55]], [10.0, 48.0]), RuntimeError,
         "Indicator calculation failed: NotEnoughData"),
        (lambda: hilbert.indicator([x[:55]], [0.5, 48.0]), RuntimeError,
         "Indicator calculation failed: InvalidOptions"),
        (lambda: hilbert.indicator([x], [10.0, NAN]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: hilbert.simd_by_assets([], [10.0, 48.0]), ValueError, "No assets provided"),
        (lambda: hilbert.simd_by_assets([[x]] * 3, [10.0, 48.0]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: hilbert.simd_by_assets([[x], [x], [x, x], [x]], [10.0, 48.0]), ValueError,
         "Asset 2 expected 1 inputs, got 2"),
        (lambda: hilbert.simd_by_assets([[x], [x]], [10.0]), ValueError, "Expected 2 options, got 1"),
        (lambda: hilbert.simd_by_assets([[x], [x[:55]]], [NAN, 48.0]), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: hilbert.simd_by_assets([[x], [x]], [NAN, 48.0]), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: hilbert.simd_by_options([x], []), ValueError, "No options provided"),
        (lambda: hilbert.simd_by_options([x], [[10.0, 48.0]] * 5), ValueError,
         "SIMD by options only supports 2, 4, 8, or 16 options. Got 5"),
        (lambda: hilbert.simd_by_options([x, x], [[10.0, 48.0]] * 2), ValueError, "Expected 1 inputs, got 2"),
        (lambda: hilbert.simd_by_options([x], [[10.0, 48.0], [10.0]]), ValueError,
         "Option set 1 expected 2 values, got 1"),
        (lambda: hilbert.simd_by_options([x[:55]], [[3.0, NAN], [10.0, 48.0]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
        (lambda: hilbert.simd_by_options([x], [[3.0, 3.0], [NAN, 48.0]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
    ]
    for call, exc, message in cases:
        with pytest.raises(exc) as info:
            call()
        assert str(info.value) == message


@pytest.mark.parametrize("m, options, expected", [
    (cybercycle, [], 7), (cybercycle, [0.5], 7), (cybercycle, [5, 6, 7], 7), (cybercycle, [NAN], 7),
    (hilbert, [10, 48], 56), (hilbert, [48, 10.7], 56), (hilbert, [0.5, 0.2], 8), (hilbert, [50, NAN], 58),
    (hilbert, [NAN, 50], 58), (hilbert, [NAN, NAN], 8), (hilbert, [10, 48, 500], 56),
    (hilbert, [1e20, 3.0], 2**64 - 1 + 8), (hilbert, [math.inf, 3.0], 2**64 - 1 + 8),
])
def test_min_data(m, options, expected):
    assert m.min_data(options) == expected


def test_min_data_refusals():
    with pytest.raises(TypeError, match="argument 'options'"):
        cybercycle.min_data("abc")
    with pytest.raises(ValueError, match="^Expected 2 options, got 1$"):
        hilbert.min_data([10.0])


def test_selections_and_lengths():
    x = series(100)
    for flags, count in [(None, 1), ([], 1), ([False], 1), ([True], 2), ([True, False, True], 2)]:
        outs, _ = cybercycle.indicator([x], [0.07], flags)
        assert [len(o) for o in outs] == [94] * count
    outs, _ = cybercycle.indicator([x], [0.07], [True])
    assert np.array_equal(outs[1][1:], outs[0][:-1])
    for flags, lengths in [(None, [73, 73]), ([], [73, 73]), ([True], [73, 73, 80]), ([False, True], [73, 73, 90]),
                           ([True, True], [73, 73, 80, 90]), ([True, True, True], [73, 73, 80, 90])]:
        outs, _ = hilbert.indicator([x], [20.0, 10.0], flags)
        assert [len(o) for o in outs] == lengths
    outs, _ = hilbert.indicator([x[:56]], [10.0, 48.0], [True, True])
    assert [len(o) for o in outs] == [1, 1, 8, 8]
    outs, _ = hilbert.simd_by_options([x], [[10.0, 48.0], [20.0, 10.0]])
    assert [len(o[0]) for o in outs] == [45, 73]
    outs, _ = cybercycle.simd_by_options([x[:7]], [[0.1], [0.9]], [True])
    assert [[len(o) for o in s] for s in outs] == [[1, 1], [1, 1]]


def test_batch_indicator_streams_and_an_empty_batch_changes_nothing():
    x = series(120, 1)
    for m, options, flags in [(cybercycle, [0.2], [True]), (hilbert, [20.0, 10.0], [True, True])]:
        whole, _ = m.indicator([x], options, flags)
        _, state = m.indicator([x[:60]], options, flags)
        saved = state.__getstate__()
        with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
            state.batch_indicator([np.array([])])
        assert state.__getstate__() == saved
        rest = state.batch_indicator([x[60:]], flags)
        assert all(np.array_equal(r, w[len(w) - 60:]) for r, w in zip(rest, whole))


def test_saved_states_key_orders_and_restoring():
    x = series(80, 2)
    for m, options, first in [(cybercycle, [0.07], ["multipliers", "state"]),
                              (hilbert, [10.0, 20.0], ["state", "multipliers"])]:
        _, a = m.indicator([x[:40]], options)
        _, b = m.indicator([x[:30]], [0.5] if m is cybercycle else [5.0, 5.0])
        saved = a.__getstate__()
        assert list(saved) == ["inner"]
        assert list(json.loads(saved["inner"])) == first
        assert " " not in saved["inner"]
        b.__setstate__({**saved, "note": "ignored"})
        assert all(np.array_equal(p, q) for p, q in zip(a.batch_indicator([x[40:]]), b.batch_indicator([x[40:]])))
        assert a.__getstate__() == b.__getstate__()


def _broken_rings(inner, m):
    """The saved text with one ring's position or count broken, per ring."""
    rings = ([("price_buf", 4), ("smooth_buf", 3)] if m is cybercycle else [("buffer", 7)])
    for ring, n in rings:
        for field, bad, says in [("index", n, f"index {n} is not below its length {n}"),
                                 ("count", n - 1, "must be full"), ("count", n + 1, f"exceeds its length {n}")]:
            broken = json.loads(inner)
            broken["state"][ring][field] = bad
            yield json.dumps(broken), says


def test_setstate_refusals_keep_the_state():
    x = series(60, 3)
    for m, options in [(cybercycle, [0.07]), (hilbert, [10.0, 20.0])]:
        _, state = m.indicator([x], options)
        saved = state.__getstate__()
        refusals = [
            ({}, ValueError, "^Missing 'inner' key in state$"),
            ({"inner": "x"}, RuntimeError, "^Deserialization failed: "),
            ({"inner": 1}, TypeError, "argument 'state'"),
            ({"inner": "{}"}, RuntimeError, "^Deserialization failed: missing field `"
             + ("multipliers" if m is cybercycle else "state") + "` at line 1 column 2$"),
        ]
        refusals += [({"inner": text}, RuntimeError, f"^Deserialization failed: .*{says}.* at line 1 column ")
                     for text, says in _broken_rings(saved["inner"], m)]
        for arg, exc, pattern in refusals:
            with pytest.raises(exc, match=pattern):
                state.__setstate__(arg)
            assert state.__getstate__() == saved
        # A NaN reaches the saved text as null, and reads back as NaN.
        y = x.copy()
        y[-1] = NAN
        _, nan_state = m.indicator([y], options)
        assert "null" in nan_state.__getstate__()["inner"]
        state.__setstate__(nan_state.__getstate__())
        assert state.__getstate__() == nan_state.__getstate__()


def test_lane_states_continue_like_the_one_series_state():
    x = series(100, 4)
    outs, states = cybercycle.simd_by_assets([[x], [x[50:]]], [0.07], [True])
    single, single_state = cybercycle.indicator([x], [0.07], [True])
    assert all(np.array_equal(p, q) for p, q in zip(outs[0], single))
    # Runs of 50 then 43 bars: the rings stand where the last run left them.
    ring = json.loads(states[0].__getstate__()["inner"])["state"]["price_buf"]
    assert (ring["index"], ring["count"]) == (43 % 4, 4)
    more = series(20, 5)
    assert all(np.array_equal(p, q) for p, q in zip(states[0].batch_indicator([more], [True]),
                                                    single_state.batch_indicator([more], [True])))


def test_descriptions_and_bare_signatures():
    assert cybercycle.info() == {
        "name": "cybercycle", "full_name": "Ehlers CyberCycle", "indicator_type": "Cycle", "inputs": ["real"],
        "options": ["alpha"], "outputs": ["cybercycle"], "optional_outputs": ["trigger"],
        "display_groups": [{"id": "cybercycle", "label": "Ehlers Cyber Cycle", "display_type": "Indicator",
                            "outputs": ["cybercycle", "trigger"], "offset": None}],
    }
    assert hilbert.info() == {
        "name": "hilberttransform", "full_name": "Hilbert Transform", "indicator_type": "Math", "inputs": ["real"],
        "options": ["ss_period", "hp_period"], "outputs": ["in_phase", "quadrature"],
        "optional_outputs": ["roofing", "highpass"],
        "display_groups": [{"id": "hilberttransform", "label": "Hilbert Transform", "display_type": "Indicator",
                            "outputs": ["in_phase", "quadrature", "roofing", "highpass"], "offset": None}],
    }
    for m, cls in [(cybercycle, "CybercycleState"), (hilbert, "HilberttransformState")]:
        assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
        for fn in ("indicator", "simd_by_assets", "simd_by_options"):
            assert own_doc(getattr(m, fn)) is None
            assert getattr(m, fn).__text_signature__ == "(inputs, options, optional_outputs=None)"
        assert m.min_data.__text_signature__ == "(options)"
        assert m.info.__text_signature__ == "()"
        state_class = getattr(m, cls)
        assert state_class.__doc__ is None
        assert state_class.batch_indicator.__text_signature__ == "($self, inputs, optional_outputs=None)"
        assert state_class.__setstate__.__text_signature__ == "($self, state)"
        with pytest.raises(TypeError):
            state_class()
