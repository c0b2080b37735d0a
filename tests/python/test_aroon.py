"""The aroon and aroonosc submodules: surface, both message wordings and their
check orders, min_data, the oscillator's selections, and saved texts that
each state class reads from the other.

The cross-cutting properties (streaming, restored states, lanes against the
one-series call, corrupted states) are in test_properties.py.
"""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

aroon = orvik.indicators.aroon
aroonosc = orvik.indicators.aroonosc


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n)]


def test_surface():
    names = ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options"]
    assert aroon.__all__ == names + ["AroonState"]
    assert aroonosc.__all__ == names + ["AroonoscState"]
    assert aroon.info() == {
        "name": "aroon", "full_name": "Aroon", "indicator_type": "Trend", "inputs": ["high", "low"],
        "options": ["period"], "outputs": ["aroon_down", "aroon_up"], "optional_outputs": [],
        "display_groups": [{"id": "aroon", "label": "AROON", "display_type": "Indicator",
                            "outputs": ["aroon_down", "aroon_up"], "offset": None}],
    }
    assert aroonosc.info() == {
        "name": "aroonosc", "full_name": "Aroon Oscillator", "indicator_type": "Trend", "inputs": ["high", "low"],
        "options": ["period"], "outputs": ["aroonosc"], "optional_outputs": ["aroon_down", "aroon_up"],
        "display_groups": [
            {"id": "aroonosc", "label": "AROONOSC", "display_type": "Indicator", "outputs": ["aroonosc"],
             "offset": None},
            {"id": "aroon_down_aroon_up", "label": "Aroon", "display_type": "Indicator",
             "outputs": ["aroon_down", "aroon_up"], "offset": None},
        ],
    }
    assert own_doc(aroon.indicator).startswith("Calculate AROON (Aroon Trend Indicator)\n")
    assert aroon.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert not own_doc(aroonosc.indicator) and not own_doc(aroon.simd_by_options)
    assert own_doc(aroon.info).endswith("Get AROON indicator information")
    assert own_doc(aroon.min_data).endswith("Get minimum data length required for AROON calculation")
    assert "Calculate AROON (Aroon Trend Indicator) for multiple assets using SIMD operations" in \
        own_doc(aroon.simd_by_assets)
    assert "Calculate AROONOSC (Aroon Oscillator) for multiple assets using SIMD operations" in \
        own_doc(aroonosc.simd_by_assets)
    _, a = aroon.indicator(bars(20), [14.0])
    _, o = aroonosc.indicator(bars(20), [14.0])
    assert type(a).__name__ == "AroonState" and type(o).__name__ == "AroonoscState"
    assert type(a).__doc__ == "AROON State wrapper for Python"
    assert a.get_info() == "AROON State - internal state for Aroon Trend Indicator"
    assert not hasattr(o, "get_info")
    assert repr(a).startswith("<") and repr(o).startswith("<")
    for cls in (type(a), type(o)):
        with pytest.raises(TypeError):
            cls()


@pytest.mark.parametrize("call, exc, text", [
    # aroon: options counted before arrays, display texts, ValueError from indicator.
    (lambda x: aroon.indicator(x[:1], []), ValueError, "Expected 1 options, got 0"),
    (lambda x: aroon.indicator(x[:1], [14.0]), ValueError, "AROON requires 2 input arrays, got 1"),
    (lambda x: aroon.indicator(x, [14.0, 1.0]), ValueError, "Expected 1 options, got 2"),
    (lambda x: aroon.indicator(x, [0.5]), ValueError, "Calculation error: Invalid options provided"),
    (lambda x: aroon.indicator(x, [math.nan]), ValueError, "Calculation error: Invalid options provided"),
    (lambda x: aroon.indicator([a[:14] for a in x], [14.0]), ValueError,
     "Calculation error: Not enough data input parameter"),
    (lambda x: aroon.indicator([x[0], x[1][:10]], [5.0]), ValueError,
     "Calculation error: Invalid inputs provided for the indicator calculation"),
    (lambda x: aroon.min_data([]), ValueError, "Expected 1 options, got 0"),
    (lambda x: aroon.min_data([14.0, 1.0]), ValueError, "Expected 1 options, got 2"),
    (lambda x: aroon.simd_by_assets([x] * 3, [14.0]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
    (lambda x: aroon.simd_by_assets([], [14.0]), ValueError, "No assets provided"),
    (lambda x: aroon.simd_by_assets([x, x + [x[0]]], [14.0, 1.0]), ValueError, "Asset 1 expected 2 inputs, got 3"),
    (lambda x: aroon.simd_by_assets([x, [a[:14] for a in x]], [14.0]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda x: aroon.simd_by_assets([x, x], [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda x: aroon.simd_by_options(x + [x[0]], [[14.0], []]), ValueError, "Expected 2 inputs, got 3"),
    (lambda x: aroon.simd_by_options(x, [[14.0], [1.0], [14.0, 1.0], [2.0]]), ValueError,
     "Option set 2 expected 1 values, got 2"),
    (lambda x: aroon.simd_by_options(x, [[14.0], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    # aroonosc: arrays counted before options, kind names, RuntimeError.
    (lambda x: aroonosc.indicator(x[:1], []), ValueError, "Expected 2 inputs, got 1"),
    (lambda x: aroonosc.indicator(x, [14.0, 1.0]), ValueError, "Expected 1 options, got 2"),
    (lambda x: aroonosc.indicator(x, [0.5]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda x: aroonosc.indicator(x, [math.nan]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda x: aroonosc.indicator([a[:14] for a in x], [14.0]), RuntimeError,
     "Indicator calculation failed: NotEnoughData"),
    (lambda x: aroonosc.min_data([]), ValueError, "Expected 1 options, got 0"),
    (lambda x: aroonosc.simd_by_assets([x] * 5, [14.0]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 5"),
    (lambda x: aroonosc.simd_by_options(x, [[14.0], [1e20]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
])
def test_messages(call, exc, text):
    with pytest.raises(exc) as e:
        call(bars(30))
    assert str(e.value) == text


def test_min_data():
    for m in (aroon, aroonosc):
        assert [m.min_data([p]) for p in (14.0, 14.7, -2.0, math.nan, 0.5)] == [15, 15, 1, 1, 1]
        # p + 1 past the largest count, exactly.
        assert m.min_data([1e20]) == 2**64
    assert aroonosc.min_data([14.0, 99.0]) == 15
    (down, up), _ = aroon.indicator(bars(15), [14.0])
    assert len(down) == len(up) == 1


def test_oscillator_selections_and_aroon_lines():
    x = bars(60, 1)
    (down, up), _ = aroon.indicator(x, [10.0])
    for flags, lines in [(None, []), ([], []), ([False, False], []), ([True], [down]), ([False, True], [up]),
                         ([True, True], [down, up]), ([True, True, True], [down, up])]:
        outs, state = aroonosc.indicator(x, [10.0], flags)
        assert len(outs) == 1 + len(lines)
        assert np.array_equal(outs[0], up - down)
        for got, want in zip(outs[1:], lines):
            assert np.array_equal(got, want)
    # A batch selects its own lines, whatever the call that made the state chose.
    _, state = aroonosc.indicator([a[:40] for a in x], [10.0])
    more = state.batch_indicator([a[40:] for a in x], [True, True])
    assert [len(o) for o in more] == [20, 20, 20]
    assert np.array_equal(more[2], up[-20:])
    with pytest.raises(TypeError):
        aroonosc.indicator(x, [10.0], "yes")
    assert len(aroon.indicator(x, [10.0], [True, True])[0]) == 2


def test_state_errors_leave_the_state_unchanged():
    x = bars(40, 2)
    for m, batch_text, read_text in [
        (aroon, "Calculation error: Not enough data input parameter", "Deserialization error: "),
        (aroonosc, "Indicator calculation failed: NotEnoughData", "Deserialization failed: "),
    ]:
        _, state = m.indicator(x, [5.0])
        saved = state.__getstate__()
        with pytest.raises(RuntimeError) as e:
            state.batch_indicator([np.empty(0), np.empty(0)])
        assert str(e.value) == batch_text
        with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
            state.__setstate__({})
        with pytest.raises(RuntimeError) as e:
            state.__setstate__({"inner": "not json"})
        assert str(e.value).startswith(read_text)
        inner = json.loads(saved["inner"])
        inner["state"]["max_state"]["trail"] = inner["period"] + 1
        with pytest.raises(RuntimeError, match=r"max_state\.trail.* at line 1 column \d+$"):
            state.__setstate__({"inner": json.dumps(inner)})
        assert state.__getstate__() == saved
        assert list(json.loads(saved["inner"])) == ["high", "low", "state", "period", "multiplier"]


def test_each_class_reads_the_others_saved_text():
    x = bars(80, 3)
    (down, up), a = aroon.indicator([v[:50] for v in x], [9.0])
    outs, o = aroonosc.indicator([v[:30] for v in bars(30, 4)], [3.0])
    o.__setstate__({"inner": a.__getstate__()["inner"], "other": "ignored"})
    (d2, u2) = a.batch_indicator([v[50:] for v in x])
    osc, d3, u3 = o.batch_indicator([v[50:] for v in x], [True, True])
    assert np.array_equal(osc, u2 - d2) and np.array_equal(d3, d2) and np.array_equal(u3, u2)
    assert o.__getstate__() == a.__getstate__()
