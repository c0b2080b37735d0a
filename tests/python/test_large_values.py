"""A value far beyond the rest of its window (a decimal slip, a sentinel price,
a volume a million times its level) is forgotten once it has left the window.

Every indicator that slides a sum over a window takes the sum afresh from the
window where everything it still holds is far below the largest value it took
in since it was last taken afresh, so that no rounding of the large value
stays behind. A walk of 3,000 bars around 100 with such values put in, against
the same walk without them: from the bar where the last of them has left every
window of the indicator on, each line is within 1e-9 of the clean walk's,
relative to the line's largest magnitude there, in the one-series call,
streamed in pieces with a saved state restored midway, and in each lane of
both batch forms (the bad walk in one lane beside clean walks of other
lengths). The same holds for a value far below its window (a price slipped a
million times down: its returns and changes are the large values), for several
large values one after the other or in one window, for a large value in the
warm-up, and for a finite value whose square overflows.

The indicators of REMEMBERING keep such a value by definition: a running total
(`ad`, `obv`, ...) or a recursive filter whose memory of a price a million
times its level outlasts the series. `kama`'s and `vidya`'s main lines are
recursive averages: they remember it too, by what they are, though the window
sums they adapt by forget it.
"""
import itertools
import json

import numpy as np
import pytest

import orvik
from cases import CASES
from conftest import make_series

ind = orvik.indicators
REGISTERED = [n for n in ind.__all__ if hasattr(getattr(ind, n), "indicator")]
N = 3000
AT = 100
PRICES = ("open", "high", "low", "close", "real")
LARGEST = np.finfo(float).max

REMEMBERING = {
    # Running totals.
    "ad", "adosc", "obv", "nvi", "pvi", "vwap", "wad",
    # Recursive filters with slow or no decay.
    "ccfisher", "cybercycle", "highpass", "trendmode",
    # Recursive averages over windowed ratios: the average keeps the value,
    # the ratio's window sums forget it (see test_window_sums_of_recursive_averages_forget).
    "kama", "vidya",
}

# Windows of 14 bars where the property table's options are shorter, and
# short windows of more than 2 bars: at periods of 1 or 2 a running sum's own
# rounding over the clean walk (a deviation of two prices can come
# arbitrarily near 0) is already above the tolerance, with or without the
# bad bar.
OPTIONS = {
    "stddev": ([14.0], [[14.0], [10.0], [20.0], [30.0]]),
    "vidya": ([3.0, 10.0, 0.2], [[5.0, 14.0, 0.2], [3.0, 10.0, 0.2], [5.0, 20.0, 0.5], [4.9, 10.5, 0.7]]),
}

# Indicators whose every line is a function of a window of the last
# min_data bars (its sums slide over it): from the bar where the last large
# value has left that window on, each line is the window's own. Every other
# indicator checked here also runs a recursive filter or average, which
# forgets a value by its decay alone: it is held to the milder cases, from
# SETTLE bars later on, where that decay is within the tolerance.
WINDOWED = {
    "ao", "aroon", "aroonosc", "avgprice", "bbands", "bop", "cci", "chaikinmf", "cmo", "donchianchannel", "dpo",
    "ef", "fosc", "hma", "ichimoku", "linreg", "marketfi", "max", "md", "medprice", "mfi", "min", "mom", "msw",
    "pivotpoint", "qstick", "roc", "rocr", "sma", "smaenvelope", "stddev", "stoch", "tr", "trima", "tsf",
    "typprice", "ultosc", "vhf", "volatility", "vortex", "vosc", "vwma", "wcprice", "willr", "wma",
}
SETTLE = 1400
# Indicators whose first value needs one bar more than min_data says (at
# exactly min_data bars their main line is empty).
ONE_BAR_MORE = {"rocr", "rsi", "vortex"}
MILD = ("x100", "x1e4", "x1e6", "down 1e-6", "a smaller one after")

CHECKED = sorted(set(REGISTERED) - REMEMBERING)


def options(name):
    return OPTIONS.get(name, (CASES[name]["options"], CASES[name].get("option_sets")))


def flags(name):
    return [True] * len(getattr(ind, name).info()["optional_outputs"]) or None


def reach(name):
    """Bars from a large value to the first bar none of the indicator's
    windows holds it, in every form the test runs (the longest option set's
    over option sets), or at which a recursive filter has let it decay."""
    m = getattr(ind, name)
    opts, sets = options(name)
    longest = max([m.min_data(opts)] + [m.min_data(s) for s in sets or []])
    return longest + (name in ONE_BAR_MORE) + (0 if name in WINDOWED else SETTLE)


# What goes into the walk: (bar offset from AT, factor or absolute value),
# a factor scaling the bar's price inputs (or its volume), an absolute value
# replacing them.
CASES_LARGE = {
    "x100": [(0, 1e2)],
    "x1e4": [(0, 1e4)],
    "x1e6": [(0, 1e6)],
    "x1e10": [(0, 1e10)],
    "x1e14": [(0, 1e14)],
    "down 1e-6": [(0, 1e-6)],
    "down 1e-12": [(0, 1e-12)],
    "1e200": [(0, ("set", 1e200))],
    "largest double": [(0, ("set", LARGEST))],
    "three bars": [(0, 1e6), (1, 1e8), (2, 1e4)],
    "a smaller one after": [(0, 1e6), (5, 1e3)],
    "falling by 1e3": [(0, 1e9), (1, 1e6), (2, 1e3)],
    "warm-up": [(2 - AT, 1e8)],
    "first bar": [(-AT, 1e9)],
}


def walk(name, seed, case=None, what="price"):
    inputs = getattr(ind, name).info()["inputs"]
    data = make_series(inputs, N, seed)
    for offset, factor in CASES_LARGE.get(case, []):
        bar = AT + offset
        for key, x in zip(inputs, data):
            if (key in PRICES) if what == "price" else key == "volume":
                x[bar] = factor[1] if isinstance(factor, tuple) else x[bar] * factor
    return data


def last_bad_bar(case):
    return AT + max(offset for offset, _ in CASES_LARGE[case])


def one(name, data):
    return getattr(ind, name).indicator(data, options(name)[0], flags(name))[0]


def streamed(name, data):
    m = getattr(ind, name)
    opts = options(name)[0]
    first = max(1, m.min_data(opts)) + 2
    outs, state = m.indicator([x[:first] for x in data], opts, flags(name))
    pieces = [list(o) for o in outs]
    pos, step = first, 97
    while pos < N:
        if pos <= N // 2 < pos + step:
            # Saved, and restored into the state of another call.
            restored = m.indicator([x[:first] for x in data], opts, flags(name))[1]
            restored.__setstate__(state.__getstate__())
            state = restored
        for acc, o in zip(pieces, state.batch_indicator([x[pos:pos + step] for x in data], flags(name))):
            acc.extend(o)
        pos += step
    return [np.array(p) for p in pieces]


def in_pieces(m, data, opts, fl, first, end, sizes):
    """A call over the first `first` bars, its state then fed the bars up to
    `end` in pieces of `sizes` in turn: each line's bars, and the state."""
    outs, state = m.indicator([x[:first] for x in data], opts, fl)
    pieces = [list(o) for o in outs]
    pos, sizes = first, itertools.cycle(sizes)
    while pos < end:
        size = next(sizes)
        for acc, o in zip(pieces, state.batch_indicator([x[pos:pos + size] for x in data], fl)):
            acc.extend(o)
        pos += size
    return pieces, state


def asset_lane(name, data):
    others = [walk(name, seed) for seed in (11, 12, 13)]
    others = [[x[: N - 17 * k] for x in d] for k, d in enumerate(others, 1)]
    outs = getattr(ind, name).simd_by_assets([others[0], data, others[1], others[2]], options(name)[0],
                                             flags(name))[0]
    return outs[1]


def option_lanes(name, data):
    return [line for lane in getattr(ind, name).simd_by_options(data, options(name)[1], flags(name))[0]
            for line in lane]


def forms(name):
    m = getattr(ind, name)
    f = {"one series": one, "streamed": streamed}
    if hasattr(m, "simd_by_assets"):
        f["asset lane"] = asset_lane
    if hasattr(m, "simd_by_options") and options(name)[1]:
        f["option lanes"] = option_lanes
    return f


def assert_forgotten(got, want, where, tail):
    """Every line's last `tail` cells within 1e-9 of the clean walk's,
    relative to the clean line's largest magnitude there."""
    for k, (a, b) in enumerate(zip(got, want)):
        a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
        if a.ndim != 1 or len(b) < tail or tail <= 0:
            continue
        a, b = a[-tail:], b[-tail:]
        finite = np.isfinite(b)
        assert np.array_equal(np.isfinite(a), finite), \
            f"{where}, line {k}: NaN or infinity where the clean walk has none (first at {np.argmax(np.isfinite(a) != finite)} of the last {tail})"
        if not finite.any():
            continue
        scale = max(np.max(np.abs(b[finite])), np.finfo(float).tiny)
        off = np.abs(a[finite] - b[finite]) / scale
        assert off.max() <= 1e-9, \
            f"{where}, line {k}: {off.max():.2e} of the line's largest magnitude, first cell over at {np.argmax(off > 1e-9)} of the last {tail}"


def kinds(name):
    reads = getattr(ind, name).info()["inputs"]
    return [w for w, has in (("price", any(k in PRICES for k in reads)), ("volume", "volume" in reads)) if has]


@pytest.mark.parametrize("case", list(CASES_LARGE))
@pytest.mark.parametrize("name", CHECKED)
def test_a_large_value_is_forgotten_once_it_has_left_the_window(name, case):
    if name not in WINDOWED and case not in MILD:
        pytest.skip("a recursive filter remembers such a value longer than the series")
    for what in kinds(name):
        if what == "volume" and case.startswith("down"):
            continue  # a volume slipped down is a small one
        bad, clean = walk(name, 1, case, what), walk(name, 1)
        tail = N - (last_bad_bar(case) + reach(name))
        for form, calc in forms(name).items():
            assert_forgotten(calc(name, bad), calc(name, clean), f"{name}, {form}, {what}, {case}", tail)


# ---- kama and vidya ------------------------------------------------------------
#
# Their main lines are recursive averages that adapt by a ratio of window
# sums: the average remembers a large value by what it is, the window sums
# do not. After the large value has left, the line steps as the clean walk's
# line steps: the same smoothing factor every bar, within the tolerance.

def smoothing_factors(name, data):
    """The factor each bar's average moved by, (a[t] - a[t-1]) / (x[t] - a[t-1]),
    and where it is well defined (the price not within 1e-3 of the average)."""
    line = np.asarray(one(name, data)[0])
    x = data[0][-len(line):]
    gap = x[1:] - line[:-1]
    return (line[1:] - line[:-1]) / gap, np.abs(gap) > 1e-3


@pytest.mark.parametrize("name", ["kama", "vidya"])
@pytest.mark.parametrize("case", ["x1e6", "down 1e-6", "a smaller one after", "1e200"])
def test_window_sums_of_recursive_averages_forget(name, case):
    bad, clean = walk(name, 1, case), walk(name, 1)
    (got, _), (want, defined) = smoothing_factors(name, bad), smoothing_factors(name, clean)
    tail = N - (last_bad_bar(case) + getattr(ind, name).min_data(options(name)[0]))
    a, b, ok = got[-tail:], want[-tail:], defined[-tail:]
    assert np.max(np.abs(a[ok] - b[ok])) <= 1e-9, name


# ---- the same bars on every path -----------------------------------------------
#
# Over a long walk with large values of both signs, several close together,
# stretches of exact zeros and a missing bar, every path takes its sums
# afresh at the same bars: streamed in pieces of odd sizes, in an asset lane
# beside others, in each option-set lane, each gives the one-series values
# (bit for bit where the lanes round as the one-series path; within their
# documented tolerance elsewhere); and all forget them by the end.

LONG = 9_000
BAD_BARS = {100: 1e6, 103: -1e6, 2047: 1e4, 2048: 1e8, 2049: 1e-6, 4095: 1e12, 6001: -1e4, 6003: 1e6}
ZEROS = [(3000, 3040), (5000, 5400), (7000, 7003)]


def long_walk(name, seed, bad=True, zeros=True):
    inputs = getattr(ind, name).info()["inputs"]
    data = make_series(inputs, LONG, seed)
    for key, x in zip(inputs, data):
        if key not in PRICES and not (key == "volume" and bad):
            continue
        if zeros and key in PRICES:
            for a, b in ZEROS:
                x[a:b] = 0.0
        if bad:
            for at, factor in BAD_BARS.items():
                x[at] *= factor if key in PRICES else abs(factor)
    return data


def assert_bar_by_bar(got, want, rtol, where, away=None):
    """Bit for bit where rtol is 0, else within rtol of each bar's magnitude
    (at least 1) on the bars `away` holds true: lanes that round otherwise
    than the one-series path differ by more beside a value 1e12 times the
    rest, and are compared where no window holds one."""
    for k, (a, b) in enumerate(zip(got, want)):
        a, b = np.asarray(a, dtype=float), np.asarray(b, dtype=float)
        assert a.shape == b.shape, f"{where}, line {k}: {a.shape} cells, one series {b.shape}"
        assert np.array_equal(np.isnan(a), np.isnan(b)), f"{where}, line {k}: NaN where the one series has none"
        ok = ~np.isnan(b)
        if rtol != 0.0 and away is not None:
            ok &= away[-len(b):]
        if rtol == 0.0:
            off = a[ok] != b[ok]
        else:
            # An infinity is a value: equal to itself alone (|inf - inf| is
            # NaN, and no tolerance of an infinite magnitude tells apart).
            x, y = a[ok], b[ok]
            with np.errstate(invalid="ignore"):
                near = np.abs(x - y) <= rtol * np.maximum(np.abs(y), 1.0)
            off = (x != y) & (np.isinf(x) | np.isinf(y) | ~near)
        assert not off.any(), f"{where}, line {k}: first apart at cell {np.flatnonzero(ok)[np.argmax(off)]}"


def assert_option_lanes(m, name, data, sets, fl, away=None):
    """Sixteen option lanes of one series, the sets four times over, against
    each set's one-series call: lanes of one series find what they watch
    once (a block's range, its scan for one peak), and every pair reads it."""
    rtol = CASES[name].get("option_lane_rtol", CASES[name].get("lane_rtol", 0.0))
    alone = [m.indicator(data, s, fl)[0] for s in sets]
    for k, lane in enumerate(m.simd_by_options(data, (sets * 4)[:16], fl)[0]):
        s = sets[k % len(sets)]
        assert_bar_by_bar(lane, alone[k % len(sets)], rtol, f"{name}, option lane {k} {s}", away)


# kama's and vidya's main lines remember a large value, but every path
# remembers it alike: their window sums are taken afresh at the same bars.
@pytest.mark.parametrize("name", [n for n in CHECKED + ["kama", "vidya"] if not CASES[n].get("newest_window_only")])
def test_every_path_takes_its_sums_afresh_at_the_same_bars(name):
    m = getattr(ind, name)
    opts, sets = options(name)
    fl = flags(name)
    data = long_walk(name, 3)
    want = m.indicator(data, opts, fl)[0]
    away = np.ones(LONG, dtype=bool)
    for at in BAD_BARS:
        away[at:at + reach(name) + 1] = False

    first = max(1, m.min_data(opts)) + 5
    pieces, state = in_pieces(m, data, opts, fl, first, LONG, [1, 2047, 5, 97, 2049, 3, 4])
    assert_bar_by_bar(pieces, want, 0.0, f"{name}, streamed")

    rtol = CASES[name].get("lane_rtol", 0.0)
    if hasattr(m, "simd_by_assets"):
        others = [long_walk(name, seed, bad=seed % 2 == 0) for seed in (4, 5, 6)]
        others = [[x[: LONG - 501 * k] for x in d] for k, d in enumerate(others, 1)]
        lanes = m.simd_by_assets([others[0], data, others[1], others[2]], opts, fl)[0]
        assert_bar_by_bar(lanes[1], want, rtol, f"{name}, asset lane", away)
        for lane, d, k in zip((lanes[0], lanes[2], lanes[3]), others, (1, 2, 3)):
            assert_bar_by_bar(lane, m.indicator(d, opts, fl)[0], rtol, f"{name}, asset lane beside",
                              away[: LONG - 501 * k])
    if hasattr(m, "simd_by_options") and sets:
        assert_option_lanes(m, name, data, sets, fl, away)


# The lanes run a stretch of bars before they know whether a window is taken
# afresh in it, and run it again from where they stood before the first bar
# that is: a large value in some lanes of a group of four, left behind at
# bars on either side of the lanes' stretches (1,024 bars from the run's
# first) and of the 64 bars between the places they run again from, one at
# the bar after which every window is taken afresh for the drift (4,095), in
# one lane, both lanes of a pair or a lane of each, and at the run's last
# bars, which the lanes' loops take fewer than four at a time (a value
# their scale missed there leaves each lane's watch apart from the call's). Each lane as the
# one-series call gives it (bit for bit where lanes round as it does), and
# its state as that call leaves it. A window of 10 values leaves a large
# value at bar b of the series after the run's bar b.
STRETCH_CASES = {
    "second bar": {1: [1]},
    "a block's last bar": {2: [63]},
    "a block's first bar": {3: [64]},
    "a stretch's last bar": {0: [1023]},
    "a stretch's first bar": {1: [1024]},
    "a stretch's second bar": {2: [1025]},
    "late in a stretch": {3: [2030]},
    "the drift's bar": {1: [4095]},
    "before the drift's bar": {2: [4000]},
    "both lanes of a pair": {0: [700], 1: [701]},
    "a lane of each pair": {1: [1500], 2: [1100]},
    "twice in a stretch": {3: [1090, 1900]},
    "every lane": {0: [300], 1: [1200], 2: [2100], 3: [2900]},
    "the run's last four bars": {0: [4999], 1: [4998], 2: [4997], 3: [4996]},
    "the run's last bar in every lane": {0: [4999], 1: [4999], 2: [4999], 3: [4999]},
}
STRETCH_NAMES = ("sma", "smaenvelope", "dpo", "wma", "bbands", "stddev", "linreg", "tsf", "fosc", "trima")


@pytest.mark.parametrize("case", list(STRETCH_CASES))
@pytest.mark.parametrize("name", STRETCH_NAMES)
def test_lanes_run_again_from_where_they_stood(name, case):
    m = getattr(ind, name)
    opts = [10.0] + list(CASES[name]["options"][1:])
    fl = flags(name)
    inputs = m.info()["inputs"]
    assets = []
    for lane in range(4):
        data = make_series(inputs, 5000, 40 + lane)
        for bar in STRETCH_CASES[case].get(lane, []):
            for key, x in zip(inputs, data):
                if key in PRICES:
                    x[bar] *= 1e6
        assets.append(data)
    rtol = CASES[name].get("lane_rtol", 0.0)
    lanes, states = m.simd_by_assets(assets, opts, fl)
    for lane, data in enumerate(assets):
        want, state = m.indicator(data, opts, fl)
        away = np.ones(5000, dtype=bool)
        for bar in STRETCH_CASES[case].get(lane, []):
            away[bar:bar + 11] = False
        assert_bar_by_bar(lanes[lane], want, rtol, f"{name}, lane {lane}", away)
        if rtol == 0.0:
            assert states[lane].__getstate__() == state.__getstate__(), f"{name}, lane {lane}'s state"


# Markets whose windows often hold small values: bars without a trade (every
# price the close before, volume 0) in stretches of 1 to 40 bars, which end
# anywhere against the calculations' blocks of bars, and a series crossing 0.
# Every path takes its sums afresh at the same bars there too.

def quiet_market(name, seed, kind):
    inputs = getattr(ind, name).info()["inputs"]
    data = make_series(inputs, 3000, seed)
    rng = np.random.default_rng(seed)
    if kind == "crossing":
        wave = 3.0 * np.sin(np.arange(3000) * 0.05)
        for key, x in zip(inputs, data):
            if key in PRICES:
                x -= 100.0 - wave
        return data
    quiet = np.zeros(3000, dtype=bool)
    while quiet.mean() < 0.5:
        start = int(rng.integers(1, 3000))
        quiet[start:start + int(rng.integers(1, 41))] = True
    close = data[inputs.index("close")] if "close" in inputs else data[0]
    for i in np.flatnonzero(quiet):
        for key, x in zip(inputs, data):
            x[i] = 0.0 if key == "volume" else close[i - 1]
    return data


@pytest.mark.parametrize("kind", ["no trade", "crossing"])
@pytest.mark.parametrize("name", [n for n in CHECKED + ["kama", "vidya"] if not CASES[n].get("newest_window_only")])
def test_quiet_and_crossing_markets_take_their_sums_afresh_at_the_same_bars(name, kind):
    m = getattr(ind, name)
    opts, sets = options(name)
    fl = flags(name)
    data = quiet_market(name, 7, kind)
    want = m.indicator(data, opts, fl)[0]
    first = max(1, m.min_data(opts)) + 1
    pieces, state = in_pieces(m, data, opts, fl, first, 3000, [1, 63, 64, 3, 65, 130, 2])
    assert_bar_by_bar(pieces, want, 0.0, f"{name}, streamed")
    if hasattr(m, "simd_by_assets") and CASES[name].get("lane_rtol", 0.0) == 0.0:
        # The two lanes of a pair go quiet at different bars, so a window is
        # taken afresh in one lane where the other's slides: each lane, and
        # the state it leaves, as its own call gives them.
        other = quiet_market(name, 8, kind)
        lanes, states = m.simd_by_assets([other, data], opts, fl)
        for k, d in enumerate((other, data)):
            alone, alone_state = m.indicator(d, opts, fl)
            assert_bar_by_bar(lanes[k], alone, 0.0, f"{name}, asset lane {k}")
            assert states[k].__getstate__() == alone_state.__getstate__(), f"{name}, asset lane {k}'s state"
    # On such markets the option lanes' blocks are scanned, and lanes whose
    # peaks agree read one scan.
    if hasattr(m, "simd_by_options") and sets:
        assert_option_lanes(m, name, data, sets, fl)


# Option lanes of one series under one set decide their windows alike, and a
# pair of them decides once for both: each lane leaves every bar and its
# state as it does paired with another set, on the long walk (its large
# values and zeros, where windows are taken afresh) and on a quiet market.
def sets_apart(name):
    """Two of the cases' option sets, the longest first: paired, each lane
    decides its own windows."""
    _, sets = options(name)
    by_length = sorted(sets or [], key=lambda s: -s[0])
    return by_length[:2] if len(by_length) >= 2 and by_length[0] != by_length[1] else None


@pytest.mark.parametrize("kind", ["walk", "no trade"])
@pytest.mark.parametrize("name", [n for n in CHECKED if hasattr(getattr(ind, n), "simd_by_options") and sets_apart(n)])
def test_option_lanes_of_one_set_decide_as_beside_another(name, kind):
    m = getattr(ind, name)
    one, other = sets_apart(name)
    fl = flags(name)
    data = long_walk(name, 9) if kind == "walk" else quiet_market(name, 9, kind)
    alike, alike_states = m.simd_by_options(data, [one] * 16, fl)
    apart, apart_states = m.simd_by_options(data, [one, other] * 8, fl)
    for k in range(16):
        assert_bar_by_bar(alike[k], apart[0], 0.0, f"{name}, lane {k} of sixteen under {one}")
        assert alike_states[k].__getstate__() == apart_states[0].__getstate__(), f"{name}, lane {k}'s state"


# ---- at the bar where it leaves -------------------------------------------------
#
# A sum over the last p values lets a value go at the p-th bar after it: that
# bar's value is already the window's own.

AT_THE_BAR = {
    # name: options, the window's length
    "sma": ([10.0], 10), "wma": ([10.0], 10), "stddev": ([10.0], 10), "bbands": ([10.0, 2.0], 10),
    "linreg": ([10.0], 10), "md": ([10.0], 10), "cci": ([10.0], 10), "vwma": ([10.0], 10),
    "smaenvelope": ([10.0, 5.0], 10), "volatility": ([10.0], 11), "cmo": ([10.0], 11),
    # A bar's ranges and pressures read the close before it: the term after
    # the large bar holds it too.
    "vortex": ([10.0], 11), "ultosc": ([2.0, 3.0, 7.0], 8),
    "ef": ([10.0], 11), "vhf": ([10.0], 11),
}


@pytest.mark.parametrize("name", sorted(AT_THE_BAR))
def test_the_bar_where_it_leaves_is_the_window_own(name):
    m = getattr(ind, name)
    opts, span = AT_THE_BAR[name]
    for case in ("x1e6", "down 1e-6", "1e200"):
        bad, clean = walk(name, 1, case), walk(name, 1)
        got, want = m.indicator(bad, opts, flags(name))[0], m.indicator(clean, opts, flags(name))[0]
        assert_forgotten(got, want, f"{name}, {case}", N - (AT + span))


# ---- windows of zeros ------------------------------------------------------------
#
# A window of exact zeros after a large value is the window's own: its sums
# are 0, not the residue the large value left in them.

ZERO_WINDOW = {
    # name: options, the lines whose value on a window of zeros is 0
    "sma": ([5.0], [0]),
    "wma": ([5.0], [0]),
    "hma": ([9.0], [0]),
    "trima": ([7.0], [0]),
    "stddev": ([5.0], [0, 1]),
    "bbands": ([5.0, 2.0], [0, 1, 2]),
    "linreg": ([5.0], [0]),
    "tsf": ([5.0], [0]),
    "md": ([5.0], [0]),
    "smaenvelope": ([5.0, 10.0], [0, 1, 2]),
    "vwma": ([5.0], [0]),
}


def priced_walk(m, n, edit):
    """A walk of n bars of m's inputs, edit(x) applied to each price series."""
    inputs = m.info()["inputs"]
    data = make_series(inputs, n, 2)
    for key, x in zip(inputs, data):
        if key in PRICES:
            edit(x)
    return data


@pytest.mark.parametrize("name", sorted(ZERO_WINDOW))
def test_a_window_of_zeros_after_a_large_value_gives_zero(name):
    m = getattr(ind, name)
    opts, lines = ZERO_WINDOW[name]

    def edit(x):
        x[100] *= 1e9
        x[101:200] = 0.0

    data = priced_walk(m, 400, edit)
    outs = m.indicator(data, opts, flags(name))[0]
    bar = 150  # every window of these options holds zeros alone here
    for k in lines:
        line = np.asarray(outs[k])
        assert line[bar - (400 - len(line))] == 0.0, f"{name}, line {k}"


# ---- a NaN the sums skip ---------------------------------------------------------
#
# cmo counts a NaN change as 0, vhf takes a NaN sum afresh once the NaN has
# left, msw sums its window afresh then: their sums skip a NaN, and so do
# their watches, so a large value after the NaN is forgotten as it is
# without one, on every path.

SKIPPING = ("cmo", "vhf", "msw")


def with_nan(name, case=None):
    data = walk(name, 1, case)
    for key, x in zip(getattr(ind, name).info()["inputs"], data):
        if key in PRICES:
            x[AT - 50] = np.nan
    return data


@pytest.mark.parametrize("name", SKIPPING)
def test_a_nan_the_sums_skip_does_not_stop_the_rule(name):
    bad, clean = with_nan(name, "x1e6"), with_nan(name)
    tail = N - (AT + reach(name))
    for form, calc in forms(name).items():
        assert_forgotten(calc(name, bad), calc(name, clean), f"{name}, {form}", tail)
    # The watch kept after the NaN is a number: it goes on taking the sums afresh.
    state = getattr(ind, name).indicator(bad, options(name)[0], flags(name))[1]
    assert all(w["peak"] is not None for w in watches_of(json.loads(state.__getstate__()["inner"]))), name


def test_an_infinity_against_the_other_is_apart():
    with pytest.raises(AssertionError):
        assert_bar_by_bar([[np.inf]], [[-np.inf]], 1e-9, "+inf against -inf")
    with pytest.raises(AssertionError):
        assert_bar_by_bar([[1e300]], [[np.inf]], 1e-9, "a number against inf")
    assert_bar_by_bar([[np.inf, -np.inf, 1.0]], [[np.inf, -np.inf, 1.0 + 1e-12]], 1e-9, "alike")


# ---- states saved before the watch -------------------------------------------------
#
# A state saved before its sums kept a watch has none: restored, it derives
# one from its window and goes on. On a walk (every window within a factor of
# 32) no path takes its sums afresh, so the restored state continues bit for
# bit as the one call over the whole series.

def without_watch(value):
    if isinstance(value, dict):
        return {k: without_watch(v) for k, v in value.items() if k not in ("watch", "watches")}
    if isinstance(value, list):
        return [without_watch(v) for v in value]
    return value


def saved_text(value):
    return json.dumps(value, separators=(",", ":")).replace("Infinity", "1e999")


# Such a state takes its sums afresh from its window once, on reading (a
# residue they carried from values long gone is dropped), so it continues
# within the rounding of a sum taken afresh.

@pytest.mark.parametrize("name", sorted(REGISTERED))
def test_a_state_saved_without_its_watch_goes_on(name):
    m = getattr(ind, name)
    opts, fl = options(name)[0], flags(name)
    data = walk(name, 5)
    want = m.indicator(data, opts, fl)[0]
    first = max(1, m.min_data(opts)) + 40
    outs, state = m.indicator([x[:first] for x in data], opts, fl)
    saved = parsed(state)
    old = without_watch(saved)
    if old == saved:
        pytest.skip("its state keeps no watch")
    state.__setstate__({"inner": saved_text(old)})
    rest = state.batch_indicator([x[first:] for x in data], fl)
    got = [np.concatenate([np.asarray(a), np.asarray(b)]) for a, b in zip(outs, rest)]
    assert_bar_by_bar(got, want, 1e-9, f"{name}, restored without its watch")


# A residue an old state's sums carried over a window of zeros (as states
# saved before the watch did after a large value) is gone once read: the
# window's value is exactly 0. name: options, the sums holding the residue.
RESIDUE = {
    "sma": ([5.0], [("sum",)]),
    "stddev": ([5.0], [("state", "sum"), ("state", "sum_sq")]),
    "wma": ([5.0], [("state", "sum"), ("state", "weighted_sum")]),
    "vwma": ([5.0], [("state", "sum"), ("state", "vol_sum")]),
    "linreg": ([5.0], [("state", "sum_y"), ("state", "sum_xy")]),
    "hma": ([9.0], [("state", "state1", "weighted_sum"), ("state", "state2", "sum"), ("state", "weighted_sumsqrt")]),
}


@pytest.mark.parametrize("name", sorted(RESIDUE))
def test_a_state_saved_before_the_watch_drops_its_residue(name):
    m = getattr(ind, name)
    opts, fields = RESIDUE[name]

    def edit(x):
        x[100:] = 0.0

    data = priced_walk(m, 200, edit)
    state = m.indicator([x[:150] for x in data], opts, flags(name))[1]
    old = without_watch(parsed(state))
    for path in fields:
        holder = old
        for key in path[:-1]:
            holder = holder[key]
        holder[path[-1]] = 7.5e-3
    state.__setstate__({"inner": saved_text(old)})
    outs = state.batch_indicator([x[150:151] for x in data], flags(name))
    for k in ZERO_WINDOW[name][1]:
        assert np.asarray(outs[k])[0] == 0.0, f"{name}, line {k}"


# ---- a watch read beside its sums ---------------------------------------------------
#
# A saved state is outside input. A watch whose peak lies below a magnitude
# its window still holds would keep that value's rounding in the sums for
# good, and a NaN peak beside sums that are all numbers would never take
# them afresh again: the reader refuses both, naming the watch, and the
# object keeps its state. A NaN sum beside a finite peak (as a build whose
# watch forgot a NaN saved it) takes a NaN peak, as the same bars streamed
# today give it.

def parsed(state):
    return json.loads(state.__getstate__()["inner"].replace("-1e999", "-Infinity").replace("1e999", "Infinity"))


def watches_of(value):
    """Every watch record of a parsed state, in place."""
    if isinstance(value, dict):
        if set(value) == {"peak", "quiet"}:
            yield value
            return
        for v in value.values():
            yield from watches_of(v)
    elif isinstance(value, list):
        for v in value:
            yield from watches_of(v)


WATCHED = [n for n in CHECKED + ["kama", "vidya"] if n in WINDOWED | {"kama", "vidya"}]


def watched_state(name, data=None):
    m = getattr(ind, name)
    data = walk(name, 3) if data is None else data
    return m, data, m.indicator(data, options(name)[0], flags(name))[1]


# A missing bar of either sign (a NaN's sign bit is whatever the data's
# source left), at windows of one to three values, which are summed afresh
# at every bar until a NaN stops them: every path, over a NaN of either
# sign, places its NaN as the one-series call over a NaN with the sign bit
# clear does, for good where that call keeps it.
@pytest.mark.parametrize("sign", [1.0, -1.0])
@pytest.mark.parametrize("name", WATCHED)
def test_a_missing_bar_of_either_sign_at_short_windows_on_every_path(name, sign):
    m = getattr(ind, name)
    fl = flags(name)
    base = CASES[name]["options"]
    sets = []
    for p in (1.0, 2.0, 3.0):
        s = [p] + list(base[1:])
        try:
            m.indicator(make_series(m.info()["inputs"], 200, 0), s, fl)
        except (RuntimeError, ValueError):
            continue
        sets.append(s)
    if not sets:
        pytest.skip(f"{name} takes no window of three or fewer values")

    def with_gap(seed, at, sign):
        data = make_series(m.info()["inputs"], 1500, seed)
        for x in data:
            x[at] = np.copysign(np.nan, sign)
        return data

    gaps = [(1, 700), (2, 300), (4, 1100)]
    data, *others = [with_gap(seed, at, sign) for seed, at in gaps]
    plain, *plain_others = [with_gap(seed, at, 1.0) for seed, at in gaps]
    clean = make_series(m.info()["inputs"], 1500, 3)
    rtol = CASES[name].get("lane_rtol", 0.0)
    for s in sets:
        want = m.indicator(plain, s, fl)[0]
        assert_bar_by_bar(m.indicator(data, s, fl)[0], want, 0.0, f"{name} {s}, one series")
        if hasattr(m, "simd_by_assets"):
            lanes = m.simd_by_assets([others[0], data, clean, others[1]], s, fl)[0]
            assert_bar_by_bar(lanes[1], want, rtol, f"{name} {s}, asset lane")
            for lane, d, k in zip((lanes[0], lanes[2], lanes[3]), (plain_others[0], clean, plain_others[1]), (0, 2, 3)):
                assert_bar_by_bar(lane, m.indicator(d, s, fl)[0], rtol, f"{name} {s}, asset lane {k}")
    if hasattr(m, "simd_by_options"):
        lane_sets = sets + [list(base)]
        while 16 % len(lane_sets):
            lane_sets.append(sets[0])
        want = [m.indicator(plain, s, fl)[0] for s in lane_sets]
        ortol = CASES[name].get("option_lane_rtol", rtol)
        for k, lane in enumerate(m.simd_by_options(data, (lane_sets * 4)[:16], fl)[0]):
            assert_bar_by_bar(lane, want[k % len(lane_sets)], ortol, f"{name}, option lane {k}")
        # Every lane of one short window, so that each pair (and each group
        # of four) sums its windows afresh together.
        for s in sets:
            want = m.indicator(plain, s, fl)[0]
            for k, lane in enumerate(m.simd_by_options(data, [s] * 16, fl)[0]):
                assert_bar_by_bar(lane, want, ortol, f"{name} {s}, option lane {k} of one set")


@pytest.mark.parametrize("name", WATCHED)
def test_a_watch_below_its_window_is_refused(name):
    m, data, state = watched_state(name)
    saved = parsed(state)
    if not list(watches_of(saved)):
        pytest.skip("its state keeps no watch")
    before = state.__getstate__()
    # Powers of two far below what a walk's windows hold (prices around 100,
    # their changes and returns), down to the subnormals.
    for k in range(len(list(watches_of(saved)))):
        for peak in (0.0, -0.0, 2.0**-40, 2.0**-1022, 5e-324):
            broken = parsed(state)
            list(watches_of(broken))[k]["peak"] = peak
            with pytest.raises(RuntimeError, match=r"watch.*peak .* is below .*the ceiling of the magnitudes"):
                state.__setstate__({"inner": saved_text(broken)})
            assert state.__getstate__() == before, f"{name}: a refused state changed the object"
        # NaN beside finite sums: refused where a NaN stays in the sums; where
        # they skip it, a watch that took one in (saved before they did) is
        # the window's own, and the state goes on as saved.
        broken = parsed(state)
        list(watches_of(broken))[k]["peak"] = None
        if name in SKIPPING:
            state.__setstate__({"inner": saved_text(broken)})
            assert all(w["peak"] is not None for w in watches_of(parsed(state))), name
            state.__setstate__(before)
        else:
            with pytest.raises(RuntimeError, match=r"watch.*peak is NaN beside sums that are all finite"):
                state.__setstate__({"inner": saved_text(broken)})
            assert state.__getstate__() == before, f"{name}: a refused state changed the object"
    # At or above the window's own ceiling (an infinity too), a watch stands.
    for peak in (2.0**40, float("inf")):
        raised = parsed(state)
        for w in watches_of(raised):
            w["peak"] = max(w["peak"], peak)
        state.__setstate__({"inner": saved_text(raised)})
        state.__setstate__(before)


@pytest.mark.parametrize("name", [n for n in WATCHED if n not in SKIPPING])
def test_a_nan_sum_beside_a_finite_peak_takes_a_nan_peak(name):
    m = getattr(ind, name)
    data = walk(name, 3)
    for key, x in zip(m.info()["inputs"], data):
        if key in PRICES or key == "volume":
            x[N - 3] = np.nan
    _, _, state = watched_state(name, data)
    saved = parsed(state)
    nan_watches = [w for w in watches_of(saved) if w["peak"] is None]
    if not nan_watches:
        pytest.skip("no sum of its state took the NaN in")
    for w in nan_watches:
        w["peak"], w["quiet"] = 2.0**400, 5
    state.__setstate__({"inner": saved_text(saved)})
    assert parsed(state) == parsed(watched_state(name, data)[2]), name



# Numbers beyond a double written in plain digits read as the exponent form
# reads them, an infinity of their sign, in every field: a 400-digit peak is
# an infinite peak (which stands), not 0.
@pytest.mark.parametrize("digits", ["2" + "0" * 308, "1" + "0" * 309, "9" * 400, "9" * 400 + ".5"])
def test_numbers_beyond_a_double_in_plain_digits(digits):
    state = ind.sma.indicator(walk("sma", 3), [14.0])[1]
    saved = parsed(state)
    saved["watch"]["peak"], saved["sum"] = "PEAK", "SUM"
    text = saved_text(saved)
    state.__setstate__({"inner": text.replace('"PEAK"', digits).replace('"SUM"', "-" + digits)})
    restored = parsed(state)
    assert restored["watch"]["peak"] == float("inf") and restored["sum"] == -float("inf")
    before = state.__getstate__()
    with pytest.raises(RuntimeError, match="watch peak"):
        state.__setstate__({"inner": text.replace('"PEAK"', "-" + digits).replace('"SUM"', "1")})
    assert state.__getstate__() == before


# ---- the drift ----------------------------------------------------------------
#
# However long a state streams, a window's sums are taken afresh once 4,096
# bars have passed since they last were (a power of two, at least 64
# windows): at those bars the line is the fresh sum's, added from 0.0 oldest
# first, and the saved watch counts the bars since. Every path takes them at
# the same bars (test_every_path_takes_its_sums_afresh_at_the_same_bars runs
# 9,000 bars).

def fresh_mean(window):
    s = 0.0
    for v in window:
        s = s + v
    return (1.0 / len(window)) * s


@pytest.mark.parametrize("period, every", [(14, 4096), (100, 8192)])
def test_sums_are_taken_afresh_every_so_many_bars(period, every):
    x = make_series(["real"], 20_000, seed=9)[0] * 1e3
    (line,), state = ind.sma.indicator([x], [float(period)])
    # Cell j takes in bar period + j; its window after it is bars j + 1 ..
    # j + period. The seed counts as taken afresh, before cell 0.
    for cell in range(every - 1, len(line), every):
        assert line[cell] == fresh_mean(x[cell + 1:cell + 1 + period]), f"cell {cell}"
    since = json.loads(state.__getstate__()["inner"])["watch"]["since"]
    # The last taken afresh after cell len(line) - since - 1, a multiple of
    # the drift's bars back from the seed's.
    assert since == len(line) % every
    # Streamed from a restored state, the count goes on where it was.
    (head,), part = ind.sma.indicator([x[:9_000]], [float(period)])
    _, restored = ind.sma.indicator([x[:200]], [float(period)])
    restored.__setstate__(part.__getstate__())
    (tail,) = restored.batch_indicator([x[9_000:]])
    assert np.array_equal(np.concatenate([head, tail]), line)



def still_runs(seed, n=700):
    """A walk with still runs of one to seven bars, starting at every offset
    from a group of four bars, a value far above the rest (which long
    windows forget), and a NaN, still runs after each."""
    rng = np.random.default_rng(seed)
    x = 100.0 * (1.0 + 0.01 * np.cumsum(rng.standard_normal(n)))
    at = 20
    for k in range(60):
        run = 1 + k % 7
        x[at:at + run] = x[at - 1]
        at += run + 1 + k % 4
    x[500] = 1e9
    x[520:531] = x[519]
    x[600] = np.nan
    x[610:625] = x[609]
    return x


def fused(a, b, c):
    if not all(np.isfinite([a, b, c])):
        return a * b + c
    from fractions import Fraction
    return float(Fraction(a) * Fraction(b) + Fraction(c))


def short_deviations(x, p, cells, rounded):
    """[stddev, sma] of windows summed afresh at every bar, each square
    rounded before it is added (the asset lanes) or fused into the sum (the
    option lanes); a still window's deviation 0, a NaN's sums NaN for good."""
    dev, mean = np.empty(cells), np.empty(cells)
    first = len(x) - cells
    seen_nan = False
    for i in range(cells):
        w = x[first + i - p + 1:first + i + 1]
        seen_nan = seen_nan or bool(np.isnan(w[-1]))
        s = sq = 0.0
        for v in map(float, w):
            s = s + v
            sq = sq + v * v if rounded else fused(v, v, sq)
        f = 1.0 / p
        m = f * s
        var = np.nan if seen_nan else fused(sq, f, -(m * m))
        still = bool(np.all(w[1:] == w[:-1]))
        mean[i] = np.nan if seen_nan else m
        dev[i] = 0.0 if still or var <= 0.0 else np.sqrt(var)
    return dev, mean


def short_lines(name, options, x, cells, rounded):
    dev, mean = short_deviations(x, int(options[0]), cells, rounded)
    if name == "stddev":
        return [dev, mean]
    k = options[1]
    return [[fused(-k, d, a) for d, a in zip(dev, mean)], mean, [fused(k, d, a) for d, a in zip(dev, mean)]]


# Still runs at windows of one to three values, which every lane sums afresh
# at every bar, beside a longer window taken afresh once the large value has
# left it: cmo's lanes as its one-series call, bit for bit; the deviations'
# as their own sums give them, a still window's deviation 0.
STILL_SETS = {
    "stddev": [[1.0], [2.0], [3.0], [6.0]],
    "bbands": [[1.0, 2.0], [2.0, 1.5], [3.0, 2.5], [6.0, 2.0]],
    "cmo": [[1.0], [2.0], [3.0], [6.0]],
}


@pytest.mark.parametrize("name", sorted(STILL_SETS))
def test_still_runs_at_short_windows_on_every_path(name):
    m = getattr(ind, name)
    fl = flags(name)
    series = [still_runs(seed) for seed in range(4)]
    sets = STILL_SETS[name]
    rtol = CASES[name].get("lane_rtol", 0.0)

    def want(s, x, cells, rounded):
        if name == "cmo" or s[0] > 3:
            return m.indicator([x], s, fl)[0], (0.0 if name == "cmo" else rtol)
        return short_lines(name, s, x, cells, rounded), 0.0

    for k, lane in enumerate(m.simd_by_options([series[0]], (sets * 4)[:16], fl)[0]):
        lines, tol = want(sets[k % 4], series[0], len(lane[0]), False)
        assert_bar_by_bar(lane, lines, tol, f"{name}, option lane {k}")
    for s in sets[:3]:
        for k, (lane, x) in enumerate(zip(m.simd_by_assets([[x] for x in series], s, fl)[0], series)):
            lines, tol = want(s, x, len(lane[0]), True)
            assert_bar_by_bar(lane, lines, tol, f"{name} {s}, asset lane {k}")


# ---- sums NaN with no NaN taken in ---------------------------------------------------
#
# Infinities of both signs in a window of one to three values make its sum
# NaN though none of the values it took in is: the window is still summed
# afresh at every bar, and its line is the window's own again once they have
# left; a NaN taken in stops that for good. Every path against the window
# summed afresh from 0.0, oldest first, bit for bit, the pairs of infinities
# placed about the loops' chunks of 1,024 bars.
SHORT_N = 2600


def short_flow_data(name, case):
    m = getattr(ind, name)
    inputs = m.info()["inputs"]
    data = make_series(inputs, SHORT_N, 21)
    close = data[inputs.index("close")]
    # vwma's products take the close's infinity; chaikinmf's money flow takes
    # one from a close far outside its range.
    far = np.inf if name == "vwma" else 1e308
    for at, sign in case:
        close[at] = np.nan if sign == 0 else sign * far
    return data


def short_flow_line(name, data, p):
    if name == "vwma":
        close, volume = data
        terms = [close * volume, volume]
    else:
        high, low, close, volume = data
        rng = high - low
        with np.errstate(invalid="ignore", over="ignore"):
            terms = [((close - low) - (high - close)) / np.where(rng > np.finfo(float).eps, rng, np.inf) * volume,
                     volume]
    n = len(terms[0])
    sums = []
    with np.errstate(invalid="ignore"):
        for x in terms:
            s = np.zeros(n - p)
            for k in range(p):
                s = x[1 + k:n - p + 1 + k] + s
            sums.append(s)
        if name == "vwma":
            line = np.where(sums[1] == 0.0, 0.0, sums[0] / sums[1])
        else:
            line = np.clip(sums[0] / sums[1], -1.0, 1.0)
    # A NaN taken in keeps the sums NaN for good.
    bad = np.flatnonzero(np.isnan(data[-2 if name == "vwma" else 2]))
    if len(bad):
        line[max(0, bad[0] - p):] = np.nan
    return [line]


SHORT_FLOW_CASES = {
    "opposite infinities": [(300, 1), (301, -1), (1024, 1), (1026, -1), (2049, -1), (2050, 1)],
    "an infinity alone": [(700, 1), (1500, -1)],
    "then a NaN": [(300, 1), (301, -1), (1025, -1), (1026, 1), (2300, 0), (2450, 1), (2451, -1)],
}


@pytest.mark.parametrize("case", sorted(SHORT_FLOW_CASES))
@pytest.mark.parametrize("name", ["chaikinmf", "vwma"])
def test_a_nan_sum_of_infinities_does_not_stop_short_windows(name, case):
    m = getattr(ind, name)
    data = short_flow_data(name, SHORT_FLOW_CASES[case])
    clean = make_series(m.info()["inputs"], SHORT_N - 5, 22)
    for p in (1, 2, 3):
        want = short_flow_line(name, data, p)
        where = f"{name} {case}, period {p}"
        line, state = m.indicator(data, [float(p)])
        assert_bar_by_bar(line, want, 0.0, f"{where}, one series")
        first = p + 5
        outs, streamed = m.indicator([x[:first] for x in data], [float(p)])
        pieces = list(outs[0])
        for at in range(first, SHORT_N, 97):
            pieces.extend(streamed.batch_indicator([x[at:at + 97] for x in data])[0])
        assert_bar_by_bar([np.array(pieces)], want, 0.0, f"{where}, streamed")
        assert streamed.__getstate__() == state.__getstate__(), f"{where}, streamed state"
        # Beside a clean lane in one pair, beside itself in the other.
        lanes, states = m.simd_by_assets([clean, data, data, data], [float(p)])
        for k in (1, 2, 3):
            assert_bar_by_bar(lanes[k], want, 0.0, f"{where}, asset lane {k}")
            assert states[k].__getstate__() == state.__getstate__(), f"{where}, asset lane {k}'s state"
        assert_bar_by_bar(lanes[0], m.indicator(clean, [float(p)])[0], 0.0, f"{where}, clean asset lane")
    sets = ([[1.0], [2.0], [3.0]] * 6)[:16]
    for k, lane in enumerate(m.simd_by_options(data, sets)[0]):
        p = int(sets[k][0])
        assert_bar_by_bar(lane, short_flow_line(name, data, p), 0.0, f"{name} {case}, option lane {k} (period {p})")


# Series on which ao's chunks keep being decided before its loop runs them:
# returns crossing 0 with exact zeros (medians near 0, far below the peak),
# and runs each 2048 times below the bar before, whose short window is taken
# afresh at every bar of the run, here and there against the chunks and the
# bars where the drift takes the sums afresh (every 4,096 bars); runs longer
# than the long window, which take both windows afresh at the same bars;
# sparse series (0, and a walk's value every 6th or 7th bar), whose short
# window empties every few bars, its events a bar apart from the pairs the
# loop takes between them or in step with them; and the returns followed by
# a walk, whose chunks settle at once. The whole call
# with every line forms a chunk's medians as the chunk before it runs, and
# past its first 16,384 bars may decide every chunk before its loop; the
# call without the median's line, the streamed state and an asset lane form
# them otherwise, and every bar is alike. Each kind from a seed of its own:
# a line left unwritten would otherwise hold the bars of the kind before,
# freed and handed out again.
AWKWARD_AO = {"returns with zeros": 3, "decaying runs": 5, "decaying runs elsewhere": 7,
              "decaying runs longer than the long window": 11, "a trade every 6th bar": 13,
              "a trade every 7th bar": 15, "returns with zeros, then a walk": 9}
# Where each kind's runs start, how far apart, and how long they are.
AO_RUNS = {"decaying runs": (500, 1000, 30), "decaying runs elsewhere": (700, 1300, 30),
           "decaying runs longer than the long window": (600, 1100, 60)}


def awkward_ao(kind, n=40_000, seed=None):
    seed = AWKWARD_AO[kind] if seed is None else seed
    rng = np.random.default_rng(seed)
    walk = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    mid = rng.normal(0.0, 1.0, n)
    mid[rng.random(n) < 1 / 3] = 0.0
    if kind == "returns with zeros, then a walk":
        mid[n // 2:] = walk[n // 2:]
    elif kind.startswith("a trade every"):
        mid = np.where(np.arange(n) % int(kind.split()[3][:-2]) == 0, walk, 0.0)
    elif kind in AO_RUNS:
        mid = walk
        first, apart, length = AO_RUNS[kind]
        for start in range(first, n, apart):
            run = np.arange(start, min(n, start + length))
            mid[run] *= 2048.0 ** -np.arange(1, len(run) + 1)
    spread = np.abs(mid).clip(1e-300) * rng.uniform(0.0, 0.01, n) + rng.uniform(0.0, 0.1, n) * (np.abs(mid) > 1e-3)
    return [mid + spread, mid - spread]


@pytest.mark.parametrize("kind", list(AWKWARD_AO))
def test_ao_lines_are_their_windows_own_where_chunks_run_through_their_events(kind):
    # Each average within rounding of its own window's mean, against the
    # largest magnitude the window holds (the sums slide at most 4,096 bars
    # between fresh ones, over values at most 64 times that): a window taken
    # afresh at another bar than the rule's, or given another window's fresh
    # sum, lies off by the values that left it, or that it holds. A window of
    # zeros is exactly 0, its sum taken afresh from them.
    data = awkward_ao(kind)
    outs = ind.ao.indicator(data, [], [True, True, True])[0]
    mid = (data[0] + data[1]) * 0.5
    for k, span in ((1, 5), (2, 34)):
        got = np.asarray(outs[k])
        windows = np.lib.stride_tricks.sliding_window_view(mid, span)[-len(got):]
        scale = np.abs(windows).max(axis=1)
        off = np.abs(got - windows.sum(axis=1) / span) > 1e-9 * scale
        assert not off.any(), f"ao {kind}, line {k}: bar {np.flatnonzero(off)[:5]} off its window's mean"
        zeros = scale == 0.0
        assert (got[zeros] == 0.0).all(), f"ao {kind}, line {k}: a window of zeros other than 0"
    short, long_ = (np.asarray(outs[k])[-len(outs[0]):] for k in (1, 2))
    np.testing.assert_array_equal(outs[0], short - long_)


@pytest.mark.parametrize("kind", list(AWKWARD_AO))
def test_ao_medians_formed_ahead_of_their_chunk_are_every_path_own(kind):
    m = ind.ao
    data = awkward_ao(kind)
    n = len(data[0])
    every = [True, True, True]
    want, state = m.indicator(data, [], every)
    np.testing.assert_array_equal(want[3], (data[0] + data[1]) * 0.5)
    assert_bar_by_bar([m.indicator(data, [], None)[0][0]], want[:1], 0.0, f"ao {kind}, the main line alone")
    pieces, streamed = in_pieces(m, data, [], every, m.min_data([]) + 1, n, [1, 2047, 5, 97, 2049, 3, 4])
    assert_bar_by_bar(pieces, want, 0.0, f"ao {kind}, streamed")
    assert streamed.__getstate__() == state.__getstate__(), f"ao {kind}: the streamed state"
    lanes = m.simd_by_assets([awkward_ao(kind, n - 777, seed=AWKWARD_AO[kind] + 1), data], [], every)[0]
    assert_bar_by_bar(lanes[1], want, 0.0, f"ao {kind}, asset lane")
