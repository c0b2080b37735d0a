"""msw and adaptivemsw from Python: messages in each function's check order,
NaN periods refused in every form, min_data (msw's wrap, its refusal of an
empty list), output lengths and selection, descriptions and text signatures,
and saved states: refused when they cannot be continued, the object keeping
its old state."""
import json
import math
import re

import numpy as np
import pytest

import orvik

msw = orvik.indicators.msw
amsw = orvik.indicators.adaptivemsw
NAN = float("nan")


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def raises(cases):
    for call, exc, text in cases:
        with pytest.raises(exc, match="^" + re.escape(text) + "$"):
            call()


def test_msw_check_order_and_messages():
    x = series(30)
    raises([
        (lambda: msw.indicator([x, x], [14.0]), ValueError, "Expected 1 inputs, got 2"),
        (lambda: msw.indicator([x], [14.0, 3.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: msw.indicator([x[::2]], [14.0, 3.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: msw.indicator([x[::2]], [14.0]), TypeError, "The given array is not contiguous or is misaligned."),
        (lambda: msw.indicator([x[:14]], [14.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: msw.indicator([x], [0.5]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        # A NaN period is refused, before the length as any other bad period.
        (lambda: msw.indicator([x], [NAN]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: msw.indicator([x[:0]], [NAN]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: msw.indicator([x], [math.inf]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: msw.simd_by_assets([[x], [x]], [14.0]), TypeError,
         "simd_by_assets() missing 1 required positional argument: 'optional_outputs'"),
        (lambda: msw.simd_by_assets([], [14.0], None), ValueError, "No assets provided"),
        (lambda: msw.simd_by_assets([[x]] * 3, [14.0], None), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: msw.simd_by_assets([[x], [x, x]], [1.0, 2.0], None), ValueError, "Asset 1 expected 1 inputs, got 2"),
        (lambda: msw.simd_by_assets([[x], [x]], [1.0, 2.0], None), ValueError, "Expected 1 options, got 2"),
        (lambda: msw.simd_by_assets([[x], [x[::2]]], [14.0], None), TypeError,
         "The given array is not contiguous or is misaligned."),
        (lambda: msw.simd_by_assets([[x], [x[:0]]], [NAN], None), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: msw.simd_by_assets([[x], [x]], [NAN], None), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: msw.simd_by_assets([[x[:10]], [x]], [0.5], None), RuntimeError,
         "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: msw.simd_by_options([x], []), ValueError, "No options provided"),
        (lambda: msw.simd_by_options([x], [[14.0]] * 3), ValueError,
         "SIMD by options only supports 2, 4, 8, or 16 options. Got 3"),
        (lambda: msw.simd_by_options([x, x], [[14.0]] * 2), ValueError, "Expected 1 inputs, got 2"),
        (lambda: msw.simd_by_options([x], [[14.0], [20.0, 1.0]]), ValueError, "Option set 1 expected 1 values, got 2"),
        (lambda: msw.simd_by_options([x[::2]], [[14.0]] * 2), TypeError,
         "The given array is not contiguous or is misaligned."),
        (lambda: msw.simd_by_options([x], [[0.5], [40.0]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
        (lambda: msw.simd_by_options([x], [[14.0], [NAN]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
    ])
    outs, states = msw.simd_by_assets([[x], [x[:15]]], [14.0], None)
    assert [len(o) for o in outs[0] + outs[1]] == [16, 16, 1, 1]
    outs, states = msw.simd_by_options([x], [[20.0], [10.9]])
    assert [len(o) for o in outs[0] + outs[1]] == [10, 10, 20, 20]
    assert [json.loads(s.__getstate__()["inner"])["period"] for s in states] == [20, 10]


def test_msw_min_data():
    assert msw.min_data([14.0]) == 15
    assert msw.min_data([14.0, 99.0]) == 15
    assert msw.min_data([14.9]) == 15
    assert msw.min_data([NAN]) == 1
    # The count saturates at 2^64 − 1, and P + 1 wraps as the answer always has.
    assert msw.min_data([1e300]) == 0
    with pytest.raises(ValueError, match="^Expected 1 options, got 0$"):
        msw.min_data([])


def test_adaptivemsw_messages_lengths_and_selection():
    x = series(30)
    raises([
        (lambda: amsw.indicator([x], [14.0]), ValueError, "Expected 0 options, got 1"),
        (lambda: amsw.indicator([x, x], [14.0]), ValueError, "Expected 1 inputs, got 2"),
        (lambda: amsw.indicator([x[:22]], []), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: amsw.simd_by_assets([[x]] * 3, [1.0]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: amsw.simd_by_assets([[x], [x, x], [x], [x]], [1.0]), ValueError, "Asset 1 expected 1 inputs, got 2"),
        (lambda: amsw.simd_by_assets([[x], [x]], [1.0]), ValueError, "Expected 0 options, got 1"),
        (lambda: amsw.simd_by_assets([[x], [x[:22]]], []), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
    ])
    assert not hasattr(amsw, "simd_by_options")
    assert [amsw.min_data(o) for o in ([], [5.0, 7.0], [-1.0])] == [23, 23, 23]
    outs, state = amsw.indicator([x[:23]], [])
    assert [len(o) for o in outs] == [1, 1]
    assert len(amsw.indicator([x[:23]], [], [True])[0]) == 3
    assets = [[series(n, n)] for n in (30, 40, 50, 60)]
    for flags, lines in ((None, 2), ([], 2), ([False], 2), ([True], 3), ([True, False], 3)):
        outs, states = amsw.simd_by_assets(assets, [], flags)
        assert [[len(o) for o in lane] for lane in outs] == [[n] * lines for n in (8, 18, 28, 38)]
        assert len(states) == 4


def test_descriptions_and_signatures():
    assert msw.info() == {
        "name": "msw", "full_name": "Mesa Sine Wave", "indicator_type": "Cycle", "inputs": ["real"],
        "options": ["period"], "outputs": ["msw_sine", "msw_lead"], "optional_outputs": [],
        "display_groups": [{"id": "msw", "label": "MSW", "display_type": "Indicator",
                            "outputs": ["msw_sine", "msw_lead"], "offset": None}]}
    assert amsw.info() == {
        "name": "adaptivemsw", "full_name": "Adaptive MESA Sine Wave", "indicator_type": "Cycle",
        "inputs": ["real"], "options": [], "outputs": ["sine", "lead_sine"], "optional_outputs": ["dc_period"],
        "display_groups": [
            {"id": "adaptivemsw", "label": "Adaptive MESA Sine Wave", "display_type": "Indicator",
             "outputs": ["sine", "lead_sine"], "offset": None},
            {"id": "adaptivemsw_dc_period", "label": "Adaptive MSW Dominant Cycle Period",
             "display_type": "Indicator", "outputs": ["dc_period"], "offset": None}]}
    assert msw.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "MswState"]
    assert amsw.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "AdaptivemswState"]
    assert msw.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs)"
    assert msw.simd_by_options.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert amsw.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs=None)"
    for state_type in (msw.MswState, amsw.AdaptivemswState):
        assert state_type.__doc__ is None
        with pytest.raises(TypeError):
            state_type()


def test_saved_states_refused_when_they_cannot_be_continued():
    _, m = msw.indicator([series(40)], [14.0])
    _, a = amsw.indicator([series(40)], [])
    saved_m = json.loads(m.__getstate__()["inner"])
    saved_a = json.loads(a.__getstate__()["inner"])
    assert list(saved_m) == ["state", "real", "period", "cos_twiddles", "sin_twiddles"]
    assert list(saved_a["state"]) == ["hd", "price_buf"]
    assert list(saved_a["state"]["price_buf"]) == ["ring", "view", "index", "count"]
    assert list(saved_a["state"]["hd"]["price_buf"]) == ["vals", "index", "count"]

    def broken(saved, path, value):
        b = json.loads(json.dumps(saved))
        node = b
        for key in path[:-1]:
            node = node[key]
        node[path[-1]] = value
        return {"inner": json.dumps(b)}

    cases = [
        (m, broken(saved_m, ["period"], 0), "`period` must be at least 1"),
        (m, broken(saved_m, ["period"], 13), "`real` holds 14 values, expected `period` = 13"),
        (m, broken(saved_m, ["cos_twiddles"], saved_m["cos_twiddles"][:-1]), "`cos_twiddles` holds 13 values"),
        (a, broken(saved_a, ["state", "price_buf", "count"], 22), "count 22 is below 23"),
        (a, broken(saved_a, ["state", "price_buf", "index"], 50), "index 50 is not below"),
        (a, broken(saved_a, ["state", "hd", "smooth_buf", "count"], 6), "`smooth_buf` count 6"),
    ]
    for target, text, message in cases:
        before = target.__getstate__()
        with pytest.raises(RuntimeError, match="^Deserialization failed: .*" + message):
            target.__setstate__(text)
        assert target.__getstate__() == before
    for target in (m, a):
        before = target.__getstate__()
        with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
            target.__setstate__({"other": "x"})
        with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
            target.batch_indicator([np.empty(0)])
        assert target.__getstate__() == before
    # A NaN price leaves NaN sums, written as null, which cannot be read back.
    x = series(40)
    x[-3] = NAN
    outs, m = msw.indicator([x], [14.0])
    assert outs[0][-1] == -1.0 and outs[1][-1] == -0.7071067811865477
    with pytest.raises(RuntimeError, match="^Deserialization failed: "):
        m.__setstate__(m.__getstate__())


def test_batch_states_continue_the_series():
    x, y = series(120, 1), series(90, 2)
    more = series(30, 3)
    single = [msw.indicator([s], [14.0]) for s in (x, y)]
    _, by_assets = msw.simd_by_assets([[x], [y]], [14.0], None)
    for (_, one), state in zip(single, by_assets):
        for a, b in zip(state.batch_indicator([more]), one.batch_indicator([more])):
            np.testing.assert_allclose(a, b, rtol=1e-10, atol=1e-10)
    _, by_options = msw.simd_by_options([x], [[14.0], [30.0]])
    _, one = msw.indicator([x], [30.0])
    for a, b in zip(by_options[1].batch_indicator([more]), one.batch_indicator([more])):
        np.testing.assert_allclose(a, b, rtol=1e-10, atol=1e-10)
