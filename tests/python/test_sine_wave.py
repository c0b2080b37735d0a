"""msw and adaptivemsw from Python: messages in each function's check order,
NaN periods refused in every form, min_data (msw's wrap, its refusal of an
empty list), output lengths and selection, descriptions and text signatures,
and saved states: refused when they cannot be continued, the object keeping
its old state."""
import json
import math
import os
import re
import subprocess
import sys
from pathlib import Path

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


def test_msw_assets_over_long_windows_are_each_assets_one_series_call():
    # The asset lanes sum every bar's window afresh, a cost that grows with
    # the period: beyond 128 each asset takes its one-series call, outputs
    # and state bit for bit, lanes of different lengths included.
    for p in (129.0, 400.0):
        assets = [[series(900 - 37 * k, k)] for k in range(4)]
        outs, states = msw.simd_by_assets(assets, [p], None)
        for a, o, st in zip(assets, outs, states):
            want, want_state = msw.indicator(a, [p])
            assert len(o) == 2 and all(np.array_equal(g, w, equal_nan=True) for g, w in zip(o, want)), p
            assert st.__getstate__() == want_state.__getstate__(), p


# The lanes' longest window is the level's: 128 where the wide vectors are
# compiled in (x86-64-v3), 80 on the baseline level. Each level in a fresh
# interpreter (ORVIK_TARGET): at its limit the lanes round as their own
# (values near the one-series call's, not its bits), one bar past it each
# asset takes its one-series call, bit for bit.
LANES_UP_TO = {"x86_64_v3": 128, "baseline": 80}
AT_THE_LIMIT = r"""
import sys
import numpy as np
import orvik
msw = orvik.indicators.msw
limit = int(sys.argv[1])
for p in (limit, limit + 1):
    assets = [[100.0 + np.cumsum(np.random.default_rng(k).normal(0.0, 1.0, 600 - 37 * k))] for k in range(4)]
    outs, _ = msw.simd_by_assets(assets, [float(p)], None)
    same = all(np.array_equal(g, w) for a, o in zip(assets, outs) for g, w in zip(o, msw.indicator(a, [float(p)])[0]))
    print(p, same)
"""


@pytest.mark.parametrize("level", LANES_UP_TO)
def test_msw_assets_take_the_lanes_up_to_their_levels_limit(level):
    built = {p.name.split(".")[0] for p in Path(orvik.__file__).parent.glob("*.so")}
    if level not in built:
        pytest.skip(f"{level} is not built here")
    limit = LANES_UP_TO[level]
    done = subprocess.run([sys.executable, "-c", AT_THE_LIMIT, str(limit)], env=dict(os.environ, ORVIK_TARGET=level),
                          capture_output=True, text=True, check=True)
    assert done.stdout.split() == [str(limit), "False", str(limit + 1), "True"]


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
    # The watch of the sums (where a large value's leaving takes them afresh).
    assert list(saved_m) == ["state", "real", "period", "cos_twiddles", "sin_twiddles", "watch"]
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
        (m, broken(saved_m, ["watch", "peak"], 3.0), "watch peak is not 0, a power of two, infinity or NaN"),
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
    # A NaN price in the window leaves NaN sums, written as null, which read
    # back as they were: the restored state continues like the original.
    x = series(40)
    x[-3] = NAN
    outs, m = msw.indicator([x], [14.0])
    assert np.isnan(outs[0][-1]) and np.isnan(outs[1][-1])
    saved = m.__getstate__()
    assert "null" in saved["inner"]
    _, other = msw.indicator([series(40, 5)], [14.0])
    other.__setstate__(saved)
    assert other.__getstate__() == saved
    more = [series(20, 6)]
    for a, b in zip(m.batch_indicator(more), other.batch_indicator(more)):
        assert np.array_equal(a, b, equal_nan=True)
    assert other.__getstate__() == m.__getstate__()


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


DOWN = (-1.0, -0.7071067811865477)  # sine and lead at the phase 3π/2


def every_path(x, period):
    """msw's lines over x by one call, both lane forms and streaming."""
    one, _ = msw.indicator([x], [period])
    assets, _ = msw.simd_by_assets([[x], [series(len(x), 9)]], [period], None)
    options, _ = msw.simd_by_options([x], [[period], [period + 3.0]])
    head, state = msw.indicator([x[:int(period) + 5]], [period])
    streamed = [np.concatenate([h, t]) for h, t in zip(head, state.batch_indicator([x[int(period) + 5:]]))]
    return {"one": one, "assets": assets[0], "options": options[0], "streamed": streamed}


def tick_walk(seed, n=60):
    return np.round(100.0 + np.cumsum(np.random.default_rng(seed).choice([-0.01, 0.0, 0.0, 0.01], n)), 2)


# A 0.01 grid on which adaptivemsw's lead read -1.0000000000000002 at bar 18:
# a window's transform pointing at a multiple of 45 degrees, where the lead's
# combination of sine and cosine rounds an ulp beyond the bound.
TICKS = np.array([99.99, 99.98, 99.98, 99.99, 99.99, 99.99, 100, 100, 100, 100, 99.99, 100, 100.01, 100, 99.99]
                 + [100.0] * 9 + [100.01, 100.01, 100.02, 100.01, 100.01, 100.01, 100.01, 100.0, 100.01, 100.01,
                                  100.02] + [100.01] * 6)


def adaptive_paths(x):
    """adaptivemsw's sine and lead over x by one call, the asset lanes and streaming."""
    one, _ = amsw.indicator([x], [])
    assets, _ = amsw.simd_by_assets([[x], [series(len(x), 9)]], [], None)
    head, state = amsw.indicator([x[:25]], [])
    streamed = [np.concatenate([h, t]) for h, t in zip(head, state.batch_indicator([x[25:]]))]
    return {"one": one, "assets": assets[0], "streamed": streamed}


@pytest.mark.parametrize("name, x, period", [
    ("adaptivemsw", TICKS, None),
    ("msw", tick_walk(1), 4.0),
    ("msw", tick_walk(2), 8.0),
])
def test_sines_stay_within_one_on_a_tick_grid(name, x, period):
    paths = adaptive_paths(x) if name == "adaptivemsw" else every_path(x, period)
    for path, lines in paths.items():
        assert len(lines) == 2
        for line in lines:
            line = np.asarray(line)
            assert np.isfinite(line).all() and (np.abs(line) <= 1.0).all(), (path, line[np.abs(line) > 1.0])
    # The one-series lead meets the bound on each of these grids.
    assert (np.abs(paths["one"][1]) == 1.0).any()


def test_still_markets_hold_the_sine_on_every_path():
    # A still market flipped the sine between 1 and -1 with the rounding of
    # the sums (1, 1, 1, -1, -1, ... here), and the lanes gave the other
    # sign: every window's transform is 0, and gives 3π/2 on every path.
    for x in (np.full(40, 100.1), np.full(40, 0.0), np.full(40, -3e-9)):
        for name, lines in every_path(x, 14.0).items():
            np.testing.assert_allclose(lines[0], DOWN[0], rtol=0, atol=1e-15, err_msg=name)
            np.testing.assert_allclose(lines[1], DOWN[1], rtol=0, atol=1e-15, err_msg=name)
    sine, lead = amsw.indicator([np.full(60, 100.1)], [])[0][:2]
    assert (sine == DOWN[0]).all() and (lead == DOWN[1]).all()
    # A still stretch after a moving market: windows wholly inside it.
    x = series(200, 4)
    x[80:130] = x[79]
    inside = slice(79 + 13 - 14, 130 - 14)
    for name, lines in every_path(x, 14.0).items():
        np.testing.assert_allclose(lines[0][inside], DOWN[0], rtol=0, atol=1e-15, err_msg=name)
        assert np.isfinite(lines[0]).all()


def test_sine_waves_at_any_price_level():
    # Every price times a power of two: every value bit for bit. Times 1e-10
    # the absolute threshold made every window flat (sines of +-1 only).
    x = series(300, 5)
    for m, options in ((msw, [14.0]), (amsw, [])):
        base = m.indicator([x], options, [True] if m is amsw else None)[0]
        for k in (-40, -33, 20, 30):
            scaled = m.indicator([x * 2.0 ** k], options, [True] if m is amsw else None)[0]
            for a, b in zip(base, scaled):
                assert np.array_equal(a, b), (m, k)
        tiny = m.indicator([x * 1e-10], options)[0][0]
        assert (np.abs(tiny) < 0.99).mean() > 0.5
        np.testing.assert_allclose(tiny, base[0], rtol=0, atol=1e-9)


def test_missing_bar_gives_nan_while_in_the_window_only():
    # Before, one missing bar left msw at -1 for good on one series and the
    # option lanes, while the asset lanes recovered; now every path gives NaN
    # while the NaN is in the window and sums the window afresh after it.
    x = series(80, 6)
    x[30] = NAN
    paths = every_path(x, 10.0)
    bars = np.arange(10, 80)
    holds = (bars >= 30) & (bars < 40)
    for name, lines in paths.items():
        for line in lines:
            assert np.isnan(line[holds]).all() and np.isfinite(line[~holds]).all(), name
    for name in ("assets", "options", "streamed"):
        for a, b in zip(paths[name], paths["one"]):
            np.testing.assert_allclose(a, b, rtol=1e-9, atol=1e-9, equal_nan=True, err_msg=name)
    # Once the NaN has left, the state can be saved and read back again.
    _, state = msw.indicator([x], [10.0])
    state.__setstate__(state.__getstate__())
    # adaptivemsw measures its window with the homodyne discriminator, whose
    # smoothed parts keep a NaN for good: NaN from the missing bar on, on
    # every path, not sines over a window of a length no longer measured.
    y = series(120, 7)
    y[60] = NAN
    lines, _ = amsw.indicator([y], [], [True])
    lanes, _ = amsw.simd_by_assets([[y], [series(120, 8)]], [], [True])
    for got in (lines, lanes[0]):
        for line in got:
            assert np.isfinite(line[:60 - 22]).all() and np.isnan(line[60 - 22:]).all()
