"""Which indicators come back after one missing bar, as the README lists them.

A walk of 400 bars with every input NaN at bar 100, the property table's
options, every line. The indicators of RECOVERING give finite values again once
the bar has left their window; supertrend keeps its last stop until a close
crosses it; every other indicator carries the NaN in a running sum or a
recursive filter and its main line stays NaN for good (a user fills or drops
gaps before calling them). The lanes place their NaN as the one-series path
does (test_market_data.py), so the one-series call stands for every path.
"""
import numpy as np
import pytest

import orvik
from cases import CASES
from conftest import make_series

REGISTERED = [n for n in orvik.indicators.__all__ if hasattr(getattr(orvik.indicators, n), "indicator")]
N = 400
GAP = 100

# name -> bars after the missing one that its window (under the property
# table's options) may still hold it: from the bar after those on, every line
# is finite.
RECOVERING = {
    # One bar each, or one bar and the one before it.
    "avgprice": 0, "bop": 0, "marketfi": 0, "medprice": 0, "typprice": 0, "wcprice": 0, "emv": 1, "tr": 1,
    # Running totals and the RSI pass over a missing bar.
    "nvi": 1, "obv": 1, "pvi": 1, "wad": 1, "psar": 1, "rsi": 1, "stochrsi": 28,
    # Windows.
    "aroon": 14, "aroonosc": 25, "cmo": 14, "donchianchannel": 19, "max": 16, "min": 4, "mfi": 14, "mom": 10,
    "msw": 13, "roc": 9, "rocr": 12, "stoch": 17, "vhf": 14, "willr": 13, "pivotpoint": 5,
    # The longest span, shifted forward by the base period.
    "ichimoku": 77,
}

# The main line of the others is NaN from the missing bar on, for good, but
# for a line that is a value of some bars before: hilberttransform's in-phase
# line is the roofing value three bars back.
LAG = {"hilberttransform": 3}

# Where a period turns a running sum into a window summed afresh, or into no
# spread at all: (name, options) -> "recovers" (every line finite again from
# the bar after the window) or "zero" (the main line 0 on every bar, the
# missing one too).
AT_SHORT_PERIODS = {
    ("trima", (1.0,)): "recovers",
    ("trima", (2.0,)): "recovers",
    ("stddev", (1.0,)): "zero",
    ("volatility", (1.0,)): "zero",
}


def with_gap(name, n=N, seed=0):
    data = make_series(getattr(orvik.indicators, name).info()["inputs"], n, seed=seed)
    for x in data:
        x[GAP] = np.nan
    return data


def lines_of(name, data, options):
    m = getattr(orvik.indicators, name)
    outs, _ = m.indicator(data, options, [True] * len(m.info()["optional_outputs"]) or None)
    return [np.asarray(o) for o in outs if len(o)]


def from_bar(line, bar, n=N):
    """The cells of a line aligned to the series' end, from `bar` on."""
    return line[max(0, bar - (n - len(line))):]


@pytest.mark.parametrize("name", [n for n in REGISTERED if n != "supertrend"])
def test_a_missing_bar_is_left_behind_only_by_the_listed_indicators(name):
    lines = lines_of(name, with_gap(name), CASES[name]["options"])
    if name in RECOVERING:
        after = GAP + RECOVERING[name] + 1
        for k, line in enumerate(lines):
            assert np.isfinite(from_bar(line, after)).all(), f"{name} line {k}: not finite from bar {after} on"
    else:
        # The main line; a line of each bar's own (tr, typprice, ...) beside it comes back.
        tail = from_bar(lines[0], GAP + LAG.get(name, 0))
        assert np.isnan(tail).all(), f"{name} recovers: list it in RECOVERING and the README"


# Walks whose close crosses the kept stop after the gap, so that each case
# checks both the stop kept and the NaN from the crossing on.
@pytest.mark.parametrize("seed", [0, 2, 3, 5])
def test_supertrend_keeps_its_stop_until_a_close_crosses_it(seed):
    data = with_gap("supertrend", seed=seed)
    close = data[2]
    stop = lines_of("supertrend", data, CASES["supertrend"]["options"])[0]
    full = np.full(N, np.nan)
    full[N - len(stop):] = stop
    kept = full[GAP - 1]
    above = close[GAP - 1] > full[GAP - 2]  # the trend of bar GAP - 1: up where its close rose past the stop
    turn = next((t for t in range(GAP + 1, N) if (close[t] < kept if above else close[t] > kept)), N)
    assert turn < N, "the close never crosses the kept stop: this walk checks nothing after it"
    assert (full[GAP:turn] == kept).all()
    assert np.isnan(full[turn:]).all()


@pytest.mark.parametrize("name, options", list(AT_SHORT_PERIODS))
def test_short_periods_that_leave_a_missing_bar_behind(name, options):
    line = lines_of(name, with_gap(name), list(options))[0]
    if AT_SHORT_PERIODS[name, options] == "zero":
        assert (from_bar(line, 0) == 0.0).all()
    else:
        assert np.isnan(from_bar(line, GAP)[0])
        assert np.isfinite(from_bar(line, GAP + int(options[0]))).all()


# vidya seeds its average from the sums of its whole first window: a missing
# bar anywhere in it (the bars before the last two included) leaves the main
# line NaN from its first value on, in every form, streaming from a first
# call of that window alone too, and a lane beside it keeps its own values.
@pytest.mark.parametrize("gap", [0, 5, 17, 18, 19])
def test_vidya_is_nan_for_good_after_a_missing_bar_in_its_first_window(gap):
    vidya = orvik.indicators.vidya
    options, flags = [5.0, 20.0, 0.2], [True] * 4
    clean = make_series(["real"], 600, seed=1)
    data = [clean[0].copy()]
    data[0][gap] = np.nan
    outs, _ = vidya.indicator(data, options, flags)
    assert np.isnan(outs[0]).all()
    first, state = vidya.indicator([data[0][:20]], options)
    assert np.isnan(first[0]).all() and np.isnan(state.batch_indicator([data[0][20:]])[0]).all()
    lanes, _ = vidya.simd_by_assets([data, clean], options, flags)
    assert np.isnan(lanes[0][0]).all()
    assert all(np.array_equal(a, b) for a, b in zip(lanes[1], vidya.indicator(clean, options, flags)[0]))
    sets, _ = vidya.simd_by_options(data, [[3.0, 10.0, 0.5], options], flags)
    assert all(np.array_equal(a, b, equal_nan=True) for a, b in zip(sets[1], outs))
