"""homodynediscriminator and instantaneoustrendline from Python: messages in
check order, min_data, output selection, descriptions, the state classes and
their saved form, and batch states that continue the series."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
hd = ind.homodynediscriminator
it = ind.instantaneoustrendline

FIRST_PERIODS = [0.9781200000000001, 1.6215804000000003, 2.2554508680000005, 2.842345681560001]


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def test_first_values_and_saved_ring_positions():
    (dc,), state = hd.indicator([series(23)], [])
    assert dc.tolist() == FIRST_PERIODS[:1]
    saved = json.loads(state.__getstate__()["inner"])["state"]
    assert list(saved) == ["price_buf", "smooth_buf", "detrender_buf", "iq1_buf", "i2_prev", "q2_prev",
                           "re_prev", "im_prev", "period", "smooth_period"]
    rings = [saved[k] for k in ("price_buf", "smooth_buf", "detrender_buf", "iq1_buf")]
    assert [r["index"] for r in rings] == [3, 6, 0, 1]
    assert [r["count"] for r in rings] == [4, 7, 7, 7]
    assert all(len(pair) == 2 for pair in saved["iq1_buf"]["vals"])
    (dc,), _ = hd.indicator([np.zeros(40)], [], [True, True, True])
    assert dc[:4].tolist() == FIRST_PERIODS
    outs, state = it.indicator([series(30)], [], [True, True, True])
    assert [len(o) for o in outs] == [8, 8, 8, 8]
    assert outs[2][:4].tolist() == FIRST_PERIODS
    assert list(json.loads(state.__getstate__()["inner"])["state"]) == ["hd", "it_prev", "it_prev2", "alpha"]


@pytest.mark.parametrize("flags, lines", [
    (None, ["trendline"]),
    ([], ["trendline"]),
    ([True], ["trendline", "trigger"]),
    ([False, True], ["trendline", "dc_period"]),
    ([False, False, True], ["trendline", "alpha"]),
    ([True, True, True, True], ["trendline", "trigger", "dc_period", "alpha"]),
])
def test_trendline_selection(flags, lines):
    x = series(30)
    full, _ = it.indicator([x], [], [True, True, True])
    by_name = dict(zip(["trendline", "trigger", "dc_period", "alpha"], full))
    outs, state = it.indicator([x], [], flags)
    assert len(outs) == len(lines)
    for got, name in zip(outs, lines):
        assert np.array_equal(got, by_name[name])
    # Each call's selection stands by itself.
    more = state.batch_indicator([series(5, 1)], [False, False, True])
    assert [len(o) for o in more] == [5, 5]
    outs, _ = it.simd_by_assets([[x], [series(40, 2)]], [], flags)
    assert [len(o) for o in outs[0]] == [8] * len(lines) and [len(o) for o in outs[1]] == [18] * len(lines)


@pytest.mark.parametrize("module", [hd, it])
def test_messages_in_check_order(module):
    x = series(30)
    cases = [
        (lambda: module.indicator([x, x], []), ValueError, "^Expected 1 inputs, got 2$"),
        (lambda: module.indicator([], []), ValueError, "^Expected 1 inputs, got 0$"),
        (lambda: module.indicator([x], [14.0]), ValueError, "^Expected 0 options, got 1$"),
        (lambda: module.indicator([x, x], [14.0]), ValueError, "^Expected 1 inputs, got 2$"),
        (lambda: module.indicator([x[:22]], []), RuntimeError, "^Indicator calculation failed: NotEnoughData$"),
        (lambda: module.indicator([np.empty(0)], []), RuntimeError, "^Indicator calculation failed: NotEnoughData$"),
        (lambda: module.indicator([x], None), TypeError, "options"),
        (lambda: module.indicator([x], [], "abc"), TypeError, "optional_outputs"),
        (lambda: module.indicator([np.arange(60.0)[::2]], []), TypeError,
         "^The given array is not contiguous or is misaligned.$"),
        (lambda: module.simd_by_assets([], []), ValueError, "^No assets provided$"),
        (lambda: module.simd_by_assets([[x]] * 3, []), ValueError,
         r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3$"),
        (lambda: module.simd_by_assets([[x]] * 32, []), ValueError,
         r"^SIMD by assets only supports 2, 4, 8, or 16 assets. Got 32$"),
        (lambda: module.simd_by_assets([[x], [x], [x, x], [x]], []), ValueError, "^Asset 2 expected 1 inputs, got 2$"),
        (lambda: module.simd_by_assets([[x], [x]], [1.0]), ValueError, "^Expected 0 options, got 1$"),
        (lambda: module.simd_by_assets([[x], [x]], None), TypeError, "options"),
        (lambda: module.simd_by_assets([[x], [x[:22]]], []), RuntimeError,
         "^SIMD by assets calculation failed: NotEnoughData$"),
        (lambda: module.min_data("3"), TypeError, "options"),
        (lambda: module.min_data(None), TypeError, "options"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc, match=text):
            call()
    assert not hasattr(module, "simd_by_options")
    assert [module.min_data(o) for o in ([], [3.0], [1.0, 2.0, 3.0])] == [23, 23, 23]


def test_descriptions_and_state_classes():
    assert hd.info() == {
        "name": "homodynediscriminator", "full_name": "Ehlers Homodyne Discriminator", "indicator_type": "Cycle",
        "inputs": ["real"], "options": [], "outputs": ["dc_period"], "optional_outputs": [],
        "display_groups": [{"id": "homodynediscriminator", "label": "Ehlers Homodyne Discriminator",
                            "display_type": "Indicator", "outputs": ["dc_period"], "offset": None}]}
    assert it.info() == {
        "name": "instantaneoustrendline", "full_name": "Ehlers Instantaneous Trendline", "indicator_type": "Cycle",
        "inputs": ["real"], "options": [], "outputs": ["trendline"],
        "optional_outputs": ["trigger", "dc_period", "alpha"],
        "display_groups": [
            {"id": "instantaneoustrendline", "label": "Ehlers Instantaneous Trendline", "display_type": "Overlay",
             "outputs": ["trendline", "trigger"], "offset": None},
            {"id": "instantaneoustrendline_dc_period", "label": "IT Dominant Cycle Period",
             "display_type": "Indicator", "outputs": ["dc_period"], "offset": None},
            {"id": "instantaneoustrendline_alpha", "label": "IT Adaptive Alpha", "display_type": "Indicator",
             "outputs": ["alpha"], "offset": None}]}
    for module, cls in ((hd, "HomodynediscriminatorState"), (it, "InstantaneoustrendlineState")):
        assert module.__all__ == ["indicator", "info", "min_data", "simd_by_assets", cls]
        state_type = getattr(module, cls)
        assert state_type.__doc__ == ""
        with pytest.raises(TypeError):
            state_type()
        assert module.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
        assert not own_doc(module.indicator) and not own_doc(module.simd_by_assets)


def test_saved_states_refused_across_and_after_nan():
    _, h = hd.indicator([series(40)], [])
    _, t = it.indicator([series(40)], [])
    for target, text in ((h, t.__getstate__()), (t, h.__getstate__())):
        before = target.__getstate__()
        with pytest.raises(RuntimeError, match="^Deserialization failed: "):
            target.__setstate__(text)
        assert target.__getstate__() == before
    # A ring that is not full, or whose position is past its end.
    saved = json.loads(h.__getstate__()["inner"])
    for ring, field, value in (("smooth_buf", "count", 3), ("iq1_buf", "count", 0), ("price_buf", "index", 4)):
        broken = json.loads(json.dumps(saved))
        broken["state"][ring][field] = value
        with pytest.raises(RuntimeError, match=f"^Deserialization failed: .*{field} {value}"):
            h.__setstate__({"inner": json.dumps(broken)})
    x = series(40)
    x[-1] = math.nan
    for module in (hd, it):
        _, s = module.indicator([x], [])
        text = s.__getstate__()
        assert "null" in text["inner"]
        s.__setstate__(text)
        assert s.__getstate__() == text


def test_batch_states_continue_the_series():
    assets = [[series(100, 7)], [series(50, 8)]]
    more = series(30, 9)
    for module in (hd, it):
        outs, states = module.simd_by_assets(assets, [], [True, True, True])
        for (x,), lane, state in zip(assets, outs, states):
            single, single_state = module.indicator([x], [], [True, True, True])
            for a, b in zip(lane, single):
                np.testing.assert_allclose(a, b, rtol=1e-10, atol=1e-10)
            for a, b in zip(state.batch_indicator([more], [True, True, True]),
                            single_state.batch_indicator([more], [True, True, True])):
                np.testing.assert_allclose(a, b, rtol=1e-10, atol=1e-10)
        # Two assets of 100 bars: one run of 78 (77 for the trendline, whose
        # seeding computes bar 22); the rings stand at the run's length modulo
        # their sizes.
        _, states = module.simd_by_assets([[series(100, 10)], [series(100, 11)]], [])
        saved = json.loads(states[0].__getstate__()["inner"])["state"]
        rings = saved if module is hd else saved["hd"]
        run = 78 if module is hd else 77
        assert ([rings[k]["index"] for k in ("price_buf", "smooth_buf", "detrender_buf", "iq1_buf")]
                == [run % 4, run % 7, run % 7, run % 7])


@pytest.mark.parametrize("name, options", [
    ("homodynediscriminator", []), ("instantaneoustrendline", []), ("mama", [0.5, 0.05]),
    ("trendmode", [0.0]), ("trendmode", [0.07]), ("ccfisher", [0.0]), ("ccfisher", [0.07]), ("adaptivemsw", []),
])
def test_missing_bar_ends_every_measured_value(name, options):
    # The homodyne parts and the cycle filters keep a NaN for good. Before,
    # the dominant cycle then climbed to 50 as if measured, mama's alpha took
    # its fast limit, trendmode read 0.0 beside a decaying peak; now every
    # output is NaN from the missing bar on (a signal one bar later), in one
    # series and in the lanes.
    m = getattr(ind, name)
    x = series(160, 3)
    x[80] = math.nan
    flags = [True] * len(m.info()["optional_outputs"]) or None
    one, _ = m.indicator([x], options, flags)
    lanes, _ = m.simd_by_assets([[x], [series(160, 4)]], options, flags)
    for outs in (one, lanes[0]):
        for out_name, line in zip(m.info()["outputs"] + m.info()["optional_outputs"], outs):
            first = 81 if out_name == "signal" else 80
            bars = np.arange(len(x) - len(line), len(x))
            assert np.isfinite(line[bars < first]).all(), out_name
            assert np.isnan(line[bars >= first]).all(), out_name
