"""The Python surface of trix and elderray: messages and their order, min_data,
descriptions, selections, and NaN periods refused in every form."""
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
NAN = float("nan")
U64_MAX = 2**64 - 1


def arr(*v):
    return np.array(v, dtype=np.float64)


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def hlc(n, seed=0):
    c = series(n, seed)
    return [c + 1.0, c - 1.0, c]


def raises(exc, message, f, *args):
    with pytest.raises(exc) as e:
        f(*args)
    assert str(e.value) == message


def test_worked_values_and_saved_text():
    out, state = ind.trix.indicator([arr(1, 2, 3, 4, 5, 6)], [1.0], [True, True, True])
    assert out[0].tolist() == [50.0, 100 / 3, 25.0, 20.0, 50 / 3]
    assert [len(o) for o in out] == [5, 6, 6, 5]
    assert state.__getstate__() == {
        "inner": '{"state":{"dema_state":{"ema1":6.0,"ema2":6.0},"ema3":6.0},"multipliers":[1.0,0.0]}'}
    c = arr(8, 8, 8, 16, 16)
    out, state = ind.elderray.indicator([c + 1, c - 1, c], [3.0], [True])
    assert [o.tolist() for o in out] == [[5.0, 3.0], [3.0, 1.0], [12.0, 14.0]]
    assert state.__getstate__() == {"inner": '{"multipliers":[0.5,0.5],"ema":14.0}'}


@pytest.mark.parametrize("name,flags,lengths", [
    ("trix", None, [1]), ("trix", [True, True, True], [1, 2, 3, 3]), ("trix", [False, False, True], [1, 3]),
    ("trix", [False, True, False, True], [1, 3]),
    ("elderray", None, [1, 1]), ("elderray", [], [1, 1]), ("elderray", [True], [1, 1, 1]),
    ("elderray", [False, True], [1, 1]),
])
def test_selection_at_the_minimum_length(name, flags, lengths):
    m = getattr(ind, name)
    n = m.min_data([2.0])
    inputs = [series(n)] if name == "trix" else hlc(n)
    out, _ = m.indicator(inputs, [2.0], flags)
    assert [len(o) for o in out] == lengths


def test_min_data():
    assert [ind.trix.min_data([p]) for p in (14.0, 14.9, 1.0, 0.5, NAN, 1e19)] == [41, 41, 2, U64_MAX, U64_MAX, U64_MAX]
    assert [ind.elderray.min_data([p]) for p in (14.0, 14.7, 0.5, NAN, math.inf)] == [15, 15, 1, 1, U64_MAX]
    for bad in ([], [1.0, 2.0]):
        raises(ValueError, "TRIX requires exactly 1 option: period", ind.trix.min_data, bad)
    raises(ValueError, "Expected 1 options, got 0", ind.elderray.min_data, [])


def test_messages_and_their_order():
    x = series(30)
    t, e = ind.trix, ind.elderray
    four = [[series(30, i)] for i in range(4)]
    four_hlc = [hlc(30, i) for i in range(4)]
    cases = [
        # trix counts its options before its arrays; elderray its arrays first.
        (ValueError, "Expected 1 options, got 2", t.indicator, [x, x], [1.0, 2.0]),
        (ValueError, "Expected 1 options, got 0", t.indicator, [x], []),
        (ValueError, "TRIX requires 1 input arrays, got 0", t.indicator, [], [2.0]),
        (ValueError, "Calculation error: Invalid options provided", t.indicator, [x], [0.9]),
        (ValueError, "Calculation error: Invalid options provided", t.indicator, [x], [NAN]),
        (ValueError, "Calculation error: Not enough data input parameter", t.indicator, [x[:7]], [3.0]),
        (ValueError, "Calculation error: Not enough data input parameter", t.indicator, [arr()], [3.0]),
        (RuntimeError, "SIMD by assets calculation failed: NotEnoughData", t.simd_by_assets, four, [0.9]),
        (RuntimeError, "SIMD by assets calculation failed: InvalidOptions", t.simd_by_assets, four, [NAN]),
        (RuntimeError, "SIMD by options calculation failed: InvalidOptions", t.simd_by_options, [x], [[3.0], [NAN]]),
        (ValueError, "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3", t.simd_by_assets, four[:3], [2.0]),
        (ValueError, "No assets provided", t.simd_by_assets, [], [2.0]),
        (ValueError, "Asset 1 expected 1 inputs, got 2", t.simd_by_assets, [[x], [x, x]], [2.0]),
        (ValueError, "Option set 1 expected 1 values, got 2", t.simd_by_options, [x], [[10.0], [20.0, 1.0]]),
        (ValueError, "Expected 1 inputs, got 2", t.simd_by_options, [x, x], [[10.0], [20.0, 1.0]]),
        (ValueError, "ElderRay requires 3 input arrays, got 2", e.indicator, [x, x], [1.0, 2.0]),
        (ValueError, "Invalid options: period >= 1", e.indicator, hlc(30), [0.9]),
        (RuntimeError, "ElderRay calculation error: Invalid options provided", e.indicator, hlc(30), [NAN]),
        (RuntimeError, "ElderRay calculation error: Not enough data input parameter", e.indicator, hlc(3), [3.0]),
        (RuntimeError, "SIMD by assets calculation failed: InvalidOptions", e.simd_by_assets, four_hlc, [0.9]),
        (RuntimeError, "SIMD by assets calculation failed: InvalidOptions", e.simd_by_assets, four_hlc, [NAN]),
        (RuntimeError, "SIMD by options calculation failed: InvalidOptions", e.simd_by_options, hlc(30),
         [[3.0], [NAN]]),
        (RuntimeError, "SIMD by options calculation failed: NotEnoughData", e.simd_by_options, hlc(3),
         [[0.5], [3.0]]),
        (ValueError, "Asset 1 expected 3 inputs, got 2", e.simd_by_assets, [hlc(9), [x, x]], [2.0]),
    ]
    for exc, message, f, *args in cases:
        raises(exc, message, f, *args)


def test_state_classes():
    _, ts = ind.trix.indicator([series(30)], [3.0])
    _, es = ind.elderray.indicator(hlc(30), [3.0])
    assert ts.get_info() == "TRIX State - internal state for Triple Exponential Oscillator"
    assert es.get_info() == "Elder-ray State - internal state for Elder-ray"
    assert repr(es) == "ElderRayState(internal)"
    assert repr(ts).startswith("<")
    assert type(ts).__doc__ == "TRIX State wrapper for Python"
    assert type(es).__doc__ == "Elder-ray State wrapper for Python"

    saved = ts.__getstate__()
    raises(RuntimeError, "Calculation error: Not enough data input parameter", ts.batch_indicator, [arr()])
    raises(ValueError, "TRIX requires 1 input arrays, got 2", ts.batch_indicator, [arr(1), arr(1)])
    assert ts.__getstate__() == saved
    raises(RuntimeError, "Calculation error: Not enough data input parameter", es.batch_indicator,
           [arr(), arr(), arr()])
    raises(ValueError, "Missing 'inner' key in state", es.__setstate__, {})
    for s, field in ((ts, "state"), (es, "multipliers")):
        with pytest.raises(RuntimeError) as err:
            s.__setstate__({"inner": "{}"})
        assert str(err.value).startswith(f"Deserialization error: missing field `{field}`")


def test_descriptions():
    ti, ei = ind.trix.info(), ind.elderray.info()
    assert (ti["full_name"], ti["optional_outputs"]) == ("Triple Exponential Oscillator (TRIX)", ["tema", "dema", "ema"])
    assert [(g["id"], g["label"], g["display_type"]) for g in ti["display_groups"]] == [
        ("trix", "TRIX", "Indicator"), ("tema_dema_ema", "EMAs", "Overlay")]
    assert (ei["inputs"], ei["outputs"], ei["optional_outputs"]) == (["high", "low", "close"], ["bull", "bear"], ["ema"])
    assert [(g["id"], g["label"], g["display_type"]) for g in ei["display_groups"]] == [
        ("elderray", "Elder-ray", "Indicator"), ("ema", "EMA", "Overlay")]
    # No text of their own beside the signature and what help() tells of every function.
    for f in (ind.elderray.indicator, ind.elderray.min_data, ind.trix.simd_by_options):
        assert own_doc(f) is None and f.__text_signature__
    assert "Calculate TRIX (Triple Exponential Oscillator)" in own_doc(ind.trix.indicator)
    assert "trix.simd_by_assets(inputs, [14.0], None)" in own_doc(ind.trix.simd_by_assets)


def test_option_sets_join_when_their_warm_up_ends():
    x = series(40, 3)
    outs, states = ind.trix.simd_by_options([x], [[5.0], [2.0]], [True, True, True])
    for (p, o, s) in zip((5.0, 2.0), outs, states):
        want, ws = ind.trix.indicator([x], [p], [True, True, True])
        assert all(np.array_equal(a, b) for a, b in zip(o, want))
        assert s.__getstate__() == ws.__getstate__()
