"""trendmode from Python: messages in check order, α in every form (NaN
refused), min_data, output selection, the description, the state class and
its saved form, and lanes that come back in the caller's order."""
import json
import math

import numpy as np
import pytest

import orvik

trendmode = orvik.indicators.trendmode
ALL = [True, True]


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def test_messages_in_check_order():
    x = series(60)
    cases = [
        (lambda: trendmode.indicator([x, x], [0.5, 0.5]), ValueError, "^Expected 1 inputs, got 2$"),
        (lambda: trendmode.indicator([x], []), ValueError, "^Expected 1 options, got 0$"),
        (lambda: trendmode.indicator([np.arange(120.0)[::2]], []), ValueError, "^Expected 1 options, got 0$"),
        (lambda: trendmode.indicator([np.arange(120.0)[::2]], [0.5]), TypeError,
         "^The given array is not contiguous or is misaligned.$"),
        (lambda: trendmode.indicator([x[:10]], [-0.5]), RuntimeError, "^Indicator calculation failed: InvalidOptions$"),
        (lambda: trendmode.indicator([x[:55]], [0.5]), RuntimeError, "^Indicator calculation failed: NotEnoughData$"),
        (lambda: trendmode.indicator([x], [0.5], "ab"), TypeError, "optional_outputs"),
        (lambda: trendmode.simd_by_assets([], [0.5]), ValueError, "^No assets provided$"),
        (lambda: trendmode.simd_by_assets([[x]], [0.5]), ValueError,
         r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 1$"),
        (lambda: trendmode.simd_by_assets([[x]] * 3, [0.5]), ValueError,
         r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3$"),
        (lambda: trendmode.simd_by_assets([[x], [x, x], [x, x], [x]], []), ValueError,
         "^Asset 1 expected 1 inputs, got 2$"),
        (lambda: trendmode.simd_by_assets([[x], [x]], []), ValueError, "^Expected 1 options, got 0$"),
        (lambda: trendmode.simd_by_assets([[x], [x[:10]]], [-0.1]), RuntimeError,
         "^SIMD by assets calculation failed: InvalidOptions$"),
        (lambda: trendmode.simd_by_assets([[x], [x[:55]]], [0.5]), RuntimeError,
         "^SIMD by assets calculation failed: NotEnoughData$"),
        (lambda: trendmode.simd_by_options([x], []), ValueError, "^No options provided$"),
        (lambda: trendmode.simd_by_options([x, x], [[0.5]] * 3), ValueError,
         r"^SIMD by options only supports 2, 4, 8, or 16 options. Got 3$"),
        (lambda: trendmode.simd_by_options([x, x], [[0.5], []]), ValueError, "^Expected 1 inputs, got 2$"),
        (lambda: trendmode.simd_by_options([x], [[0.5], [0.1], [], [0.2]]), ValueError,
         "^Option set 2 expected 1 values, got 0$"),
        (lambda: trendmode.simd_by_options([x[:10]], [[0.5], [0.1], [0.0], [1.0]]), RuntimeError,
         "^SIMD by options calculation failed: InvalidOptions$"),
        (lambda: trendmode.simd_by_options([x[:55]], [[0.5], [0.0]]), RuntimeError,
         "^SIMD by options calculation failed: NotEnoughData$"),
        (lambda: trendmode.min_data(None), TypeError, "options"),
        (lambda: trendmode.min_data("ab"), TypeError, "options"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc, match=text):
            call()
    assert [trendmode.min_data(o) for o in ([], [0.5], [2.0, 3.0], [math.nan])] == [56] * 4


@pytest.mark.parametrize("alpha, valid", [
    (0.0, True), (-0.0, True), (0, True), (0.07, True), (0.999, True),
    (1.0, False), (-0.1, False), (1.5, False), (math.nan, False), (math.inf, False), (-math.inf, False),
])
def test_alpha_in_every_form(alpha, valid):
    x = series(70)
    forms = [
        (lambda: trendmode.indicator([x], [alpha]), "Indicator calculation failed"),
        (lambda: trendmode.simd_by_assets([[x], [series(56, 1)]], [alpha]), "SIMD by assets calculation failed"),
        (lambda: trendmode.simd_by_options([x], [[0.3], [alpha]]), "SIMD by options calculation failed"),
    ]
    for call, message in forms:
        if valid:
            call()
        else:
            with pytest.raises(RuntimeError, match=f"^{message}: InvalidOptions$"):
                call()


def test_negative_zero_is_adaptive_and_kept():
    x = series(120, 2)
    zero, _ = trendmode.indicator([x], [0.0], ALL)
    negative, state = trendmode.indicator([x], [-0.0], ALL)
    assert all(np.array_equal(a, b) for a, b in zip(zero, negative))
    saved = json.loads(state.__getstate__()["inner"])
    assert math.copysign(1.0, saved["alpha"]) == -1.0
    assert saved["multipliers"] == [0.0, 0.0, 0.0]
    _, states = trendmode.simd_by_options([x], [[-0.0], [0.25]])
    saved = [json.loads(s.__getstate__()["inner"]) for s in states]
    assert math.copysign(1.0, saved[0]["alpha"]) == -1.0
    assert [s["multipliers"] for s in saved] == [[0, 0, 0], [0.875 ** 2, 1.5, 0.75 ** 2]]


@pytest.mark.parametrize("flags, lines", [
    (None, ["trendmode"]),
    ([], ["trendmode"]),
    ([True], ["trendmode", "cycle"]),
    ([False, True], ["trendmode", "peak"]),
    ([True, True, True], ["trendmode", "cycle", "peak"]),
])
def test_selection(flags, lines):
    x = series(80)
    full, _ = trendmode.indicator([x], [0.0], ALL)
    by_name = dict(zip(["trendmode", "cycle", "peak"], full))
    outs, state = trendmode.indicator([x], [0.0], flags)
    assert [len(o) for o in outs] == [25] * len(lines)
    for got, name in zip(outs, lines):
        assert np.array_equal(got, by_name[name])
    assert set(np.unique(outs[0])) <= {0.0, 1.0}
    assert [len(o) for o in state.batch_indicator([series(5, 1)], flags)] == [5] * len(lines)
    for call in (lambda: trendmode.simd_by_assets([[x], [series(56, 2)]], [0.0], flags),
                 lambda: trendmode.simd_by_options([x], [[0.0], [0.3]], flags)):
        outs, _ = call()
        assert all(len(lane) == len(lines) for lane in outs)


def test_fifty_six_bars_and_batches():
    outs, state = trendmode.indicator([series(56)], [0.2], ALL)
    assert [len(o) for o in outs] == [1, 1, 1]
    before = state.__getstate__()
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([np.empty(0)])
    with pytest.raises(ValueError, match="^Expected 1 inputs, got 2$"):
        state.batch_indicator([series(3), series(3)])
    assert state.__getstate__() == before
    assert [len(o) for o in state.batch_indicator([series(1, 1)], [False, True])] == [1, 1]


def test_description_and_state_class():
    assert trendmode.info() == {
        "name": "trendmode", "full_name": "Ehlers TrendMode", "indicator_type": "Trend",
        "inputs": ["real"], "options": ["alpha"], "outputs": ["trendmode"], "optional_outputs": ["cycle", "peak"],
        "display_groups": [
            {"id": "trendmode", "label": "Ehlers TrendMode", "display_type": "Indicator", "outputs": ["trendmode"],
             "offset": None},
            {"id": "trendmode_cycle", "label": "TrendMode CyberCycle", "display_type": "Indicator",
             "outputs": ["cycle"], "offset": None},
            {"id": "trendmode_peak", "label": "TrendMode Peak", "display_type": "Indicator", "outputs": ["peak"],
             "offset": None}]}
    first = trendmode.info()
    first["name"] = "changed"
    assert trendmode.info()["name"] == "trendmode"
    assert trendmode.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options",
                                 "TrendmodeState"]
    assert not trendmode.TrendmodeState.__doc__
    with pytest.raises(TypeError):
        trendmode.TrendmodeState()
    assert trendmode.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert trendmode.TrendmodeState.batch_indicator.__text_signature__ == "($self, inputs, optional_outputs=None)"


def test_saved_form_and_setstate():
    x = series(100, 3)
    _, state = trendmode.indicator([x[:80]], [0.25])
    saved = state.__getstate__()
    assert list(saved) == ["inner"]
    inner = json.loads(saved["inner"])
    assert saved["inner"].startswith('{"alpha":0.25,"multipliers":[0.765625,1.5,0.5625],"state":{"hd":')
    assert list(inner["state"]) == ["hd", "cc", "pk"]
    assert list(inner["state"]["cc"]) == ["price_buf", "smooth_buf", "cycle_prev", "cycle_prev2"]

    _, other = trendmode.indicator([series(60, 4)], [0.0])
    assert other.__setstate__({**saved, "note": "ignored"}) is None
    assert all(np.array_equal(a, b) for a, b in zip(state.batch_indicator([x[80:]], ALL),
                                                    other.batch_indicator([x[80:]], ALL)))
    assert state.__getstate__() == other.__getstate__()

    before = other.__getstate__()
    refusals = [
        ({}, ValueError, "^Missing 'inner' key in state$"),
        ({"inner": "{}"}, RuntimeError, "^Deserialization failed: missing field `alpha` at line 1 column 2$"),
        ({"inner": 3}, TypeError, "state"),
        ({"inner": before["inner"] + "x"}, RuntimeError, "^Deserialization failed: trailing characters"),
    ]
    for part, ring, field, bad, says in [("cc", "price_buf", "count", 3, "must be full"),
                                         ("cc", "smooth_buf", "index", 3, "index 3 is not below its length 3"),
                                         ("hd", "iq1_buf", "index", 7, "index 7 is not below its length 7"),
                                         ("hd", "detrender_buf", "count", 6, "`detrender_buf` count 6")]:
        broken = json.loads(before["inner"])
        broken["state"][part][ring][field] = bad
        refusals.append(({"inner": json.dumps(broken)}, RuntimeError, f"^Deserialization failed: .*{says}"))
    for arg, exc, pattern in refusals:
        with pytest.raises(exc, match=pattern):
            other.__setstate__(arg)
        assert other.__getstate__() == before
    other.__setstate__({"inner": before["inner"] + "\n"})
    assert other.__getstate__() == before
    # α and the triple are kept as read.
    odd = json.loads(before["inner"])
    odd["alpha"] = 1.5
    other.__setstate__({"inner": json.dumps(odd)})
    assert json.loads(other.__getstate__()["inner"])["alpha"] == 1.5


def test_lanes_in_caller_order():
    x = series(150, 5)
    outs, states = trendmode.simd_by_assets([[x], [x[70:]]], [0.0], ALL)
    assert [len(o) for o in outs[0]] == [95] * 3
    assert [len(o) for o in outs[1]] == [25] * 3
    assert all(type(s).__name__ == "TrendmodeState" for s in states)
    sets = [[0.0], [0.07], [0.0], [0.5]]
    outs, states = trendmode.simd_by_options([x], sets, ALL)
    back, back_states = trendmode.simd_by_options([x], sets[::-1], ALL)
    for i, alpha in enumerate(sets):
        single, _ = trendmode.indicator([x], alpha, ALL)
        assert all(np.array_equal(a, b) for a, b in zip(outs[i], single))
        assert all(np.array_equal(a, b) for a, b in zip(outs[i], back[3 - i]))
        assert states[i].__getstate__() == back_states[3 - i].__getstate__()
        assert json.loads(states[i].__getstate__()["inner"])["alpha"] == alpha[0]
