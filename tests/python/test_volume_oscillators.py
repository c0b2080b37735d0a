"""The Python surface of kvo, mfi and vosc: their two wordings and where each
check sits, min_data's rules (exact past the largest count), selections,
descriptions and docstrings, and the state classes with their saved texts."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import every_path, own_doc

ind = orvik.indicators


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close, rng.uniform(1e3, 1e4, n)]


def arrays(*columns):
    return [np.array(c, dtype=np.float64) for c in columns]


def raises(call, exc, text):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value) == text


def test_worked_values():
    outs, state = ind.kvo.indicator(arrays([10, 11, 12, 13], [8, 8, 11, 10], [9, 8, 11, 9], [100, 200, 300, 400]),
                                    [1, 3], [True, True])
    assert [o.tolist() for o in outs] == [[-3750], [-40000, 15000, -20000], [-16250]]
    assert json.loads(state.__getstate__()["inner"]) == {
        "state": {"short_ema": -20000, "long_ema": -16250, "cm": 4, "trend": -1, "prev_hlc": 32, "prev_high": 13,
                  "prev_low": 10},
        "multipliers": [[1, 0], [0.5, 0.5]]}

    six = arrays([3, 4, 3, 5, 5, 6], [1, 2, 1, 3, 3, 2], [2, 3, 2, 4, 4, 1], [10, 10, 20, 10, 5, 30])
    outs, state = ind.mfi.indicator(six, [2], [True])
    assert [o.tolist() for o in outs] == [[30 / 70 * 100, 50, 100, 0], [2, 3, 2, 4, 4, 3]]
    assert json.loads(state.__getstate__()["inner"]) == {
        "buffer": {"vals": [[0, 0], [0, 90]], "index": 0, "capacity": 2, "count": 2, "prev_idx": 1},
        "typprice": 3, "pos_sum": 0, "neg_sum": 90,
        # The smallest power of two at least every flow the sums took in,
        # and the bars since the newest flow not far below it.
        "watch": {"peak": 128, "quiet": 0, "since": 0}}

    outs, state = ind.vosc.indicator(arrays([1, 2, 3, 4, 5]), [2, 3], [True, True])
    assert [o.tolist() for o in outs] == [[50 / 3, 12.5], [2.5, 3.5, 4.5], [3, 4]]
    assert state.__getstate__() == {
        "inner": '{"volume":[3.0,4.0,5.0],"state":{"short_sum":9.0,"long_sum":12.0,'
                 '"watches":[{"peak":8.0,"quiet":0,"since":0},{"peak":8.0,"quiet":0,"since":0}]},'
                 '"multipliers":[0.5,0.3333333333333333],"periods":[2,3]}'}


def test_mfi_windows_without_flow():
    # A side without a flow in its window counts as exactly 0, whatever
    # residue its running sum kept (these read -6400, 6.5e7, -4.5e8 before).
    x = np.array([99.2, 99.6, 100.5, 100.5, 100.5, 100.5])
    assert ind.mfi.indicator([x, x, x, np.ones(6)], [2.0])[0][0].tolist() == [100, 100, 0, 0]
    h, l, c, v = bars(200, 3)
    for a in (h, l, c):
        a[80:120] = c[79]  # still
    v[140:170] = 0.0       # untraded while moving
    out = ind.mfi.indicator([h, l, c, v], [14.0])[0][0]
    assert (out[94 - 14:120 - 14] == 0).all() and (out[154 - 14:170 - 14] == 0).all()
    assert ((out >= 0) & (out <= 100)).all()
    # A state saved and read back inside the still stretch finds its window
    # from its rings.
    saved = ind.mfi.indicator([a[:100] for a in (h, l, c, v)], [14.0])[1].__getstate__()
    restored = ind.mfi.indicator([a[:20] for a in (h, l, c, v)], [14.0])[1]
    restored.__setstate__(saved)
    assert restored.batch_indicator([a[100:] for a in (h, l, c, v)])[0].tolist() == out[100 - 14:].tolist()

    # A NaN volume on a falling bar makes the index NaN, never pos_sum / eps.
    falling = np.array([3.0, 4, 3, 5, 3, 7, 8])
    out = ind.mfi.indicator([falling, falling - 2, falling - 1, np.array([10.0, 10, 10, 10, np.nan, 10, 10])],
                            [3.0])[0][0]
    assert out[0] == 70 / 90 * 100 and np.isnan(out[1:]).all()


def test_mfi_money_flow_sums_below_zero_give_nan():
    # Typical prices at or below 0 (spreads, detrended series): a money-flow
    # sum below 0 has no meaning. These read 6.8e19, 4.5e19, 4.5e19.
    h = np.array([1, 2, -1, 0.5, 1.5, -0.5])
    for path, outs in every_path(ind.mfi, [h, h - 1, h - 0.5, np.full(6, 100.0)], 3, bars(6, 1)).items():
        assert np.isnan(outs[0]).all(), path
    # A walk around 0 (values between -5e21 and 2e20 before): NaN where a
    # window's sum is below 0, the index of the sums where none is, on every
    # path bit for bit.
    rng = np.random.default_rng(9)
    n, p = 400, 14
    c = np.cumsum(rng.normal(0, 1, n))
    c -= c.mean()
    data = [c + rng.random(n), c - rng.random(n), c, rng.uniform(1e3, 1e4, n)]
    tp = (data[0] + data[1] + data[2]) / 3
    move = np.diff(tp, prepend=tp[0])
    flow = tp * data[3]
    pos = np.convolve(np.where(move > 0, flow, 0.0), np.ones(p))[p:n]
    neg = np.convolve(np.where(move < 0, flow, 0.0), np.ones(p))[p:n]
    paths = every_path(ind.mfi, data, p, bars(n, 1))
    out = paths.pop("one")[0]
    for path, outs in paths.items():
        assert np.array_equal(outs[0], out, equal_nan=True), path
    assert ((out >= 0) & (out <= 100) | np.isnan(out)).all()
    below = (pos < -1e-6) | (neg < -1e-6)
    above = (pos > 1e-6) & (neg > 1e-6)
    assert below.sum() > 50 and above.sum() > 50
    assert np.isnan(out[below]).all()
    np.testing.assert_allclose(out[above], (pos / (pos + neg) * 100)[above], rtol=1e-9)


def test_vosc_windows_without_volume():
    # A short window without volume averages to exactly 0 (vosc -100, where
    # the residue gave -100.00000000000001) and a long one gives 0.0 (where it
    # gave -150).
    outs, _ = ind.vosc.indicator([np.array([0.1, 0.2, 0.3, 0.4, 0, 0, 0, 0, 0])], [2.0, 3.0], [True, True])
    assert outs[0].tolist()[2:] == [-100, 0, 0, 0]
    assert outs[1].tolist()[3:] == [0, 0, 0, 0] and outs[2].tolist()[3:] == [0, 0, 0]


def quiet_volume(n, fraction, seed):
    """Volumes of which about `fraction` are 0, in stretches of 1 to 20 bars."""
    rng = np.random.default_rng(seed)
    v = rng.uniform(1e3, 1e4, n)
    quiet = np.zeros(n, dtype=bool)
    while quiet.mean() < fraction:
        start = rng.integers(0, n)
        quiet[start:start + rng.integers(1, 21)] = True
    v[quiet] = 0.0
    return v


@pytest.mark.parametrize("options", [[5.0, 20.0], [14.0, 56.0], [2.0, 9.0]])
@pytest.mark.parametrize("fractions", [
    [0.6, 0.6, 0.6, 0.6],  # every lane often without a trade
    [0.0, 0.6, 0.0, 0.05],  # one such lane among others, in a pair with one that trades
    [0.0, 0.0, 0.3, 0.0],
])
def test_vosc_asset_lanes_often_without_volume_equal_their_series(options, fractions):
    # Asset lanes whose volumes are often 0 run another loop than those
    # that trade; each lane, its state and the state's next bars are its own
    # series' call, whichever loop a group took.
    n = 900
    volumes = [[quiet_volume(n - 17 * j, f, j)] for j, f in enumerate(fractions)]
    flags = [True, True]
    lanes, states = ind.vosc.simd_by_assets(volumes, options, flags)
    more = [quiet_volume(40, 0.5, 99)]
    for data, got, state in zip(volumes, lanes, states):
        want, own = ind.vosc.indicator(data, options, flags)
        for g, w in zip(got, want):
            assert np.array_equal(g, w, equal_nan=True)
        for g, w in zip(state.batch_indicator(more, flags), own.batch_indicator(more, flags)):
            assert np.array_equal(g, w, equal_nan=True)


def sparse_volume(n, every, seed):
    """0, and a volume every `every`-th bar."""
    v = np.random.default_rng(seed).uniform(1e3, 1e4, n)
    v[np.arange(n) % every != 0] = 0.0
    return v


def quotients_of(short_avg, long_avg):
    """vosc's value of each bar from its two averages: ((short - long) * 100) / long, 0 where long is 0."""
    with np.errstate(divide="ignore", invalid="ignore"):
        q = ((short_avg - long_avg) * 100.0) / long_avg
    q[long_avg == 0.0] = 0.0
    return q


@pytest.mark.parametrize("volume", [
    lambda: sparse_volume(5000, 7, 1),  # a window of zeros after every trade
    lambda: sparse_volume(3000, 3, 2),
    lambda: quiet_volume(5000, 0.6, 3),
    lambda: quiet_volume(5000, 0.1, 4),
], ids=["sparse7", "sparse3", "quiet60", "quiet10"])
@pytest.mark.parametrize("options", [[1.0, 4.0], [2.0, 8.0], [3.0, 12.0], [1.0, 2.0], [5.0, 20.0]])
def test_vosc_is_the_quotient_of_its_own_averages(volume, options):
    # Every bar's value is the quotient of the two averages written beside
    # it, in a whole call, in each form, and streamed in pieces of every
    # length, wherever the windows are taken afresh.
    v = volume()
    flags = [True, True]
    s, l = int(options[0]), int(options[1])
    calls = [ind.vosc.indicator([v], options, flags)[0]]
    calls.append(ind.vosc.simd_by_assets([[v], [v[::-1].copy()]], options, flags)[0][0])
    calls.append(ind.vosc.simd_by_options([v], [options, [1.0, 5.0]], flags)[0][0])
    for out, short_avg, long_avg in calls:
        assert np.array_equal(out, quotients_of(short_avg[l - s:], long_avg), equal_nan=True)
    whole = calls[0]
    _, state = ind.vosc.indicator([v[:l + 1]], options, flags)
    at, pieces = l + 1, [1, 2, 3, 7, 300, 1, 1500]
    for k in range(len(v)):
        if at >= len(v):
            break
        piece = v[at:at + pieces[k % len(pieces)]]
        out, short_avg, long_avg = state.batch_indicator([piece], flags)
        assert np.array_equal(out, quotients_of(short_avg, long_avg), equal_nan=True)
        assert np.array_equal(out, whole[0][at - l:at - l + len(piece)], equal_nan=True)
        at += len(piece)


def with_nan(v, at):
    v = v.copy()
    v[at] = math.nan
    return v


@pytest.mark.parametrize("volume", [
    lambda: sparse_volume(3000, 7, 5),
    lambda: quiet_volume(3000, 0.6, 6),
    # A NaN stops the short window's sums at every bar from there on.
    lambda: with_nan(sparse_volume(3000, 5, 7), 1800),
], ids=["sparse7", "quiet60", "sparse5-nan"])
@pytest.mark.parametrize("options", [[1.0, 4.0], [2.0, 8.0], [3.0, 12.0], [3.0, 5.0]])
def test_vosc_lines_chosen_and_lanes_of_distinct_and_equal_periods_agree(volume, options):
    # Whichever lines a call writes, its vosc line is that of a call writing
    # every line, on volumes whose long window is taken afresh every few
    # bars while the short one is summed afresh at each; and each lane of
    # option sets of distinct long periods (lanes starting at bars of their
    # own) and of equal ones, and its state's next bars, are its set's own
    # call.
    v = volume()
    every = ind.vosc.indicator([v], options, [True, True])[0]
    # Each average against its window's mean: exactly 0 where the window
    # holds no volume, NaN for good from a NaN on.
    nan = np.flatnonzero(np.isnan(v))
    empties = 0
    for line, count in ((every[1], int(options[0])), (every[2], int(options[1]))):
        # Cell i is bar count + i, its window bars i + 1 .. i + count.
        windows = np.lib.stride_tricks.sliding_window_view(v, count)[1:]
        assert len(line) == len(windows)
        clean = len(line) if len(nan) == 0 else nan[0] - count
        assert np.isnan(line[clean:]).all()
        line, windows = line[:clean], windows[:clean]
        empty = (windows == 0.0).all(axis=1)
        empties += empty.sum()
        assert np.array_equal(line[empty], np.zeros(empty.sum()))
        np.testing.assert_allclose(line, windows.mean(axis=1), rtol=1e-9)
    assert empties > 100
    for flags in (None, [False, False], [True, False], [False, True]):
        outs = ind.vosc.indicator([v], options, flags)[0]
        kept = [o for o, c in zip(every, [True] + (flags or [False, False])) if c]
        assert len(outs) == len(kept), flags
        for got, want in zip(outs, kept):
            assert np.array_equal(got, want, equal_nan=True), flags
    # Sets of equal counts (the same written otherwise among them) take the
    # first such lane's decisions.
    same = [options[0] + 0.5, options[1] + 0.5]
    sets = [options, [1.0, 2.0], same, [4.0, 9.0], options, [3.0, 30.0], [6.0, 9.0], options]
    for flags in (None, [True, True]):
        lanes, states = ind.vosc.simd_by_options([v], sets, flags)
        more = [sparse_volume(50, 4, 8)]
        for opts, got, state in zip(sets, lanes, states):
            want, own = ind.vosc.indicator([v], opts, flags)
            assert len(got) == len(want)
            for g, w in zip(got, want):
                assert np.array_equal(g, w, equal_nan=True), (opts, flags)
            for g, w in zip(state.batch_indicator(more, flags), own.batch_indicator(more, flags)):
                assert np.array_equal(g, w, equal_nan=True), (opts, flags)


def test_kvo_and_vosc_checks_second_wording():
    x = bars(30)
    v = [x[3]]
    cases = [
        (lambda: ind.kvo.indicator(x[:3], [3.0, 10.0]), ValueError, "Expected 4 inputs, got 3"),
        (lambda: ind.kvo.indicator(x, [3.0]), ValueError, "Expected 2 options, got 1"),
        (lambda: ind.kvo.indicator(x, [3.0, 3.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: ind.kvo.indicator(x, [3.0, math.nan]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: ind.kvo.indicator(x, [3.0, 30.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
        (lambda: ind.kvo.indicator(x, [3.0, 10.0], "ab"), TypeError, None),
        (lambda: ind.kvo.simd_by_assets([x, x, x], [3.0, 10.0]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: ind.kvo.simd_by_assets([x, x[:3]], [3.0, 10.0]), ValueError, "Asset 1 expected 4 inputs, got 3"),
        (lambda: ind.kvo.simd_by_assets([x, x], [3.0]), ValueError, "Expected 2 options, got 1"),
        # Over assets the data is judged before the options.
        (lambda: ind.kvo.simd_by_assets([x, [c[:3] for c in x]], [10.0, 3.0]), RuntimeError,
         "SIMD by assets calculation failed: NotEnoughData"),
        (lambda: ind.kvo.simd_by_options(x, [[3, 10], [5]]), ValueError, "Option set 1 expected 2 values, got 1"),
        (lambda: ind.kvo.simd_by_options(x, [[3, 10], [0.5, 3]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
        (lambda: ind.kvo.simd_by_options(x, [[3, 10], [3, 30]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
        (lambda: ind.vosc.indicator(x[:2], [12.0, 26.0]), ValueError, "Expected 1 inputs, got 2"),
        (lambda: ind.vosc.indicator(v, [12.0]), ValueError, "Expected 2 options, got 1"),
        (lambda: ind.vosc.indicator(v, [26.0, 12.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
        (lambda: ind.vosc.indicator([v[0][:26]], [12.0, 26.0]), RuntimeError,
         "Indicator calculation failed: NotEnoughData"),
        (lambda: ind.vosc.simd_by_assets([v, v, v], [12.0, 26.0]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: ind.vosc.simd_by_assets([v, x[:2]], [12.0, 26.0]), ValueError, "Asset 1 expected 1 inputs, got 2"),
        (lambda: ind.vosc.simd_by_options(x[:2], [[2, 5], [3, 10]]), ValueError, "Expected 1 inputs, got 2"),
        (lambda: ind.vosc.simd_by_options(v, [[2, 5], [6, 4]]), RuntimeError,
         "SIMD by options calculation failed: InvalidOptions"),
        (lambda: ind.vosc.simd_by_options([v[0][:10]], [[2, 5], [3, 10]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
    ]
    for call, exc, text in cases:
        with pytest.raises(exc) as e:
            call()
        if text is not None:
            assert str(e.value) == text


def test_mfi_checks_first_wording():
    x = bars(15)
    cases = [
        # The options are counted before the inputs.
        (lambda: ind.mfi.indicator(x[:3], [14.0, 3.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: ind.mfi.indicator(x[:3], [14.0]), ValueError, "MFI requires 4 input arrays, got 3"),
        (lambda: ind.mfi.indicator([c[:14] for c in x], [14.0]), ValueError,
         "Calculation error: Not enough data input parameter"),
        (lambda: ind.mfi.indicator(x, [0.5]), ValueError, "Calculation error: Invalid options provided"),
        (lambda: ind.mfi.indicator(x, [math.nan]), ValueError, "Calculation error: Invalid options provided"),
        (lambda: ind.mfi.simd_by_assets([x, x, x], [5.0]), ValueError,
         "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
        (lambda: ind.mfi.simd_by_assets([x, x, x[:3], x], [5.0]), ValueError, "Asset 2 expected 4 inputs, got 3"),
        (lambda: ind.mfi.simd_by_assets([x, x], [5.0, 1.0]), ValueError, "Expected 1 options, got 2"),
        (lambda: ind.mfi.simd_by_assets([x, x], [0.5]), RuntimeError, "SIMD by assets calculation failed: InvalidOptions"),
        (lambda: ind.mfi.simd_by_options(x, [[14], [20, 1]]), ValueError, "Option set 1 expected 1 values, got 2"),
        (lambda: ind.mfi.simd_by_options(x, [[14], [15]]), RuntimeError,
         "SIMD by options calculation failed: NotEnoughData"),
    ]
    for call, exc, text in cases:
        raises(call, exc, text)
    outs, _ = ind.mfi.indicator(x, [14.0])
    assert [len(o) for o in outs] == [1]


@pytest.mark.parametrize("name, options, expected", [
    ("kvo", [3, 10], 11), ("kvo", [10, 3], 4), ("kvo", [3, 10, 99], 11), ("kvo", [3, math.nan], 1),
    ("kvo", [3, 1e20], 2**64),
    ("mfi", [14], 15), ("mfi", [14.9], 15), ("mfi", [0.5], 1), ("mfi", [-2], 1), ("mfi", [math.nan], 1),
    ("mfi", [math.inf], 2**64),
    ("vosc", [12, 26], 27), ("vosc", [12, 26.9], 27), ("vosc", [1, 2, 99], 3), ("vosc", [50, 10], 11),
    ("vosc", [12, math.inf], 2**64),
])
def test_min_data(name, options, expected):
    assert getattr(ind, name).min_data(options) == expected


def test_min_data_refuses_the_wrong_counts():
    for name, options, text in (("kvo", [3], "Expected 2 options, got 1"), ("vosc", [12], "Expected 2 options, got 1"),
                                ("mfi", [], "Expected 1 options, got 0"), ("mfi", [14, 3], "Expected 1 options, got 2")):
        raises(lambda: getattr(ind, name).min_data(options), ValueError, text)


@pytest.mark.parametrize("name, options, flags, lengths", [
    ("kvo", [3, 10], None, [20]), ("kvo", [3, 10], [], [20]), ("kvo", [3, 10], [True], [20, 27]),
    ("kvo", [3, 10], [False, True], [20, 20]), ("kvo", [3, 10], [True, True, True], [20, 27, 20]),
    ("mfi", [14], None, [16]), ("mfi", [14], [False], [16]), ("mfi", [14], [True, False], [16, 30]),
    ("vosc", [12, 26], None, [4]), ("vosc", [12, 26], [True], [4, 18]), ("vosc", [12, 26], [False, True], [4, 4]),
    ("vosc", [12, 26], [True, True], [4, 18, 4]),
])
def test_selections_in_every_form(name, options, flags, lengths):
    m = getattr(ind, name)
    x = bars(30)[-len(m.info()["inputs"]):]
    outs, state = m.indicator(x, options, flags)
    assert [len(o) for o in outs] == lengths
    assert [len(o) for o in state.batch_indicator([c[:5] for c in bars(5, 1)][-len(x):], flags)] == [5] * len(lengths)
    lanes, _ = m.simd_by_assets([x, x], options, flags)
    assert [len(o) for o in lanes[1]] == lengths
    lanes, _ = m.simd_by_options(x, [options, options], flags)
    assert [len(o) for o in lanes[0]] == lengths


def test_info_and_docstrings():
    assert ind.kvo.info() == {
        "name": "kvo", "full_name": "Klinger Volume Oscillator", "indicator_type": "Volume",
        "inputs": ["high", "low", "close", "volume"], "options": ["short_period", "long_period"],
        "outputs": ["kvo"], "optional_outputs": ["short_ema", "long_ema"],
        "display_groups": [
            {"id": "kvo", "label": "KVO", "display_type": "Indicator", "outputs": ["kvo"], "offset": None},
            {"id": "short_ema_long_ema", "label": "Volume Force EMAs", "display_type": "Indicator",
             "outputs": ["short_ema", "long_ema"], "offset": None}]}
    assert ind.mfi.info() == {
        "name": "mfi", "full_name": "Money Flow Index", "indicator_type": "Volume",
        "inputs": ["high", "low", "close", "volume"], "options": ["period"], "outputs": ["mfi"],
        "optional_outputs": ["typprice"],
        "display_groups": [
            {"id": "mfi", "label": "MFI", "display_type": "Indicator", "outputs": ["mfi"], "offset": None},
            {"id": "typprice", "label": "Typical Price", "display_type": "Overlay", "outputs": ["typprice"],
             "offset": None}]}
    assert ind.vosc.info() == {
        "name": "vosc", "full_name": "Volume Oscillator", "indicator_type": "Volume", "inputs": ["volume"],
        "options": ["short_period", "long_period"], "outputs": ["vosc"], "optional_outputs": ["short_sma", "long_sma"],
        "display_groups": [
            {"id": "vosc", "label": "VOSC", "display_type": "Indicator", "outputs": ["vosc"], "offset": None},
            {"id": "short_sma_long_sma", "label": "Volume SMAs", "display_type": "Volume",
             "outputs": ["short_sma", "long_sma"], "offset": None}]}
    for name, cls in (("kvo", "KvoState"), ("mfi", "MfiState"), ("vosc", "VoscState")):
        m = getattr(ind, name)
        assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
        assert m.simd_by_options.__text_signature__ == "(inputs, options, optional_outputs=None)"
        assert own_doc(m.simd_by_options) is None
    for m in (ind.kvo, ind.vosc):
        assert own_doc(m.indicator) is None and own_doc(m.info) is None and own_doc(m.min_data) is None
    assert own_doc(ind.kvo.simd_by_assets).startswith("Calculate KVO for multiple assets using SIMD operations\n\n")
    assert own_doc(ind.kvo.simd_by_assets).endswith(
        "\n  - states: Vector of KvoState objects for continuing calculations\n\n"
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
        "For other numbers of assets, use the regular indicator function for each asset individually.")
    vosc_doc = own_doc(ind.vosc.simd_by_assets)
    assert vosc_doc.startswith("Calculate Volume Oscillator for multiple assets using SIMD operations\n\n")
    assert len(vosc_doc.split("\n")) == 50 and not vosc_doc.endswith("\n")
    assert "options = [12.0, 26.0]  # short=12, long=26\n" in vosc_doc
    # mfi's docstrings name its optional output, as info() does.
    assert own_doc(ind.mfi.indicator).startswith("Calculate MFI (Money Flow Index)\n\n")
    assert own_doc(ind.mfi.indicator).endswith(
        "- optional_outputs: Optional list of booleans for additional outputs [typprice]\n\n"
        "Returns:\n- Tuple of (outputs, state) where outputs is [mfi] + selected optional outputs")
    assert "- optional_outputs: Optional list of booleans for additional outputs [typprice]\n" in (
        own_doc(ind.mfi.simd_by_assets))
    assert own_doc(ind.mfi.info) == "Get MFI indicator information"
    assert own_doc(ind.mfi.min_data) == "Get minimum data length required for MFI calculation"
    assert own_doc(ind.mfi.simd_by_assets).endswith(
        "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).")


def test_state_classes():
    x = bars(40)
    kvo_state = ind.kvo.indicator(x, [3.0, 10.0])[1]
    mfi_state = ind.mfi.indicator(x, [14.0])[1]
    vosc_state = ind.vosc.indicator(x[3:], [5.0, 20.0])[1]
    cls = type(mfi_state)
    assert cls.__doc__ == "MFI State wrapper for Python"
    assert mfi_state.get_info() == "MFI State - internal state for Money Flow Index"
    assert cls.batch_indicator.__doc__.endswith(
        "List of output arrays (for MFI: [mfi] or [mfi, typprice] if optional outputs enabled)")
    assert cls.__setstate__.__doc__ == (
        "Implement Python's pickle protocol - restores state from Python dict/primitives")
    for state in (kvo_state, vosc_state):
        assert type(state).__doc__ is None and not hasattr(state, "get_info")
        assert type(state).batch_indicator.__doc__ is None
    for c in (type(kvo_state), cls, type(vosc_state)):
        with pytest.raises(TypeError):
            c()

    # Failed calls leave every state as it was; the wordings differ.
    for state, inputs, exc, text in (
            (kvo_state, [np.empty(0)] * 4, RuntimeError, "Indicator calculation failed: NotEnoughData"),
            (kvo_state, [], ValueError, "Expected 4 inputs, got 0"),
            (vosc_state, [np.empty(0)], RuntimeError, "Indicator calculation failed: NotEnoughData"),
            (mfi_state, [np.empty(0)] * 4, RuntimeError, "Calculation error: Not enough data input parameter"),
            (mfi_state, x[:3], ValueError, "MFI requires 4 input arrays, got 3")):
        before = state.__getstate__()
        raises(lambda: state.batch_indicator(inputs), exc, text)
        assert state.__getstate__() == before

    for state, fmt, field in ((kvo_state, "Deserialization failed: ", "state"),
                              (vosc_state, "Deserialization failed: ", "volume"),
                              (mfi_state, "Deserialization error: ", "buffer")):
        before = state.__getstate__()
        raises(lambda: state.__setstate__({}), ValueError, "Missing 'inner' key in state")
        with pytest.raises(RuntimeError) as e:
            state.__setstate__({"inner": "{}"})
        assert str(e.value).startswith(fmt) and f"missing field `{field}`" in str(e.value)
        assert state.__getstate__() == before
    with pytest.raises(TypeError):
        vosc_state.__setstate__({"inner": 3})

    # Saved states the streaming step could not use are refused.
    saved = json.loads(vosc_state.__getstate__()["inner"])
    for broken in ({**saved, "volume": saved["volume"][1:]}, {**saved, "periods": [21, 20]},
                   {**saved, "periods": [0, 20]}):
        raises_text = pytest.raises(RuntimeError, match="^Deserialization failed: ")
        with raises_text:
            vosc_state.__setstate__({"inner": json.dumps(broken)})
    saved = json.loads(mfi_state.__getstate__()["inner"])
    saved["buffer"]["vals"] = [v * 2 for v in saved["buffer"]["vals"]]  # the mirror layout
    with pytest.raises(RuntimeError, match="^Deserialization error: .*capacity"):
        mfi_state.__setstate__({"inner": json.dumps(saved)})

    # A restored state continues as the one it was saved from.
    more = bars(10, 5)
    other = ind.kvo.indicator(bars(40, 2), [2.0, 5.0])[1]
    other.__setstate__(kvo_state.__getstate__())
    for a, b in zip(other.batch_indicator(more, [True, True]), kvo_state.batch_indicator(more, [True, True])):
        assert np.array_equal(a, b)
