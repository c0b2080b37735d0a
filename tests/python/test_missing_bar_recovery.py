"""Which indicators come back after one missing bar, as the README lists them.

A walk of 400 bars with every input NaN at bar 100, the property table's
options, every line. The indicators of RECOVERING give finite values again once
the bar has left their window; every other indicator carries the NaN in a
running sum or a recursive filter and stays NaN for good (a user fills or
drops gaps before calling them).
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


@pytest.mark.parametrize("name", REGISTERED)
def test_a_missing_bar_is_left_behind_only_by_the_listed_indicators(name):
    m = getattr(orvik.indicators, name)
    data = make_series(m.info()["inputs"], N, seed=0)
    for x in data:
        x[GAP] = np.nan
    outs, _ = m.indicator(data, CASES[name]["options"], [True] * len(m.info()["optional_outputs"]) or None)
    lines = [np.asarray(o) for o in outs if len(o)]
    if name in RECOVERING:
        after = GAP + RECOVERING[name] + 1
        for k, line in enumerate(lines):
            tail = line[max(0, after - (N - len(line))):]
            assert np.isfinite(tail).all(), f"{name} line {k}: not finite from bar {after} on"
    else:
        # The main line; a line of each bar's own (tr, typprice, ...) beside it comes back.
        assert np.isnan(lines[0][-1]), f"{name} recovers: list it in RECOVERING and the README"
