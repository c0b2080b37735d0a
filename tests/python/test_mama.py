"""mama from Python: messages in check order, the limits in every form,
min_data, output selection, the description, the state class and its saved
form, and option sets that come back in the caller's order."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

mama = orvik.indicators.mama
LINES = ["mama", "fama", "dc_period", "alpha"]


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def test_messages_in_check_order():
    x = series(30)
    good = [0.5, 0.05]
    cases = [
        (lambda: mama.indicator([x, x], [0.5, 0.05, 1.0]), ValueError, "^Expected 1 inputs, got 2$"),
        (lambda: mama.indicator([x], [0.5, 0.05, 1.0]), ValueError, "^Expected 2 options, got 3$"),
        (lambda: mama.indicator([x[:22]], [0.0, 0.05]), RuntimeError, "^Indicator calculation failed: InvalidOptions$"),
        (lambda: mama.indicator([x[:22]], good), RuntimeError, "^Indicator calculation failed: NotEnoughData$"),
        (lambda: mama.indicator([x], good, "ab"), TypeError, "optional_outputs"),
        (lambda: mama.indicator([np.arange(60.0)[::2]], good), TypeError,
         "^The given array is not contiguous or is misaligned.$"),
        (lambda: mama.simd_by_assets([], good), ValueError, "^No assets provided$"),
        (lambda: mama.simd_by_assets([[x]] * 3, good), ValueError,
         r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3$"),
        (lambda: mama.simd_by_assets([[x], [x], [x, x], [x]], [1.0]), ValueError, "^Asset 2 expected 1 inputs, got 2$"),
        (lambda: mama.simd_by_assets([[x], [x]], [1.0]), ValueError, "^Expected 2 options, got 1$"),
        (lambda: mama.simd_by_assets([[x], [x[:22]]], [0.05, 0.5]), RuntimeError,
         "^SIMD by assets calculation failed: NotEnoughData$"),
        (lambda: mama.simd_by_assets([[x], [x]], [0.05, 0.5]), RuntimeError,
         "^SIMD by assets calculation failed: InvalidOptions$"),
        (lambda: mama.simd_by_options([x], []), ValueError, "^No options provided$"),
        (lambda: mama.simd_by_options([x, x], [good] * 3), ValueError,
         r"^SIMD by options only supports 2, 4, 8, or 16 options. Got 3$"),
        (lambda: mama.simd_by_options([x, x], [good, [0.5]]), ValueError, "^Expected 1 inputs, got 2$"),
        (lambda: mama.simd_by_options([x], [good, [0.5]]), ValueError, "^Option set 1 expected 2 values, got 1$"),
        (lambda: mama.simd_by_options([x[:22]], [good, [0.05, 0.5]]), RuntimeError,
         "^SIMD by options calculation failed: NotEnoughData$"),
        (lambda: mama.simd_by_options([x], [good, [0.05, 0.5]]), RuntimeError,
         "^SIMD by options calculation failed: InvalidOptions$"),
        (lambda: mama.min_data(None), TypeError, "options"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc, match=text):
            call()
    assert [mama.min_data(o) for o in ([0.5, 0.05], [], [1.0, 2.0, 3.0], [0.0, 0.0])] == [23, 23, 23, 23]


@pytest.mark.parametrize("limits, valid", [
    ([0.5, 0.05], True), ([1.0, 0.999], True), ([1, 0.05], True),
    ([0.5, 0.5], False), ([0.0, -0.1], False), ([1.5, 0.1], False), ([0.5, 0.0], False),
    ([math.nan, 0.05], False), ([0.5, math.nan], False),
])
def test_limits_in_every_form(limits, valid):
    x = series(40)
    forms = [
        (lambda: mama.indicator([x], limits), "Indicator calculation failed"),
        (lambda: mama.simd_by_assets([[x], [series(30, 1)]], limits), "SIMD by assets calculation failed"),
        (lambda: mama.simd_by_options([x], [[0.3, 0.1], limits]), "SIMD by options calculation failed"),
    ]
    for call, message in forms:
        if valid:
            call()
        else:
            with pytest.raises(RuntimeError, match=f"^{message}: InvalidOptions$"):
                call()


@pytest.mark.parametrize("flags, lines", [
    (None, ["mama", "fama"]),
    ([], ["mama", "fama"]),
    ([True], ["mama", "fama", "dc_period"]),
    ([False, True], ["mama", "fama", "alpha"]),
    ([True, True, True], LINES),
])
def test_selection(flags, lines):
    x = series(40)
    full, _ = mama.indicator([x], [0.5, 0.05], [True, True])
    by_name = dict(zip(LINES, full))
    outs, state = mama.indicator([x], [0.5, 0.05], flags)
    assert [len(o) for o in outs] == [18] * len(lines)
    for got, name in zip(outs, lines):
        assert np.array_equal(got, by_name[name])
    assert [len(o) for o in state.batch_indicator([series(5, 1)], flags)] == [5] * len(lines)
    for call in (lambda: mama.simd_by_assets([[x], [series(23, 2)]], [0.5, 0.05], flags),
                 lambda: mama.simd_by_options([x], [[0.5, 0.05], [0.3, 0.1]], flags)):
        outs, _ = call()
        assert all(len(lane) == len(lines) for lane in outs)


def test_twenty_three_bars_and_empty_batch():
    (m, f), state = mama.indicator([series(23)], [0.5, 0.05])
    assert len(m) == len(f) == 1
    before = state.__getstate__()
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([np.empty(0)])
    assert state.__getstate__() == before
    assert [len(o) for o in state.batch_indicator([series(3, 1)])] == [3, 3]


def test_description_and_state_class():
    assert mama.info() == {
        "name": "mama", "full_name": "MESA Adaptive Moving Average", "indicator_type": "Trend",
        "inputs": ["real"], "options": ["fast_limit", "slow_limit"], "outputs": ["mama", "fama"],
        "optional_outputs": ["dc_period", "alpha"],
        "display_groups": [
            {"id": "mama", "label": "MAMA / FAMA", "display_type": "Overlay", "outputs": ["mama", "fama"],
             "offset": None},
            {"id": "mama_dc_period", "label": "MAMA Dominant Cycle Period", "display_type": "Indicator",
             "outputs": ["dc_period"], "offset": None},
            {"id": "mama_alpha", "label": "MAMA Alpha", "display_type": "Indicator", "outputs": ["alpha"],
             "offset": None}]}
    assert mama.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "MamaState"]
    assert not mama.MamaState.__doc__
    with pytest.raises(TypeError):
        mama.MamaState()
    assert mama.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert mama.simd_by_options.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert mama.MamaState.batch_indicator.__text_signature__ == "($self, inputs, optional_outputs=None)"
    for fn in (mama.indicator, mama.info, mama.min_data, mama.simd_by_assets, mama.simd_by_options):
        assert not own_doc(fn)


def test_saved_state_form_and_refused_limits():
    _, state = mama.indicator([series(40)], [0.5, 0.05])
    text = state.__getstate__()
    saved = json.loads(text["inner"])
    assert list(saved) == ["state", "fast_limit", "slow_limit"]
    assert list(saved["state"]) == ["hd", "prev_phase", "mama", "fama", "alpha"]
    assert text["inner"].endswith('"fast_limit":0.5,"slow_limit":0.05}')

    _, target = mama.indicator([series(60, 3)], [0.3, 0.1])
    before = target.__getstate__()
    for fast, slow in ((0.05, 0.5), (0.5, 0.5), (1.5, 0.1), (0.5, 0.0)):
        broken = dict(saved, fast_limit=fast, slow_limit=slow)
        with pytest.raises(RuntimeError, match="^Deserialization failed: invalid state"):
            target.__setstate__({"inner": json.dumps(broken)})
        assert target.__getstate__() == before
    for inner in ('{"state":' + json.dumps(saved["state"]) + ',"fast_limit":null,"slow_limit":0.05}',
                  "{}"):
        with pytest.raises(RuntimeError, match="^Deserialization failed: "):
            target.__setstate__({"inner": inner})
        assert target.__getstate__() == before
    with pytest.raises(RuntimeError, match="missing field `state`"):
        target.__setstate__({"inner": "{}"})
    with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
        target.__setstate__({})
    # The array form, and an integer limit.
    target.__setstate__({"inner": json.dumps([saved["state"], 1, 0.05])})
    assert json.loads(target.__getstate__()["inner"])["fast_limit"] == 1.0


def test_option_sets_in_caller_order():
    x = series(100, 4)
    sets = [[0.5, 0.05], [0.3, 0.1], [1.0, 0.999], [0.8, 0.01]]
    outs, states = mama.simd_by_options([x], sets, [True, True])
    back, back_states = mama.simd_by_options([x], sets[::-1], [True, True])
    for i, limits in enumerate(sets):
        assert [len(o) for o in outs[i]] == [78] * 4
        for a, b in zip(outs[i], back[3 - i]):
            assert np.array_equal(a, b, equal_nan=True)
        assert states[i].__getstate__() == back_states[3 - i].__getstate__()
        saved = json.loads(states[i].__getstate__()["inner"])
        assert [saved["fast_limit"], saved["slow_limit"]] == limits
        assert np.array_equal(outs[i][2], outs[0][2])  # the period does not depend on the limits
        single, _ = mama.indicator([x], limits, [True, True])
        for a, b in zip(outs[i], single):
            np.testing.assert_allclose(a, b, rtol=1e-10, atol=1e-10)
