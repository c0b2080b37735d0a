"""The Python surface of vortex: its check order and messages (the count
message names "Vortex", calculation errors carry the display text as a
ValueError from indicator and a RuntimeError from batch_indicator),
min_data, the selection of tr, the description and the saved state."""
import json

import numpy as np
import pytest

import orvik
from conftest import own_doc

vortex = orvik.indicators.vortex


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


WORKED = [np.array(v, dtype=np.float64) for v in ([10, 11, 12, 12], [8, 9, 9, 10], [9, 10, 11, 10])]


def test_worked_example_and_saved_text():
    outs, state = vortex.indicator(WORKED, [2.0], [True])
    assert [o.tolist() for o in outs] == [[1.2], [0.8], [2.0, 3.0, 2.0]]
    assert state.__getstate__() == {"inner": (
        '{"buffer":{"index":1,"capacity":2,"count":2,"prev_idx":0,"vecs":[[2.0,3.0],[[3.0,2.0],[3.0,2.0]]]},'
        '"vm_sums":[6.0,4.0],"prev_low_high":[10.0,12.0],"prev_close":10.0,"tr_sum":5.0,'
        # The sums' watch: the window's largest value 3, its power of two 4,
        # the newest bar holding it.
        '"watch":{"peak":4.0,"quiet":0,"since":0}}')}
    assert state.get_info() == "Vortex State - internal state for Vortex Indicator"


def test_selection_and_shortest_input():
    data = bars(15)
    outs, _ = vortex.indicator(data, [14.0])
    assert [len(o) for o in outs] == [0, 0]
    # The main lines keep their places though empty: tr is third.
    (up, down, tr), _ = vortex.indicator(data, [14.0], [True])
    assert (len(up), len(down), len(tr)) == (0, 0, 14)
    outs, _ = vortex.indicator(bars(20), [14.0], [False])
    assert [len(o) for o in outs] == [5, 5]


@pytest.mark.parametrize("call, exc, message", [
    (lambda d: vortex.indicator(d[:2], [14.0, 1.0]), ValueError, "Expected 1 options, got 2"),
    (lambda d: vortex.indicator(d[:2], [14.0]), ValueError, "Vortex requires 3 input arrays, got 2"),
    (lambda d: vortex.indicator(d, [0.5]), ValueError, "Calculation error: Invalid options provided"),
    (lambda d: vortex.indicator(d, [float("nan")]), ValueError, "Calculation error: Invalid options provided"),
    (lambda d: vortex.indicator([a[:14] for a in d], [14.0]), ValueError,
     "Calculation error: Not enough data input parameter"),
    (lambda d: vortex.indicator(d, [3.0], "abc"), TypeError, "optional_outputs"),
    (lambda d: vortex.min_data([]), ValueError, "Expected 1 options, got 0"),
    (lambda d: vortex.simd_by_assets([d] * 3, [14.0]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
    (lambda d: vortex.simd_by_assets([d, d[:2], d, d], [14.0]), ValueError, "Asset 1 expected 3 inputs, got 2"),
    (lambda d: vortex.simd_by_assets([[a[:10] for a in d]] * 2, [14.0]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda d: vortex.simd_by_assets([d, d], [float("nan")]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    # Every asset's series before the period, as the lanes check them.
    (lambda d: vortex.simd_by_assets([d, [a[:0] for a in d]], [float("nan")]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda d: vortex.simd_by_assets([d, [d[0], d[1][:20], d[2]]], [0.5]), RuntimeError,
     "SIMD by assets calculation failed: InvalidInputs"),
    (lambda d: vortex.simd_by_assets([[d[0], d[1][:20], d[2]], [a[:5] for a in d]], [14.0]), RuntimeError,
     "SIMD by assets calculation failed: InvalidInputs"),
    (lambda d: vortex.simd_by_options(d, [[14.0], [20.0, 1.0]]), ValueError, "Option set 1 expected 1 values, got 2"),
    (lambda d: vortex.simd_by_options(d, [[3.0], [float("nan")]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
])
def test_errors(call, exc, message):
    with pytest.raises(exc) as info:
        call(bars(30))
    assert message in str(info.value)


def test_min_data():
    assert vortex.min_data([14.0]) == 15
    for p in (0.5, 0.0, -3.0, float("nan")):
        assert vortex.min_data([p]) == 1
    assert vortex.min_data([1e30]) == vortex.min_data([float("inf")]) == 2**64


def test_batch_errors_leave_state_and_restore_continues():
    data = bars(60, 4)
    whole, _ = vortex.indicator(data, [9.0], [True])
    _, state = vortex.indicator([a[:30] for a in data], [9.0], [True])
    with pytest.raises(RuntimeError, match=r"^Calculation error: Not enough data input parameter$"):
        state.batch_indicator([np.array([])] * 3)
    with pytest.raises(ValueError, match="Vortex requires 3 input arrays, got 1"):
        state.batch_indicator([data[0]])
    saved = state.__getstate__()
    _, other = vortex.indicator(bars(40, 9), [3.0])
    other.__setstate__({**saved, "extra": "anything"})
    for s in (state, other):
        rest = s.batch_indicator([a[30:] for a in data], [True])
        assert rest[0].tolist() == whole[0][20:].tolist()
        assert rest[2].tolist() == whole[2][29:].tolist()


def test_setstate_refusals_keep_the_state():
    _, state = vortex.indicator(WORKED, [2.0])
    saved = state.__getstate__()
    with pytest.raises(ValueError, match="Missing 'inner' key in state"):
        state.__setstate__({})
    with pytest.raises(RuntimeError, match="Deserialization error: missing field `buffer`"):
        state.__setstate__({"inner": "{}"})
    with pytest.raises(TypeError):
        state.__setstate__({"inner": 5})
    broken = json.loads(saved["inner"])
    broken["buffer"]["index"] = 2
    with pytest.raises(RuntimeError, match="Deserialization error"):
        state.__setstate__({"inner": json.dumps(broken)})
    assert state.__getstate__() == saved


def test_description_and_docstrings():
    assert vortex.info() == {
        "name": "vortex", "full_name": "Vortex", "indicator_type": "Trend",
        "inputs": ["high", "low", "close"], "options": ["period"], "outputs": ["vi_up", "vi_down"],
        "optional_outputs": ["tr"],
        "display_groups": [
            {"id": "vortex", "label": "Vortex", "display_type": "Indicator", "outputs": ["vi_up", "vi_down"],
             "offset": None},
            {"id": "tr", "label": "True Range", "display_type": "Indicator", "outputs": ["tr"], "offset": None},
        ],
    }
    assert own_doc(vortex.info) == "Get Vortex indicator information"
    assert vortex.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert own_doc(vortex.indicator).startswith("Calculate Vortex Indicator\n")
    assert vortex.VortexState.__doc__ == "Vortex State wrapper for Python"
    assert vortex.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "VortexState"]
