"""The bounded outputs of the rolling-extreme family on hostile data.

willr, stoch, stochrsi, vhf, aroon and aroonosc stay within their bounds on
every path (one series, streaming in pieces, both lane forms), whatever the
data: random walks, still stretches after long noisy runs, prices on a tick
grid, power-of-two scalings, bars outside their window's range, and missing
bars. Their rule for missing bars: an output whose window holds a NaN in an
input it reads is NaN, and only such an output (stochrsi reads the RSI,
which carries over a missing price). Every path gives the same bits.
"""
import numpy as np
import pytest

import orvik
from conftest import make_series

ind = orvik.indicators

# name: (options, the bounds of each line, and the reach of each line into
# each input: the bars back a value reads, its own bar included).
BOUNDED = {
    "willr": ([14.0], {0: (0, 100)}, {0: {0: 14, 1: 14, 2: 1}}),
    "stoch": ([9.0, 3.0, 4.0], {0: (0, 100), 1: (0, 100)},
              {0: {0: 11, 1: 11, 2: 3}, 1: {0: 14, 1: 14, 2: 6}}),
    "stochrsi": ([14.0], {0: (0, 100)}, None),
    "vhf": ([14.0], {0: (0, 1)}, {0: {0: 15}}),
    "aroon": ([14.0], {0: (0, 100), 1: (0, 100)}, {0: {1: 15}, 1: {0: 15}}),
    "aroonosc": ([14.0], {0: (-100, 100), 1: (0, 100), 2: (0, 100)},
                 {0: {0: 15, 1: 15}, 1: {1: 15}, 2: {0: 15}}),
}
# Other option sets beside the row's own in simd_by_options, of other scans.
OTHER_SETS = {"stoch": [[4.0, 1.0, 1.0], [30.0, 5.0, 2.0], [15.0, 3.0, 3.0]]}


def module(name):
    return getattr(ind, name)


def flags(name):
    return [True] * len(module(name).info()["optional_outputs"])


def bars(name, x, spread=None):
    """Bars for the named inputs from closes x: highs and lows about them."""
    spread = np.abs(np.diff(x, prepend=x[0])) if spread is None else spread
    pool = {"high": x + spread, "low": x - spread, "close": x, "real": x}
    return [np.ascontiguousarray(pool[i]) for i in module(name).info()["inputs"]]


def walk(n, seed, level=100.0):
    return level * (1.0 + 0.01 * np.cumsum(np.random.default_rng(seed).standard_normal(n)))


def still_after_noise(name):
    x = walk(3000, 1)
    return bars(name, np.r_[x, np.full(300, x[-1]), walk(200, 2, x[-1])])


def tick_grid(name):
    return bars(name, np.round(walk(1500, 3), 2), np.round(np.abs(walk(1500, 4, 0.05)), 2))


def outside_the_range(name):
    # Closes above every high and below every low of their windows.
    data = make_series(module(name).info()["inputs"], 800, 5)
    names = module(name).info()["inputs"]
    if "close" in names:
        close = data[names.index("close")]
        close[::7] += 50.0
        close[3::7] -= 50.0
    return data


def big_then_small(name):
    # Moves of 1e8 about 1e10 and then of a few units in the last place: the
    # running sums keep residue as large as the windows' own moves.
    rng = np.random.default_rng(6)
    x = 1e10 + np.cumsum(rng.standard_normal(400) * 1e8)
    x = np.r_[x, x[-1] + np.cumsum(rng.integers(-3, 4, 600) * 2.0**-19)]
    return bars(name, x)


def missing_bars(name, n=900, seed=7):
    data = make_series(module(name).info()["inputs"], n, seed)
    rng = np.random.default_rng(seed)
    for x in data:
        for at in rng.choice(n, n // 30, replace=False):
            x[at:at + int(rng.choice([1, 1, 2, 6]))] = np.nan
    return data


FAMILIES = {
    "walk": lambda name: make_series(module(name).info()["inputs"], 1200, 8),
    "still after noise": still_after_noise,
    "tick grid": tick_grid,
    "outside the range": outside_the_range,
    "big then small": big_then_small,
    "missing bars": missing_bars,
}


def every_form(name, data, options):
    """Each form's outputs over data: the whole call, streaming in pieces,
    an asset lane and an option-set lane."""
    m = module(name)
    f = flags(name)
    whole, _ = m.indicator(data, options, f)
    forms = {"indicator": [np.asarray(o) for o in whole]}
    first = m.min_data(options) + 2
    outs, state = m.indicator([x[:first] for x in data], options, f)
    pieces = [list(o) for o in outs]
    n = len(data[0])
    cuts = [first, first + 1, first + 9, first + 200, n - 31, n]
    for lo, hi in zip(cuts, cuts[1:]):
        for acc, o in zip(pieces, state.batch_indicator([x[lo:hi] for x in data], f)):
            acc.extend(o)
    forms["streaming"] = [np.asarray(p) for p in pieces]
    shorter = [x[: n - 11] for x in data]
    forms["assets"] = [np.asarray(o) for o in m.simd_by_assets([shorter, data], options, f)[0][1]]
    sets = [options] + OTHER_SETS.get(name, [[4.0], [30.0], [15.0]])
    forms["options"] = [np.asarray(o) for o in m.simd_by_options(data, sets, f)[0][0]]
    return forms


def missing_within(data, length, reach):
    """Cell i of a line `length` long, aligned with the series' end: whether
    an input holds a NaN within its reach of the bar."""
    n = len(data[0])
    out = np.zeros(length, dtype=bool)
    ends = np.arange(n - length, n) + 1
    for k, r in reach.items():
        counts = np.concatenate([[0], np.cumsum(np.isnan(data[k]))])
        out |= counts[ends] != counts[np.maximum(ends - r, 0)]
    return out


@pytest.mark.parametrize("family", sorted(FAMILIES))
@pytest.mark.parametrize("name", sorted(BOUNDED))
def test_bounded_on_every_path(name, family):
    options, bounds, reach = BOUNDED[name]
    data = FAMILIES[family](name)
    forms = every_form(name, data, options)
    whole = forms["indicator"]
    for form, lines in forms.items():
        for k, (lo, hi) in bounds.items():
            v = lines[k][~np.isnan(lines[k])]
            assert v.size == 0 or (v.min() >= lo and v.max() <= hi), (form, k, v.min(), v.max())
        for k, (a, b) in enumerate(zip(whole, lines)):
            assert np.array_equal(a, b, equal_nan=True), (form, k)
    if reach is not None:
        for k, r in reach.items():
            line = whole[k]
            assert np.array_equal(np.isnan(line), missing_within(data, len(line), r)), k


@pytest.mark.parametrize("name", sorted(BOUNDED))
@pytest.mark.parametrize("k", [-20, 30])
def test_power_of_two_scaling(name, k):
    # The bounded lines are scale-free: no absolute floor decides a bar.
    options, bounds, _ = BOUNDED[name]
    for family in ("walk", "still after noise", "missing bars"):
        data = FAMILIES[family](name)
        m = module(name)
        a = m.indicator(data, options, flags(name))[0]
        b = m.indicator([x * 2.0**k for x in data], options, flags(name))[0]
        for line in bounds:
            assert np.array_equal(a[line], b[line], equal_nan=True), (family, line)


def test_reported_cases():
    rng = np.random.default_rng(11)
    c = 100 + np.cumsum(rng.standard_normal(40))
    h, l = c + 0.5, c - 0.5
    h[10] = h[11] = l[20] = np.nan
    k, d = ind.stoch.indicator([h, l, c], [5.0, 3.0, 3.0])[0]
    for line in (k, d):
        v = line[~np.isnan(line)]
        assert v.size > 0 and v.min() >= 0 and v.max() <= 100

    x = 100 + np.cumsum(np.random.default_rng(12).standard_normal(60))
    x[15] = np.nan
    out = ind.vhf.indicator([x], [10.0])[0][0]  # cell i is bar i + 10
    assert np.isnan(out[15 - 10:26 - 10]).all()
    assert not np.isnan(out[26 - 10:]).any()
    assert out[26 - 10:].min() >= 0 and out[26 - 10:].max() <= 1

    c = 100 + np.cumsum(np.random.default_rng(13).standard_normal(80))
    h, l = c + 0.3, c - 0.3
    h[20:23] = np.nan
    r = ind.willr.indicator([h, l, c], [14.0])[0][0]
    v = r[~np.isnan(r)]
    assert v.min() >= 0 and v.max() <= 100
