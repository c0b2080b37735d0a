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
            off = np.abs(a[ok] - b[ok]) > rtol * np.maximum(np.abs(b[ok]), 1.0)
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
    outs, state = m.indicator([x[:first] for x in data], opts, fl)
    pieces = [list(o) for o in outs]
    pos, sizes = first, itertools.cycle([1, 2047, 5, 97, 2049, 3, 4])
    while pos < LONG:
        size = next(sizes)
        for acc, o in zip(pieces, state.batch_indicator([x[pos:pos + size] for x in data], fl)):
            acc.extend(o)
        pos += size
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
    outs, state = m.indicator([x[:first] for x in data], opts, fl)
    pieces = [list(o) for o in outs]
    pos, sizes = first, itertools.cycle([1, 63, 64, 3, 65, 130, 2])
    while pos < 3000:
        size = next(sizes)
        for acc, o in zip(pieces, state.batch_indicator([x[pos:pos + size] for x in data], fl)):
            acc.extend(o)
        pos += size
    assert_bar_by_bar(pieces, want, 0.0, f"{name}, streamed")
    if hasattr(m, "simd_by_assets") and CASES[name].get("lane_rtol", 0.0) == 0.0:
        other = quiet_market(name, 8, kind)
        lanes = m.simd_by_assets([other, data], opts, fl)[0]
        assert_bar_by_bar(lanes[1], want, 0.0, f"{name}, asset lane")
    # On such markets the option lanes' blocks are scanned, and lanes whose
    # peaks agree read one scan.
    if hasattr(m, "simd_by_options") and sets:
        assert_option_lanes(m, name, data, sets, fl)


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


@pytest.mark.parametrize("name", sorted(ZERO_WINDOW))
def test_a_window_of_zeros_after_a_large_value_gives_zero(name):
    m = getattr(ind, name)
    opts, lines = ZERO_WINDOW[name]
    inputs = m.info()["inputs"]
    data = make_series(inputs, 400, 2)
    for key, x in zip(inputs, data):
        if key in PRICES:
            x[100] *= 1e9
            x[101:200] = 0.0
    outs = m.indicator(data, opts, flags(name))[0]
    bar = 150  # every window of these options holds zeros alone here
    for k in lines:
        line = np.asarray(outs[k])
        assert line[bar - (400 - len(line))] == 0.0, f"{name}, line {k}"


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


@pytest.mark.parametrize("name", sorted(REGISTERED))
def test_a_state_saved_without_its_watch_goes_on(name):
    m = getattr(ind, name)
    opts, fl = options(name)[0], flags(name)
    data = walk(name, 5)
    want = m.indicator(data, opts, fl)[0]
    first = max(1, m.min_data(opts)) + 40
    outs, state = m.indicator([x[:first] for x in data], opts, fl)
    saved = json.loads(state.__getstate__()["inner"].replace("-1e999", "-Infinity").replace("1e999", "Infinity"))
    old = without_watch(saved)
    if old == saved:
        pytest.skip("its state keeps no watch")
    state.__setstate__({"inner": saved_text(old)})
    rest = state.batch_indicator([x[first:] for x in data], fl)
    got = [np.concatenate([np.asarray(a), np.asarray(b)]) for a, b in zip(outs, rest)]
    assert_bar_by_bar(got, want, 0.0, f"{name}, restored without its watch")
