"""ef, kama and vidya from Python: the two message wordings in check order,
ef's own period check, min_data, output selection (and vidya's lanes under
every selection), descriptions, docstrings, state classes and their saved form."""
import itertools
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators


def arr(*v):
    return np.array(v, dtype=np.float64)


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def test_worked_values_and_saved_forms():
    (k, e), state = ind.kama.indicator([arr(1, 3, 2, 4, 3, 5)], [3.0], [True])
    assert k.tolist() == [2.3626222684703433, 2.365275245500644, 2.842980179136406]
    assert e.tolist() == [0.6, 0.0, 0.6]
    assert json.loads(state.__getstate__()["inner"]) == {
        "real": [2.0, 4.0, 3.0, 5.0], "period": 3,
        "multipliers": [0.6666666666666666, 0.06451612903225806],
        "state": {"kama": k[-1], "sum": 5.0, "watch": {"peak": 8.0, "quiet": 0, "since": 0}}}
    (r,), state = ind.ef.indicator([arr(1, 2, 3, 4)], [2.0])
    assert r.tolist() == [1.0, 1.0]
    assert json.loads(state.__getstate__()["inner"]) == {"real": [2.0, 3.0, 4.0], "period": 2, "sum": 2.0,
                                                         "watch": {"peak": 4.0, "quiet": 0, "since": 0}}
    outs, state = ind.vidya.indicator([series(10)], [3.0, 10.0, 0.2], [True, True, True, True])
    # The long window's lines start one bar after vidya's first value: empty, in place.
    assert [len(o) for o in outs] == [1, 7, 0, 7, 0]
    assert list(json.loads(state.__getstate__()["inner"])) == ["state", "real", "periods", "multipliers", "alpha"]
    outs, _ = ind.vidya.indicator([series(30)], [3.0, 10.0, 0.2], [False, True])
    assert [len(o) for o in outs] == [21, 20]


@pytest.mark.parametrize("call, exc, text", [
    # ef: the first wording, its period check before the array is looked at.
    (lambda: ind.ef.indicator([arr(1, 2), arr(1, 2)], []), ValueError, "Ef requires 1 input arrays, got 2"),
    (lambda: ind.ef.indicator([arr(1, 2)], []), ValueError, "Expected 1 options, got 0"),
    (lambda: ind.ef.indicator([np.arange(10.0)[::2]], [math.nan]), ValueError, "Invalid options: period >= 1"),
    (lambda: ind.ef.indicator([arr(1, 2)], [0.5]), ValueError, "Invalid options: period >= 1"),
    (lambda: ind.ef.indicator([arr(1, 2)], [2.0]), RuntimeError, "Ef calculation error: Not enough data input parameter"),
    (lambda: ind.ef.simd_by_assets([[arr(1, 2, 3)], [arr(1, 2, 3)]], [0.5]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: ind.ef.simd_by_assets([[arr(1, 2, 3)], [arr(1, 2, 3, 4, 5)]], [5.0]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: ind.ef.simd_by_options([arr(1, 2, 3)], [[2.0], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: ind.ef.simd_by_options([arr(1, 2)], [[2.0], [3.0, 4.0]]), ValueError,
     "Option set 1 expected 1 values, got 2"),
    # kama: the second wording, the core judges the period.
    (lambda: ind.kama.indicator([arr(1, 2), arr(1, 2)], [1.0, 2.0]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: ind.kama.indicator([arr(1, 2)], [1.0, 2.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: ind.kama.indicator([arr(1, 2, 3)], [0.5]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: ind.kama.indicator([arr(1, 2, 3)], [math.nan]), RuntimeError,
     "Indicator calculation failed: InvalidOptions"),
    (lambda: ind.kama.indicator([arr(1, 2, 3)], [3.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda: ind.kama.simd_by_assets([[arr(1, 2, 3)], [arr(1, 2, 3)]], [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    # vidya: "Expected 3 options" in indicator; options before lengths there,
    # lengths first in the frames.
    (lambda: ind.vidya.indicator([arr(1, 2)], [1.0, 2.0]), ValueError, "Expected 3 options, got 2"),
    (lambda: ind.vidya.indicator([arr(1, 2, 3)], [10.0, 5.0, 0.5]), RuntimeError,
     "Indicator calculation failed: InvalidOptions"),
    (lambda: ind.vidya.indicator([arr(1, 2, 3, 4)], [3.0, 5.0, 0.5]), RuntimeError,
     "Indicator calculation failed: NotEnoughData"),
    (lambda: ind.vidya.indicator([series(10)], [1.0, 1.5, 0.5]), RuntimeError,
     "Indicator calculation failed: InvalidOptions"),
    (lambda: ind.vidya.simd_by_assets([[arr(1, 2, 3)], [series(10)]], [10.0, 5.0, 0.5]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: ind.vidya.simd_by_assets([[series(10)], [series(10)]], [10.0, 5.0, 0.5]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: ind.vidya.simd_by_options([series(10)], [[3.0, 10.0, 0.2], [1.0, math.nan, 0.2]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    # A NaN alpha is refused where an alpha of 1 is, in each form's order.
    (lambda: ind.vidya.indicator([arr(1, 2, 3)], [3.0, 5.0, math.nan]), RuntimeError,
     "Indicator calculation failed: InvalidOptions"),
    (lambda: ind.vidya.simd_by_assets([[arr(1, 2, 3)], [series(10)]], [3.0, 5.0, math.nan]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: ind.vidya.simd_by_assets([[series(10)], [series(10)]], [3.0, 5.0, math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: ind.vidya.simd_by_options([series(10)], [[3.0, 10.0, 0.2], [3.0, 5.0, math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: ind.vidya.simd_by_options([series(4)], [[3.0, 5.0, math.nan], [1.0, 2.0, 0.2]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
    (lambda: ind.vidya.simd_by_options([series(10)], [[3.0, 10.0, 0.2], [1.0, 2.0]]), ValueError,
     "Option set 1 expected 3 values, got 2"),
])
def test_messages(call, exc, text):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value) == text


def test_min_data():
    assert ind.ef.min_data([14.0]) == 15
    assert [ind.ef.min_data([v]) for v in (0.5, -3.0, math.nan)] == [1, 1, 1]
    assert ind.ef.min_data([1e20]) == 2 ** 64
    for bad in ([14.0, 2.0], []):
        with pytest.raises(ValueError, match=f"Expected 1 options, got {len(bad)}"):
            ind.ef.min_data(bad)
    assert ind.kama.min_data([10.0]) == 11 and ind.kama.min_data([10.0, 5.0]) == 11
    assert ind.kama.min_data([math.nan]) == 1
    assert ind.vidya.min_data([3, 10, 0.2]) == 10 and ind.vidya.min_data([3, 10.9]) == 10
    assert ind.vidya.min_data([3, math.nan, 0.2]) == 0
    assert ind.vidya.min_data([3, 1e20, 0.2]) == 18446744073709551615
    with pytest.raises(ValueError, match="Expected 3 options, got 1"):
        ind.vidya.min_data([3.0])


def test_descriptions_and_state_classes():
    assert ind.ef.info()["display_groups"] == [
        {"id": "ef", "label": "EF", "display_type": "Indicator", "outputs": ["ef"], "offset": None}]
    assert ind.kama.info()["optional_outputs"] == ["ef"]
    assert [g["id"] for g in ind.vidya.info()["display_groups"]] == [
        "vidya", "short_sma_long_sma", "short_stddev_long_stddev"]
    assert "ef" not in orvik.list_indicators() and "ef" in ind.__all__
    for m, cls in ((ind.ef, "EfState"), (ind.kama, "KamaState"), (ind.vidya, "VidyaState")):
        assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
    _, state = ind.ef.indicator([series(10)], [3.0])
    assert repr(state) == "EfState(internal)"
    assert state.get_info() == "Ef State - internal state for Efficiency Ratio"
    assert type(state).__doc__ == "Efficiency Ratio State wrapper for Python"
    _, kstate = ind.kama.indicator([series(10)], [3.0])
    assert not hasattr(kstate, "get_info")
    assert own_doc(ind.kama.simd_by_assets).startswith("Calculate KAMA for multiple assets using SIMD operations")
    assert "Variable Index Dynamic Average\n\nParameters:" in own_doc(ind.vidya.simd_by_assets)
    assert own_doc(ind.ef.indicator) in (None, "")


def test_setstate_wordings_and_refusals():
    _, e = ind.ef.indicator([series(10)], [3.0])
    with pytest.raises(RuntimeError, match="^Deserialization error: "):
        e.__setstate__({"inner": '{"real":[1,2],"period":3,"sum":1}'})
    _, k = ind.kama.indicator([series(10)], [3.0])
    good = k.__getstate__()
    with pytest.raises(RuntimeError, match="^Deserialization failed: "):
        k.__setstate__({"inner": good["inner"] + "x"})
    k.__setstate__({"inner": good["inner"] + "\n", "other": "x"})
    _, v = ind.vidya.indicator([series(12)], [3.0, 10.0, 0.2])
    text = json.loads(v.__getstate__()["inner"])
    text["periods"] = [11, 10]
    with pytest.raises(RuntimeError, match="^Deserialization failed: "):
        v.__setstate__({"inner": json.dumps(text)})
    (out,) = v.batch_indicator([arr(1.0)])
    assert len(out) == 1


@pytest.mark.parametrize("flags", [list(f) for f in itertools.product([False, True], repeat=4)])
def test_vidya_lanes_match_one_series_under_every_line_selection(flags):
    # The lanes lay out their lines by vidya's or by a selected long line's
    # cells, which start a bar later: every selection, with the long lines
    # empty (as long as the long period) or not, a NaN and a flat stretch.
    for n in (10, 11, 60):
        xs = [series(n, seed=k) for k in range(4)]
        xs[1][n // 2] = math.nan
        xs[2][: n // 2] = 5.0
        outs, _ = ind.vidya.simd_by_assets([[x] for x in xs], [3.0, 10.0, 0.2], flags)
        for x, lane in zip(xs, outs):
            one, _ = ind.vidya.indicator([x], [3.0, 10.0, 0.2], flags)
            assert len(lane) == len(one)
            for a, b in zip(lane, one):
                np.testing.assert_array_equal(a, b)
        sets = [[3.0, 10.0, 0.2], [2.0, 7.0, 0.5]]
        outs, _ = ind.vidya.simd_by_options([xs[1]], sets, flags)
        for s, lane in zip(sets, outs):
            one, _ = ind.vidya.indicator([xs[1]], s, flags)
            for a, b in zip(lane, one):
                np.testing.assert_array_equal(a, b)


def ulp_after_still(seed=0):
    # A noisy history leaves residue in the carried path; then the price stands
    # still for 30 bars and moves by a single ulp.
    x = 100.0 * (1.0 + 0.01 * np.cumsum(np.random.default_rng(seed).standard_normal(3000)))
    return np.r_[x, np.full(30, x[-1]), np.full(10, np.nextafter(x[-1], np.inf))]


@pytest.mark.parametrize("seed", [0, 2])
@pytest.mark.parametrize("period", [5.0, 14.0])
def test_efficiency_after_a_still_window_in_every_form(seed, period):
    # The carried path keeps the residue of a noisy history through a still
    # stretch; a move of one ulp after it read -0.14, 2.0 or -0.03 on the
    # one-series path. The divisor is now at least the net move, so every
    # ratio lies in [0, 1] on every path (the one-ulp windows are the
    # residue's to decide within it), and a still window's net move, and
    # ratio, is exactly 0 on every path.
    y = ulp_after_still(seed)
    p = int(period)
    ef_one = ind.ef.indicator([y], [period])[0][0]
    kama_one = ind.kama.indicator([y], [period], [True])[0]
    head, state = ind.ef.indicator([y[:-20]], [period])
    streamed = np.r_[head[0], state.batch_indicator([y[-20:]])[0]]
    forms = [ef_one, kama_one[1], streamed,
             ind.ef.simd_by_options([y], [[3.0], [period]])[0][1][0],
             ind.ef.simd_by_assets([[series(3100, 4)], [y]], [period])[0][1][0],
             ind.kama.simd_by_options([y], [[3.0], [period]], [True])[0][1][1]]
    bars = np.arange(len(ef_one)) + p
    still = np.array([np.all(y[t - p:t + 1] == y[t]) for t in bars])
    assert still.sum() >= 30 - p
    for form in forms:
        form = np.asarray(form)
        assert np.all((form >= 0.0) & (form <= 1.0))
        assert np.all(form[still] == 0.0)


def tick_grid(n=300, seed=0):
    return np.round(100.0 + np.cumsum(np.random.default_rng(seed).choice([-0.01, 0.0, 0.0, 0.01], n)), 2)


def gap(n=120, seed=0):
    # A walk whose level halves at one bar: changes of two sizes in one path,
    # whose sums round differently in any other order.
    x = 100.0 * np.exp(np.cumsum(np.random.default_rng(seed).normal(0.0, 0.01, n)))
    x[n // 2:] *= 0.5
    return x


LANE_DATA = {"walk": lambda: series(300, 5), "tick grid": tick_grid, "gap": gap}
# Option sets side by side, short and long periods in one group.
LANE_SETS = {
    "ef": [[20.0], [2.0], [5.0], [14.0]],
    "kama": [[20.0], [2.0], [5.0], [14.0]],
    "vidya": [[2.0, 20.0, 0.2], [5.0, 14.0, 0.5]],
}


@pytest.mark.parametrize("data", list(LANE_DATA))
@pytest.mark.parametrize("name", list(LANE_SETS))
def test_lanes_give_the_one_series_bits(name, data):
    # Every lane steps as the one-series path, operation for operation: its
    # lines and saved state are the one-series call's, bit for bit, over
    # option sets and over assets of other data and lengths beside it.
    m = getattr(ind, name)
    flags = [True] * len(m.info()["optional_outputs"]) or None
    x = LANE_DATA[data]()
    sets = LANE_SETS[name]
    lanes, states = m.simd_by_options([x], sets, flags)
    for options, lane, state in zip(sets, lanes, states):
        one, one_state = m.indicator([x], options, flags)
        for a, b in zip(lane, one):
            np.testing.assert_array_equal(a, b)
        assert state.__getstate__() == one_state.__getstate__()
    assets = [x, x[: len(x) - 7]] + [f() for k, f in LANE_DATA.items() if k != data]
    for options in sets[:2]:
        lanes, states = m.simd_by_assets([[a] for a in assets], options, flags)
        for a, lane, state in zip(assets, lanes, states):
            one, one_state = m.indicator([a], options, flags)
            for u, v in zip(lane, one):
                np.testing.assert_array_equal(u, v)
            assert state.__getstate__() == one_state.__getstate__()


# Lanes of one window of three or fewer changes go in groups of four, their
# ratios four bars to a vector and their averages one vector of four lanes
# (on a level with such vectors); a NaN in one lane stops its rule alone, and
# from there the group takes that lane bar by bar beside the others. Each
# lane's lines and saved state are its one-series call's, under every line
# selection, the ratio line's absence included.
SHORT_GROUPS = [("ef", p, None) for p in (1.0, 2.0, 3.0)] + [
    ("kama", p, flags) for p in (1.0, 2.0, 3.0) for flags in (None, [True], [False])]


def sparse_trades(n, every, seed):
    """A price traded every `every`-th bar and ticks of a thousandth of a
    unit between: the long window forgets each trade once it has left, its
    sums taken afresh every few bars beside a short window summed afresh at
    every bar, and the ticks keep a slid sum's residue in the bits."""
    rng = np.random.default_rng(seed)
    x = 1e-3 * (1.0 + rng.uniform(0.0, 1.0, n))
    trades = x[::every].size
    x[::every] = 100.0 * np.exp(np.cumsum(rng.normal(0.0, 0.01, trades)))
    return x


# (every, short, long): the long window taken afresh at bars of either
# place in the pairs the loops run together, beside a short window summed
# afresh at every bar; a short window of four, which slides, beside it.
SPARSE_CASES = [(7, 2.0, 6.0), (7, 1.0, 5.0), (5, 2.0, 4.0), (11, 3.0, 10.0), (9, 3.0, 4.0), (11, 4.0, 9.0)]


@pytest.mark.parametrize("every, short, long", SPARSE_CASES)
def test_vidya_long_window_taken_afresh_every_few_bars_on_every_path(every, short, long):
    # The one call against the same bars streamed in pieces of changing
    # length (which move the fresh bars within the pairs and onto a piece's
    # last bar), asset lanes in pairs, and option lanes of one set side by
    # side: every line and the state bit for bit.
    m, n = ind.vidya, 2500
    opts, flags = [short, long, 0.3], [True] * 4
    x, other = sparse_trades(n, every, 1), sparse_trades(n - 9, every, 2)
    whole, state = m.indicator([x], opts, flags)
    head = 40
    outs, streamed = m.indicator([x[:head]], opts, flags)
    pieces = [list(o) for o in outs]
    pos, sizes = head, itertools.cycle([1, 2, 3, 5, 8, 13, 1024, 7])
    while pos < n:
        size = next(sizes)
        for acc, o in zip(pieces, streamed.batch_indicator([x[pos:pos + size]], flags)):
            acc.extend(o)
        pos += size
    cut = x[: n - 3]
    assets, asset_states = m.simd_by_assets([[other], [x], [cut], [other[::-1].copy()]], opts, flags)
    sets, set_states = m.simd_by_options([x], [opts, [2.0, 9.0, 0.5], opts, [4.0, 9.0, 0.3]], flags)
    forms = [("streamed", pieces, streamed), ("asset lane in a pair", assets[1], asset_states[1]),
             ("option lane 0", sets[0], set_states[0]), ("option lane 2", sets[2], set_states[2])]
    for form, lines, s in forms:
        for k, (got, want) in enumerate(zip(lines, whole)):
            assert np.array_equal(np.asarray(got).view(np.uint64), want.view(np.uint64)), f"{form}, line {k}"
        assert s.__getstate__() == state.__getstate__(), f"{form}'s state"
    # A lane's own length: the pair beside it ends three bars later.
    shorter, cut_state = m.indicator([cut], opts, flags)
    for k, (got, want) in enumerate(zip(assets[2], shorter)):
        assert np.array_equal(got.view(np.uint64), want.view(np.uint64)), f"shorter asset lane, line {k}"
    assert asset_states[2].__getstate__() == cut_state.__getstate__()


@pytest.mark.parametrize("name, period, flags", SHORT_GROUPS)
def test_short_window_groups_give_the_one_series_bits(name, period, flags):
    m = getattr(ind, name)
    stopped = series(700, 3)
    stopped[333] = math.nan
    assets = [series(700, 1), stopped, tick_grid(693), gap(650), series(701, 2), stopped[:-3], tick_grid(700, 4),
              series(696, 5)]

    def same(lanes, states, data):
        for x, lane, state in zip(data, lanes, states, strict=True):
            one, one_state = m.indicator([x], [period], flags)
            assert len(lane) == len(one)
            for u, v in zip(lane, one):
                np.testing.assert_array_equal(u, v)
            assert state.__getstate__() == one_state.__getstate__()

    same(*m.simd_by_assets([[x] for x in assets], [period], flags), assets)
    for x in (assets[0], stopped):
        same(*m.simd_by_options([x], [[period]] * 16, flags), [x] * 16)
