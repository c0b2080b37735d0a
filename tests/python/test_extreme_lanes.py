"""The rolling-extreme family over series with missing bars.

Every input holds NaN bars, scattered and in runs. Each lane of
simd_by_assets and simd_by_options equals the one-series call on every
output cell (the lanes rescan a window holding a NaN as the one-series path
does), in particular on every cell whose windows hold no NaN, and there the
one-series extremes are the window's own. The periods lie on both sides of
every rescan threshold of the family (4/5, 13/14/15, 24/25, 29/30), so
windows holding a NaN are rescanned by every kind of scan before the clean
windows after them are compared. Option sets come both with distinct
periods and with each period twice: where no two sets share a period most of
the family runs each set's one-series calculation, where they do the engine's
lanes, which share their rows.

Both batch forms judge every series before any option, as the lane engine's
frames do, whichever lane would fail first.
"""
import numpy as np
import pytest

import orvik
from conftest import make_series

PERIODS = [1.0, 2.0, 4.0, 5.0, 7.0, 10.0, 13.0, 14.0, 15.0, 16.0, 22.0, 24.0, 25.0, 29.0, 30.0, 40.0]
# The series (bars, missing stretches in each input) and the periods of one
# call's option sets: all distinct, or each twice; and windows longer than a
# third of the lanes' pieces, whose blocks the lanes carry from piece to piece.
OPTION_PERIODS = {
    "distinct": ((700, None), [PERIODS]),
    "shared": ((700, None), [[p for p in PERIODS[k::2] for _ in range(2)] for k in range(2)]),
    "long shared": ((5000, 4), [[700.0, 700.0, 760.0, 760.0]]),
}
ASSET_PERIODS = [4.0, 5.0, 11.0, 13.0, 14.0, 15.0, 22.0, 24.0, 25.0, 29.0, 30.0]


def _ichimoku(p):
    return [p, 2.0 * p + 3.0]


# name: (options from a period, the bars back each output cell reads, the
# fisher-like lanes' documented rounding). The reach is generous: a cell is
# compared only when every input is a number over that many bars ending at it.
FAMILY = {
    "max": (lambda p: [p], lambda o: o[0], 0.0),
    "min": (lambda p: [p], lambda o: o[0], 0.0),
    "donchianchannel": (lambda p: [p], lambda o: o[0], 0.0),
    "willr": (lambda p: [p], lambda o: o[0] + 1, 0.0),
    "stoch": (lambda p: [p, 3.0, 2.0], lambda o: o[0] + o[1] + o[2] + 1, 0.0),
    "stochrsi": (lambda p: [p], lambda o: 2 * o[0] + 2, 0.0),
    "vhf": (lambda p: [p], lambda o: o[0] + 2, 0.0),
    "aroon": (lambda p: [p], lambda o: o[0] + 1, 0.0),
    "aroonosc": (lambda p: [p], lambda o: o[0] + 1, 0.0),
    "chandelierexit": (lambda p: [p, 2.5], lambda o: o[0] + 1, 0.0),
    "ichimoku": (_ichimoku, lambda o: 3 * o[1] + o[0] + 2, 0.0),
    "fisher": (lambda p: [p], lambda o: o[0] + 1, 1e-12),
}


def module(name):
    return getattr(orvik.indicators, name)


def flags(name):
    return [True] * len(module(name).info()["optional_outputs"])


def with_missing_bars(name, n, seed, gaps=None):
    """Consistent bars with NaN in every input: single bars, and runs of two
    to five, each input its own; `gaps` of them (n // 40 by default)."""
    data = make_series(module(name).info()["inputs"], n, seed)
    rng = np.random.default_rng(seed + 100)
    for x in data:
        for at in rng.choice(n, n // 40 if gaps is None else gaps, replace=False):
            x[at:at + int(rng.choice([1, 1, 1, 2, 5]))] = np.nan
    return data


def clean_cells(data, length, reach):
    """Cell i of an output line `length` long, aligned with the series' end:
    True where every input is a number over the `reach` bars ending at it."""
    n = len(data[0])
    missing = np.zeros(n, dtype=bool)
    for x in data:
        missing |= np.isnan(x)
    counts = np.concatenate([[0], np.cumsum(missing)])
    ends = np.arange(n - length, n) + 1
    starts = np.maximum(ends - int(reach), 0)
    return counts[ends] == counts[starts]


def assert_lanes_equal(name, data, options, one, lanes, rtol, what):
    """Every cell equal; returns the count of cells whose windows hold no NaN."""
    reach = FAMILY[name][1](options)
    clean = 0
    for k, (a, b) in enumerate(zip(one, lanes)):
        a, b = np.asarray(a), np.asarray(b)
        assert a.shape == b.shape, (what, k)
        if len(a) == 0:
            continue
        if rtol == 0.0:
            same = (a == b) | (np.isnan(a) & np.isnan(b))
        else:
            same = np.isclose(a, b, rtol=rtol, atol=rtol, equal_nan=True)
        bad = np.flatnonzero(~same)
        assert bad.size == 0, (what, options, k, bad[:5], a[bad[:5]], b[bad[:5]])
        clean += int(clean_cells(data, len(a), reach).sum())
    return clean


@pytest.mark.parametrize("periods", sorted(OPTION_PERIODS))
@pytest.mark.parametrize("name", sorted(FAMILY))
def test_option_lanes_equal_one_call(name, periods):
    make_options, _, rtol = FAMILY[name]
    m = module(name)
    compared = 0
    (bars, gaps), groups = OPTION_PERIODS[periods]
    for seed in range(3):
        data = with_missing_bars(name, bars, seed, gaps)
        for group in groups:
            sets = [make_options(p) for p in group]
            lanes = m.simd_by_options(data, sets, flags(name))[0]
            for options, lane in zip(sets, lanes):
                one = m.indicator(data, options, flags(name))[0]
                compared += assert_lanes_equal(name, data, options, one, lane, rtol, "by options")
    assert compared > 1000


@pytest.mark.parametrize("name", sorted(FAMILY))
def test_asset_lanes_equal_one_call(name):
    make_options, _, rtol = FAMILY[name]
    m = module(name)
    compared = 0
    for p in ASSET_PERIODS:
        options = make_options(p)
        # Four assets of different lengths, each with its own missing bars.
        assets = [with_missing_bars(name, 500 - 37 * j, 10 * j + int(p)) for j in range(4)]
        lanes = m.simd_by_assets(assets, options, flags(name))[0]
        for data, lane in zip(assets, lanes):
            one = m.indicator(data, options, flags(name))[0]
            compared += assert_lanes_equal(name, data, options, one, lane, rtol, "by assets")
    assert compared > 1000


def window_extremes(x, p, fn):
    w = np.lib.stride_tricks.sliding_window_view(x, p)
    return fn(w, axis=1)


# The lines that are a window's extreme: (input, period option, line, numpy
# reduction), the one-series value held against the window's own.
EXTREME_LINES = {
    "max": [(0, 0, 0, np.max)],
    "min": [(0, 0, 0, np.min)],
    "donchianchannel": [(1, 0, 0, np.min), (0, 0, 2, np.max)],
    "willr": [(1, 0, 1, np.min), (0, 0, 2, np.max)],
    "chandelierexit": [(1, 0, 4, np.min), (0, 0, 5, np.max)],
}


@pytest.mark.parametrize("name", sorted(EXTREME_LINES))
def test_one_series_extremes_are_the_windows_own(name):
    make_options = FAMILY[name][0]
    m = module(name)
    for seed in range(3):
        data = with_missing_bars(name, 600, seed)
        for p in PERIODS:
            options = make_options(p)
            out = m.indicator(data, options, flags(name))[0]
            for source, option, line, fn in EXTREME_LINES[name]:
                got = np.asarray(out[line])
                want = window_extremes(data[source], int(options[option]), fn)[-len(got):]
                keep = ~np.isnan(want)
                bad = np.flatnonzero(keep & (got != want))
                assert bad.size == 0, (name, p, line, bad[:5], got[bad[:5]], want[bad[:5]])


def test_a_clean_window_after_a_nan_rescan_keeps_its_lowest_low():
    # A NaN rescan once took 3.0 for a window whose lowest low is 1.0; after
    # the NaN left, the lanes kept 3.0 for the NaN-free window.
    p, n = 22, 52
    t = n - 2
    lo = np.full(n, 10.0)
    hi = np.full(n, 20.0)
    lo[t - p] = 0.5
    lo[t - p + 1] = np.nan
    lo[t - p + 2:t] = 5.0
    lo[t - 3] = 1.0
    lo[t] = 3.0
    lo[t + 1] = 6.0
    dc = orvik.indicators.donchianchannel
    assert dc.indicator([hi, lo], [22.0])[0][0][-1] == 1.0
    assert dc.simd_by_assets([[hi, lo]] * 2, [22.0])[0][0][0][-1] == 1.0
    assert dc.simd_by_options([hi, lo], [[22.0], [21.0]])[0][0][0][-1] == 1.0


def test_maximum_after_a_nan_opening_a_scan_tail():
    # Period 11 rescans by blocks of 4 with a tail of two values: a NaN first
    # in the tail hid the 5.0 after it, and the tracker kept 2.0 on the clean
    # window that still held the 5.0.
    x = np.array([9.0] + [1.0] * 9 + [np.nan, 5.0] + [2.0] * 12)
    got = orvik.indicators.max.indicator([x], [11.0])[0][0]
    assert got[21 - 10] == 5.0
    assert got[-1] == 2.0
    state = orvik.indicators.max.indicator([x[:12]], [11.0])[1]
    streamed = np.concatenate([state.batch_indicator([x[i:i + 1]])[0] for i in range(12, len(x))])
    assert np.array_equal(streamed, got[2:])


def failed(form, error):
    return f"SIMD by {form} calculation failed: {error}"


@pytest.mark.parametrize("name", sorted(FAMILY))
def test_a_series_is_judged_before_the_options(name):
    # Every asset's series, in the caller's order, is judged before the
    # options, and the series before any option set, whichever lane's own
    # call would fail first: a second series cut short (or, alone, an empty
    # series) is reported beside an invalid period.
    make_options = FAMILY[name][0]
    m = module(name)
    data = make_series(m.info()["inputs"], 300, 1)
    good, bad = make_options(5.0), make_options(0.5)
    if len(data) > 1:
        faulty, error = [data[0]] + [x[:-7] for x in data[1:]], "InvalidInputs"
    else:
        faulty, error = [x[:0] for x in data], "NotEnoughData"
    calls = [(lambda: m.simd_by_assets([data, data], bad), failed("assets", "InvalidOptions")),
             (lambda: m.simd_by_options(faulty, [bad, good]), failed("options", error)),
             (lambda: m.simd_by_options(data, [bad, good]), failed("options", "InvalidOptions"))]
    # A period below 1 asks max and min for no bar: their series always pass.
    if name not in ("max", "min"):
        calls.append((lambda: m.simd_by_assets([data, faulty], bad), failed("assets", error)))
    for call, message in calls:
        with pytest.raises(RuntimeError) as info:
            call()
        assert str(info.value) == message
