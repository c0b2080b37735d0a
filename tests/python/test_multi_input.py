"""Python surface of ultosc, cci, ao and bop: the two message wordings and
their count orders, min_data rules (cci wraps at the largest count), info
records, the cci state class extras and the null saved state of bop."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import make_series

ind = orvik.indicators
U64 = 2**64


def hlc(n, seed=0):
    return make_series(["high", "low", "close"], n, seed)


def test_ultosc_surface_and_messages():
    m = ind.ultosc
    assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "UltoscState"]
    outs, state = m.indicator(hlc(29), [7, 14, 28])
    assert [len(o) for o in outs] == [1]
    outs, _ = m.indicator(hlc(29), [7, 14, 28], [True, True])
    assert [len(o) for o in outs] == [1, 28, 28]
    outs, _ = m.indicator(hlc(29), [7, 14, 28], [False, True])
    assert [len(o) for o in outs] == [1, 28]
    cases = [
        (lambda: m.indicator(hlc(29)[:2], [7, 14, 28]), ValueError, "Expected 3 inputs, got 2"),
        (lambda: m.indicator(hlc(29), [7, 14]), ValueError, "Expected 3 options, got 2"),
        (lambda: m.indicator(hlc(28), [7, 14, 28]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: m.indicator(hlc(29), [14, 7, 28]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: m.indicator(hlc(29), [7, 14, math.nan]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: state.batch_indicator([np.empty(0)] * 3), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: m.simd_by_options(hlc(40), [[7, 14, 28], [7, 14]]), ValueError, "Option set 1 expected 3 values, got 2"),
        (lambda: m.simd_by_options(hlc(20), [[2, 3, 4], [7, 14, 28]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
        (lambda: m.simd_by_options(hlc(40), [[7, 14, 28], [5, 3, 10]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
    ]
    for call, kind, message in cases:
        with pytest.raises(kind) as e:
            call()
        assert str(e.value) == message
    assert m.min_data([7, 14, 28]) == 29
    assert m.min_data([7, 14, 28.9]) == 29
    assert m.min_data([7, 14, math.nan]) == 1
    assert m.min_data([0, 0, 5]) == 6
    assert m.min_data([7, 14, 1e30]) == 2**64
    info = m.info()
    assert info["outputs"] == ["ultosc", "tr", "bp"] and info["optional_outputs"] == []
    assert [g["id"] for g in info["display_groups"]] == ["ultosc", "tr_bp"]
    with pytest.raises(TypeError):
        m.UltoscState()


def test_ultosc_option_sets_of_different_long_periods():
    data = hlc(40)
    outs, states = ind.ultosc.simd_by_options(data, [[2, 3, 4], [7, 14, 28]], [True, True])
    assert [len(o) for o in outs[0]] == [36, 39, 39]
    assert [len(o) for o in outs[1]] == [12, 39, 39]
    for got, options in zip(outs, [[2, 3, 4], [7, 14, 28]]):
        want, _ = ind.ultosc.indicator(data, options, [True, True])
        for g, w in zip(got, want):
            assert np.array_equal(g, w, equal_nan=True)


def test_cci_wording_counts_and_min_data():
    m = ind.cci
    outs, state = m.indicator(hlc(27), [14])
    assert [len(o) for o in outs] == [1]
    cases = [
        (lambda: m.indicator(hlc(27), [14, 3]), ValueError, "Expected 1 options, got 2"),
        (lambda: m.indicator(hlc(27)[:2], [14, 3]), ValueError, "Expected 1 options, got 2"),
        (lambda: m.indicator(hlc(27)[:2], [14]), ValueError, "CCI requires 3 input arrays, got 2"),
        (lambda: m.indicator(hlc(26), [14]), ValueError, "Calculation error: Not enough data input parameter"),
        (lambda: m.indicator(hlc(27), [0.5]), ValueError, "Calculation error: Invalid options provided"),
        (lambda: state.batch_indicator([np.empty(0)] * 3), RuntimeError,
         "Calculation error: Not enough data input parameter"),
        (lambda: state.__setstate__({}), ValueError, "Missing 'inner' key in state"),
    ]
    for call, kind, message in cases:
        with pytest.raises(kind) as e:
            call()
        assert str(e.value) == message
    with pytest.raises(RuntimeError, match=r"^Deserialization error: missing field `state`"):
        state.__setstate__({"inner": "{}"})
    assert m.min_data([0.5]) == U64 - 1
    assert m.min_data([math.nan]) == U64 - 1
    assert m.min_data([1.5]) == 1
    assert m.min_data([14]) == 27
    outs, _ = m.indicator(hlc(40), [5], [True, False, True])
    assert [len(o) for o in outs] == [32, 35, 40]
    assert state.get_info() == "CCI State - internal state for Commodity Channel Index"
    assert m.CciState.__doc__ == "CCI State wrapper for Python"
    assert m.info()["display_groups"][1]["outputs"] == ["sma", "typprice"]
    saved = state.__getstate__()
    assert list(json.loads(saved["inner"])) == ["state", "multiplier", "period"]


def test_cci_asset_lanes_whose_optional_lines_differ_in_cells():
    # Period 1 over assets of one and two bars: the sma and md lines have no
    # cell on the first asset and one on the second; the lanes used to take
    # the first lane's line for every lane's and wrote through a null line.
    assets = [hlc(1, seed=3), hlc(2, seed=4), hlc(1, seed=5), hlc(3, seed=6)]
    flags = [True] * 3
    outs, _ = ind.cci.simd_by_assets(assets, [1], flags)
    for lane, asset in zip(outs, assets):
        single, _ = ind.cci.indicator(asset, [1], flags)
        assert [o.tolist() for o in lane] == [o.tolist() for o in single]


def test_ao_counts_and_outputs():
    m = ind.ao
    hl = make_series(["high", "low"], 35)
    outs, _ = m.indicator(hl, [], [True, False, True])
    assert [len(o) for o in outs] == [1, 30, 35]
    cases = [
        (lambda: m.indicator(hl + [hl[0]], [1.0]), ValueError, "Expected 2 inputs, got 3"),
        (lambda: m.indicator(hl, [1.0]), ValueError, "Expected 0 options, got 1"),
        (lambda: m.indicator([x[:34] for x in hl], []), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: m.simd_by_assets([hl, hl, hl], []), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: m.simd_by_assets([hl, hl, hl + [hl[0]], hl], [1.0]), ValueError, "Asset 2 expected 2 inputs, got 3"),
        (lambda: m.simd_by_assets([hl, [x[:34] for x in hl]], []), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
    ]
    for call, kind, message in cases:
        with pytest.raises(kind) as e:
            call()
        assert str(e.value) == message
    assert m.min_data([]) == 35 and m.min_data([1.0, 2.0]) == 35
    assert not hasattr(m, "simd_by_options")


def sparse_bars(n, every, seed):
    """High and low of 0, and of a walk's bar every `every`-th bar."""
    high, low = make_series(["high", "low"], n, seed=seed)
    quiet = np.arange(n) % every != 0
    high[quiet] = low[quiet] = 0.0
    return [high, low]


def decaying_bars(n, seed):
    """A walk's bars with runs of 30 each 2048 times below the one before, one every 1,000 bars."""
    factor = np.ones(n)
    for start in range(500, n, 1000):
        run = np.arange(1, min(30, n - start) + 1)
        factor[start:start + len(run)] = 2048.0 ** -run
    return [x * factor for x in make_series(["high", "low"], n, seed=seed)]


@pytest.mark.parametrize("bars", [
    lambda: make_series(["high", "low"], 9000, seed=1),
    lambda: sparse_bars(9000, 7, 2),  # the short window left with zeros after every trade
    lambda: sparse_bars(5000, 40, 3),  # both windows
    lambda: decaying_bars(9000, 4),
], ids=["walk", "sparse7", "sparse40", "decay"])
def test_ao_lines_agree_on_every_path(bars):
    # With the median's line selected a call forms the medians in that line
    # as its bars run; its lines are those of the calls without it and of the
    # same bars streamed, and each line is what the others say it is.
    m = ind.ao
    hl = bars()
    every, state = m.indicator(hl, [], [True, True, True])
    ao, short_sma, long_sma, medprice = every
    assert np.array_equal(medprice, (hl[0] + hl[1]) * 0.5)
    assert np.array_equal(ao, short_sma[29:] - long_sma)
    for flags in (None, [True, True, False], [False, False, True]):
        outs, _ = m.indicator(hl, [], flags)
        assert np.array_equal(outs[0], ao)
        wanted = [whole for whole, selected in zip(every[1:], flags or [False] * 3) if selected]
        assert len(outs) == 1 + len(wanted)
        for line, whole in zip(outs[1:], wanted):
            assert np.array_equal(line, whole)
    _, streamed = m.indicator([x[:35] for x in hl], [], [True, True, True])
    at = 35
    for size in [1, 3, 5000, 7, 34, 2100] * 3:
        if at >= len(hl[0]):
            break
        piece = [x[at:at + size] for x in hl]
        got = streamed.batch_indicator(piece, [True, True, True])
        n = len(piece[0])
        assert np.array_equal(got[0], ao[at - 34:at - 34 + n])
        assert np.array_equal(got[3], medprice[at:at + n])
        at += n


def test_bop_values_and_null_state():
    m = ind.bop
    o, h, l, c = (np.array(v, dtype=np.float64) for v in ([10.0, 10.0], [12.0, 5.0], [9.0, 5.0], [11.0, 11.0]))
    outs, state = m.indicator([o, h, l, c], [])
    assert outs[0].tolist() == [0.3333333333333333, 4503599627370496.0]
    # A missing high or low is NaN, not a range of the epsilon (1e15 before).
    nan = np.array([np.nan, np.nan])
    assert np.isnan(m.indicator([o, nan, l, c], [])[0][0]).all()
    assert np.isnan(m.indicator([o, h, nan, c], [])[0][0]).all()
    assert state.__getstate__() == {"inner": "null"}
    assert state.__setstate__({"inner": " null\n", "other": "x"}) is None
    for text in ["", "{}", "nul", "nulll"]:
        with pytest.raises(RuntimeError, match="^Deserialization failed: "):
            state.__setstate__({"inner": text})
    with pytest.raises(RuntimeError) as e:
        m.indicator([np.empty(0), h, l, c], [])
    assert str(e.value) == "Indicator calculation failed: NotEnoughData"
    with pytest.raises(ValueError) as e:
        m.simd_by_assets([[o, h, l, c], [o, h, l]], [])
    assert str(e.value) == "Asset 1 expected 4 inputs, got 3"
    assert m.min_data([]) == 1 and m.min_data([5.0]) == 1


def test_ultosc_missing_low_or_high_is_nan_not_the_previous_close():
    # A NaN low took the previous close's place: a close below it gave a
    # negative buying pressure, and the oscillator read -83 for as long as the
    # bar stayed in the windows. Now the pressure is NaN and so is every later
    # value, in every form, as after a NaN close.
    high, low, close = hlc(80, 5)
    low[40] = np.nan
    close[40] = close[39] - 0.5
    opts = [3.0, 5.0, 9.0]
    one = ind.ultosc.indicator([high, low, close], opts)[0][0]
    first = 80 - len(one)
    assert not np.isnan(one[:40 - first]).any() and np.isnan(one[40 - first:]).all()
    lanes = ind.ultosc.simd_by_options([high, low, close], [[2.0, 4.0, 6.0], opts])[0][1][0]
    assert np.array_equal(lanes, one, equal_nan=True)
    h2, l2, c2 = hlc(80, 5)
    h2[40] = np.nan
    two = ind.ultosc.indicator([h2, l2, c2], opts)[0][0]
    assert not np.isnan(two[:40 - first]).any() and np.isnan(two[40 - first:]).all()


def test_ultosc_stays_within_0_and_100_on_inconsistent_bars():
    # A high below its low, or a close beyond its bar, puts a bar's pressure
    # outside its true range: the oscillator read 136 and -56 on a walk with
    # every 17th bar's high and low swapped. It is held within [0, 100] in
    # every form; consistent bars keep every value.
    high, low, close = hlc(400, 7)
    swapped = [high.copy(), low.copy(), close]
    i = np.arange(50, 400, 17)
    swapped[0][i], swapped[1][i] = low[i], high[i]
    opts = [2.0, 4.0, 8.0]
    one = ind.ultosc.indicator(swapped, opts)[0][0]
    lanes = ind.ultosc.simd_by_options(swapped, [[3.0, 5.0, 7.0], opts])[0][1][0]
    assets = ind.ultosc.simd_by_assets([[high, low, close], swapped], opts)[0][1][0]
    for form in (one, lanes, assets):
        assert np.array_equal(form, one) and np.all((form >= 0.0) & (form <= 100.0))
    assert one.min() == 0.0 or one.max() == 100.0


def _rare_trades(n, seed, kind):
    """High, low and close of n bars whose windows leave their sums to the
    rule every few bars: `sparse` 0 but every 7th bar; `halts` stretches of
    1 to 20 bars without a trade (every price the previous close) over 60 %
    of the bars; `decay` runs of 30 bars each 2048 times below the one
    before, one every 500 bars; `sparse nan` sparse with a NaN close, after
    which a window summed afresh at every bar keeps it."""
    high, low, close = hlc(n, seed)
    rng = np.random.default_rng(seed + 100)
    level = 200.0
    high, low, close = high + level, low + level, close + level
    if kind.startswith("sparse"):
        keep = np.arange(n) % 7 == 0
        high, low, close = (np.where(keep, x, 0.0) for x in (high, low, close))
        if kind == "sparse nan":
            close[2 * n // 3 + 1] = np.nan
    elif kind == "halts":
        quiet = np.zeros(n, dtype=bool)
        while quiet.mean() < 0.6:
            start = rng.integers(1, n)
            quiet[start:start + rng.integers(1, 21)] = True
        for i in np.flatnonzero(quiet):
            high[i] = low[i] = close[i] = close[i - 1]
    elif kind == "decay":
        factor = np.ones(n)
        for start in range(250, n, 500):
            run = slice(start, min(n, start + 30))
            factor[run] = 2048.0 ** -np.arange(1, run.stop - run.start + 1)
        high, low, close = high * factor, low * factor, close * factor
    return [np.ascontiguousarray(x) for x in (high, low, close)]


def _bits(x):
    return np.asarray(x, dtype=float).view(np.uint64)


# A window taken afresh at one of four bars that the one-series loop runs
# together (a window of zeros every few bars) and a window summed afresh at
# every bar beside it, over several of the loop's chunks: the one call gives
# what an asset lane of a pair gives (the pairs decide and step bar by bar),
# what the same bars streamed in pieces of 5 give, and what each of its
# option lanes beside other sets gives (the later lanes of equal sets take
# the first one's decisions), every line and the state bit for bit.
RARE_TRADES = [
    ("sparse", [1.0, 2.0, 4.0]),
    ("sparse", [2.0, 4.0, 8.0]),
    ("sparse", [1.0, 1.0, 5.0]),
    ("sparse", [4.0, 5.0, 6.0]),
    ("halts", [1.0, 2.0, 4.0]),
    ("halts", [2.0, 4.0, 8.0]),
    ("halts", [3.0, 6.0, 12.0]),
    ("halts", [5.0, 10.0, 20.0]),
    ("decay", [2.0, 4.0, 8.0]),
    ("decay", [3.0, 6.0, 12.0]),
    ("sparse nan", [1.0, 2.0, 4.0]),
    ("sparse nan", [3.0, 5.0, 9.0]),
]


@pytest.mark.parametrize("kind,opts", RARE_TRADES)
def test_ultosc_windows_taken_afresh_every_few_bars_on_every_path(kind, opts):
    m, n, head = ind.ultosc, 3000, 1203
    data = _rare_trades(n, 3, kind)
    flags = [True, True]
    whole, state = m.indicator(data, opts, flags)
    other = _rare_trades(n - 11, 4, kind)
    assets, asset_states = m.simd_by_assets([other, data], opts, flags)
    sets, set_states = m.simd_by_options(data, [[2.0, 3.0, 7.0], opts, [1.0, 2.0, 3.0], opts], flags)
    outs, streamed = m.indicator([x[:head] for x in data], opts, flags)
    pieces = [list(o) for o in outs]
    for at in range(head, n, 5):
        for acc, o in zip(pieces, streamed.batch_indicator([x[at:at + 5] for x in data], flags)):
            acc.extend(o)
    for k, line in enumerate(whole):
        lanes = [(f"option lane {j}", sets[j][k]) for j in (1, 3)]
        for form, got in [("asset lane", assets[1][k]), ("streamed", pieces[k])] + lanes:
            assert np.array_equal(_bits(got), _bits(line)), f"{kind} {opts}, {form}, line {k}"
    lanes = [(f"option lane {j}", set_states[j]) for j in (1, 3)]
    for form, s in [("asset lane", asset_states[1]), ("streamed", streamed)] + lanes:
        assert s.__getstate__() == state.__getstate__(), f"{kind} {opts}, {form}'s state"
