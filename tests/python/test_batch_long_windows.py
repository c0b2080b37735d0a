"""Windows longer than 2048 bars: a one-series call cuts its run into pieces
(for vhf and aroon 32768 bars, or four windows past 8192; for the other
extreme indicators 16 windows), and each piece must take the windows over
exactly where the last one left them. Streamed on in calls shorter than the
window, the same bars go through the trackers' own steps, which know nothing
of pieces: both must agree bit for bit, NaN windows included.
"""
import numpy as np
import pytest

import orvik


def series(inputs, n, seed):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    by_name = {"high": close + rng.uniform(0.0, 1.0, n), "low": close - rng.uniform(0.0, 1.0, n), "close": close,
               "real": close}
    out = [by_name[name].copy() for name in inputs]
    for x in out:
        x[[5000, 40000, 40001]] = np.nan
    return out


@pytest.mark.parametrize("name", ["vhf", "aroon", "aroonosc", "willr", "max", "min"])
@pytest.mark.parametrize("period, n", [(3000, 80000), (9000, 100000)])
def test_pieces_of_a_long_run_equal_the_trackers_own_steps(name, period, n):
    m = getattr(orvik.indicators, name)
    data = series(m.info()["inputs"], n, seed=period)
    flags = [True] * len(m.info()["optional_outputs"]) or None
    whole, whole_state = m.indicator(data, [float(period)], flags)
    first = 2 * period + 10
    outs, state = m.indicator([x[:first] for x in data], [float(period)], flags)
    pieces = [list(o) for o in outs]
    for lo in range(first, n, period - 1):
        for acc, o in zip(pieces, state.batch_indicator([x[lo:lo + period - 1] for x in data], flags)):
            acc.extend(o)
    for got, want in zip(pieces, whole):
        got, want = np.asarray(got), np.asarray(want)
        # Every bit of every value; any NaN equals any NaN (a NaN's sign is no part of a result).
        assert np.array_equal(np.isnan(got), np.isnan(want))
        values = ~np.isnan(want)
        np.testing.assert_array_equal(got[values].view(np.uint64), want[values].view(np.uint64))
    assert state.__getstate__() == whole_state.__getstate__()
