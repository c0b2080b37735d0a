"""Market data as people have it, for every indicator: stretches where the
price stands still, stretches without volume, prices on a tick grid with many
equal moves, missing bars (NaN) in every input, and the same walk at the
price level of a small coin (times 2^-33) and of a large index (times 2^20).

On every family:
- an output with bounds stays in them (NaN passes: a window holding a NaN
  may give NaN), and no output is a finite absurdity (far beyond any value
  the data can give);
- streaming in pieces, each asset lane and each option-set lane give what
  one call gives (within the lane tolerance of the property table);
and over power-of-two price scaling, a scale-free output keeps every bit and
a price-like output scales exactly.
"""
import numpy as np
import pytest

import orvik
from cases import CASES
from conftest import make_series

ind = orvik.indicators
REGISTERED = [n for n in ind.__all__ if hasattr(getattr(ind, n), "indicator")]
N = 320

# ---- bounds and scale laws --------------------------------------------------

PCT = (0.0, 100.0)
OSC = (-100.0, 100.0)
UNIT = (-1.0, 1.0)
NONNEG = (0.0, np.inf)

# name -> {output: (low, high)}; outputs not named are unbounded.
BOUNDS = {
    "adaptivemsw": {"sine": UNIT, "lead_sine": UNIT},
    "adx": {"adx": PCT, "dx": PCT, "atr": NONNEG, "tr": NONNEG},
    "adxr": {"adxr": PCT, "adx": PCT, "dx": PCT, "atr": NONNEG, "tr": NONNEG},
    "aroon": {"aroon_down": PCT, "aroon_up": PCT},
    "aroonosc": {"aroonosc": OSC, "aroon_down": PCT, "aroon_up": PCT},
    "atr": {"atr": NONNEG, "tr": NONNEG},
    "bop": {"bop": UNIT},
    "chaikinmf": {"cmf": UNIT},
    "chandelierexit": {"atr": NONNEG, "tr": NONNEG},
    "cmo": {"cmo": OSC},
    "di": {"plus_di": PCT, "minus_di": PCT, "atr": NONNEG, "tr": NONNEG},
    "dm": {"plus_dm": NONNEG, "minus_dm": NONNEG},
    "dx": {"dx": PCT, "atr": NONNEG, "tr": NONNEG},
    "ef": {"ef": (0.0, 1.0)},
    "kama": {"ef": (0.0, 1.0)},
    "keltnerchannel": {"atr": NONNEG, "tr": NONNEG},
    "marketfi": {"marketfi": NONNEG},
    "md": {"md": NONNEG},
    "mfi": {"mfi": PCT},
    "msw": {"msw_sine": UNIT, "msw_lead": UNIT},
    "natr": {"natr": NONNEG, "atr": NONNEG, "tr": NONNEG},
    "rsi": {"rsi": PCT},
    "stddev": {"stddev": NONNEG},
    "stoch": {"stoch_k": PCT, "stoch_d": PCT},
    "stochrsi": {"stochrsi": PCT, "rsi": PCT},
    "supertrend": {"atr": NONNEG, "tr": NONNEG},
    "tr": {"tr": NONNEG},
    "trendmode": {"trendmode": (0.0, 1.0)},
    "trvi": {"tr": NONNEG},
    "ultosc": {"ultosc": PCT, "tr": NONNEG, "bp": NONNEG},
    "vhf": {"vhf": (0.0, 1.0)},
    "vidya": {"short_stddev": NONNEG, "long_stddev": NONNEG},
    "volatility": {"volatility": NONNEG},
    "vortex": {"vi_up": NONNEG, "vi_down": NONNEG, "tr": NONNEG},
    "willr": {"willr": PCT},
}

# How an output answers prices times 2^k (volumes unchanged): 0 keeps every
# bit, 1 scales by 2^k, 2 by 2^2k; absent: no such law. Outputs not listed
# follow the indicator's default (DEFAULT_LAW), else law 1.
LAW0 = ["adaptivemsw", "adosc", "ad", "adx", "adxr", "aroon", "aroonosc", "bop", "ccfisher", "cci", "chaikinmf",
        "cmo", "cvi", "di", "dx", "ef", "fisher", "fosc", "homodynediscriminator", "kvo", "mass", "mfi",
        "msw", "natr", "nvi", "obv", "ppo", "pvi", "rocr", "roc", "rsi", "stoch", "stochrsi", "trendmode",
        "trix", "ultosc", "vhf", "volatility", "vortex", "vosc", "willr"]
DEFAULT_LAW = {name: 0 for name in LAW0}
LAWS = {
    "adosc": {"short_ema": 0, "long_ema": 0, "ad": 0},
    "adx": {"atr": 1, "tr": 1},
    "adxr": {"atr": 1, "tr": 1},
    "ccfisher": {"cycle": 1, "peak": 1},
    "cci": {"sma": 1, "md": 1, "typprice": 1},
    "di": {"atr": 1, "tr": 1},
    "dx": {"atr": 1, "tr": 1},
    # emv floors a bar's range at an absolute epsilon, on purpose: a bar
    # without range keeps the sign of its move in a tiny value.
    "emv": {"emv": None, "medprice": 1},
    "fosc": {"tsf": 1, "linreg": 1, "linregslope": 1, "linregintercept": 1},
    "instantaneoustrendline": {"dc_period": 0, "alpha": 0},
    "kama": {"ef": 0},
    "mama": {"dc_period": 0, "alpha": 0},
    "mfi": {"typprice": 1},
    "natr": {"atr": 1, "tr": 1},
    "ppo": {"short_ema": 1, "long_ema": 1},
    "roc": {"mom": 1},
    "stochrsi": {},
    "trendmode": {"cycle": 1, "peak": 1},
    "trix": {"tema": 1, "dema": 1, "ema": 1},
    "trvi": {"trvi": 0},
    "ultosc": {"tr": 1, "bp": 1},
    "vortex": {"tr": 1},
    "willr": {"min": 1, "max": 1},
}
# vosc reads only volumes; its law 0 holds trivially.


def law(name, output):
    return LAWS.get(name, {}).get(output, DEFAULT_LAW.get(name, 1))


# A finite value beyond this, times the price scale, is an absurdity on data
# priced near 100 with volumes below 1e4 over a few hundred bars.
ABSURD = 1e12
# Outputs that divide by one bar's volume floored at the machine epsilon: a
# bar without volume gives a huge value on purpose (the ratio of a move or a
# range to no volume at all); only such bars may.
PER_BAR_VOLUME_FLOOR = {"emv": "emv", "marketfi": "marketfi"}

# ---- the data families ---------------------------------------------------


def walk(n, seed):
    names = ("open", "high", "low", "close", "volume")
    return dict(zip(names, make_series(names, n, seed)))


def still(n, seed):
    # Moving, then 70 bars at one price (every input), moving again from there.
    d = walk(n, seed)
    a, b = n // 3, n // 3 + 70
    level = d["close"][a - 1]
    for key in ("open", "high", "low", "close"):
        d[key][a:b] = level
        d[key][b:] += level - d["close"][b]
    return d


def zero_volume(n, seed):
    # A stretch without trades while prices move, then one where they stand still too.
    d = still(n, seed)
    d["volume"][n // 3 - 40:n // 3 + 30] = 0.0
    d["volume"][n // 3 + 50:n // 3 + 60] = 0.0
    return d


def tick_grid(n, seed):
    # Prices on a 0.01 grid that mostly moves by one tick or not at all.
    rng = np.random.default_rng(seed)
    ticks = 10000 + np.cumsum(rng.choice([-1, 0, 0, 0, 1], n))
    close = ticks / 100.0
    open_ = (ticks + rng.choice([-1, 0, 0, 1], n)) / 100.0
    high = (np.maximum(ticks, np.rint(open_ * 100)) + rng.choice([0, 0, 1], n)) / 100.0
    low = (np.minimum(ticks, np.rint(open_ * 100)) - rng.choice([0, 0, 1], n)) / 100.0
    volume = rng.choice([100.0, 200.0, 300.0], n)
    return {"open": open_, "high": high, "low": low, "close": close, "volume": volume}


def missing(n, seed):
    # Missing values in every input on their own, two consecutive highs, and
    # whole bars missing.
    d = walk(n, seed)
    rng = np.random.default_rng(seed + 1000)
    for key in d:
        d[key][rng.choice(np.arange(30, n), 4, replace=False)] = np.nan
    d["high"][150:152] = np.nan
    for key in d:
        d[key][200] = np.nan
    return d


def scaled(k):
    def family(n, seed):
        d = walk(n, seed)
        for key in ("open", "high", "low", "close"):
            d[key] = d[key] * 2.0 ** k
        return d
    return family


FAMILIES = {
    "still": still,
    "zero volume": zero_volume,
    "tick grid": tick_grid,
    "missing bars": missing,
    "times 2^-33": scaled(-33),
    "times 2^20": scaled(20),
}
SCALES = {"times 2^-33": -33, "times 2^20": 20}


def series(name, family, seed, n=N):
    d = FAMILIES[family](n, seed)
    d["real"] = d["close"]
    return [np.ascontiguousarray(d[key]) for key in module(name).info()["inputs"]]


# ---- the forms --------------------------------------------------------------


def module(name):
    return getattr(ind, name)


def flags(name):
    return [True] * len(module(name).info()["optional_outputs"]) or None


def output_names(name):
    info = module(name).info()
    return info["outputs"] + info["optional_outputs"]


def one_call(name, data, options=None):
    outs, _ = module(name).indicator(data, CASES[name]["options"] if options is None else options, flags(name))
    return [np.asarray(o) for o in outs]


def streamed(name, data):
    m = module(name)
    opts = CASES[name]["options"]
    first = max(1, m.min_data(opts)) + 2
    outs, state = m.indicator([x[:first] for x in data], opts, flags(name))
    pieces = [list(o) for o in outs]
    pos = first
    rng = np.random.default_rng(5)
    while pos < len(data[0]):
        step = int(rng.integers(1, 30))
        for acc, o in zip(pieces, state.batch_indicator([x[pos:pos + step] for x in data], flags(name))):
            acc.extend(o)
        pos += step
    return [np.array(p) for p in pieces]


def asset_lanes(name, family):
    # The family's series in lanes 0 and 2 beside ordinary walks of other
    # lengths, so a four-lane group runs them.
    m = module(name)
    assets = [series(name, family, 1), series(name, "tick grid", 2, N + 17),
              series(name, family, 3, N - 11), walk_inputs(name, N + 5)]
    outs, _ = m.simd_by_assets(assets, CASES[name]["options"], flags(name))
    return {0: assets[0], 2: assets[2]}, outs


def walk_inputs(name, n):
    d = walk(n, 9)
    d["real"] = d["close"]
    return [d[key] for key in module(name).info()["inputs"]]


def option_lanes(name, data):
    sets = CASES[name].get("option_sets")
    outs, _ = module(name).simd_by_options(data, sets, flags(name))
    return sets, outs


# ---- the checks -------------------------------------------------------------


def check_bounds(name, outs, data, scale=1.0, where=""):
    for out_name, values in zip(output_names(name), outs):
        finite = values[np.isfinite(values)]
        if PER_BAR_VOLUME_FLOOR.get(name) == out_name:
            volume = data[module(name).info()["inputs"].index("volume")][-len(values):]
            finite = values[np.isfinite(values) & (volume != 0.0)]
        big = finite[np.abs(finite) > ABSURD * max(scale, 1.0)]
        assert big.size == 0, f"{name}.{out_name}{where}: absurd values {big[:5]}"
        lo, hi = BOUNDS.get(name, {}).get(out_name, (-np.inf, np.inf))
        bad = values[(values < lo) | (values > hi)]
        assert bad.size == 0, f"{name}.{out_name}{where}: outside [{lo}, {hi}]: {bad[:5]}"


def assert_agree(name, got, want, rtol, what):
    assert len(got) == len(want), what
    for out_name, g, w in zip(output_names(name), got, want):
        assert g.shape == w.shape, f"{what} {out_name}"
        if rtol == 0.0:
            same = (g == w) | (np.isnan(g) & np.isnan(w))
            assert same.all(), f"{what} {out_name}: first difference at {np.argmin(same)}: {g[~same][:3]} vs {w[~same][:3]}"
        else:
            np.testing.assert_allclose(g, w, rtol=rtol, atol=rtol, equal_nan=True, err_msg=f"{what} {out_name}")


@pytest.mark.parametrize("family", list(FAMILIES))
@pytest.mark.parametrize("name", REGISTERED)
def test_bounds_and_agreement(name, family):
    m = module(name)
    scale = 2.0 ** SCALES.get(family, 0)
    data = series(name, family, 1)
    whole = one_call(name, data)
    check_bounds(name, whole, data, scale)
    steps = streamed(name, data)
    if CASES[name].get("newest_window_only"):
        steps = [s[len(s) - len(w):] for s, w in zip(steps, whole)]
    assert_agree(name, steps, whole, 0.0, "streaming")
    if hasattr(m, "simd_by_assets"):
        lanes, outs = asset_lanes(name, family)
        for i, asset in lanes.items():
            check_bounds(name, [np.asarray(o) for o in outs[i]], asset, scale, f" (asset lane {i})")
            assert_agree(name, [np.asarray(o) for o in outs[i]], one_call(name, asset),
                         CASES[name]["lane_rtol"], f"asset lane {i}")
    if hasattr(m, "simd_by_options") and CASES[name].get("option_sets"):
        sets, outs = option_lanes(name, data)
        rtol = CASES[name].get("option_lane_rtol", CASES[name]["lane_rtol"])
        for i, options in enumerate(sets):
            check_bounds(name, [np.asarray(o) for o in outs[i]], data, scale, f" (option lane {i})")
            assert_agree(name, [np.asarray(o) for o in outs[i]], one_call(name, data, options), rtol,
                         f"option lane {i} {options}")


@pytest.mark.parametrize("k", [-33, 20])
@pytest.mark.parametrize("name", REGISTERED)
def test_power_of_two_price_scaling(name, k):
    base = series(name, "tick grid", 4)
    prices = {"open", "high", "low", "close", "real"}
    scaled_data = [x * 2.0 ** k if key in prices else x for key, x in zip(module(name).info()["inputs"], base)]
    for out_name, a, b in zip(output_names(name), one_call(name, base), one_call(name, scaled_data)):
        e = law(name, out_name)
        if e is None:
            continue
        want = a * 2.0 ** (k * e)
        same = (b == want) | (np.isnan(b) & np.isnan(want))
        assert same.all(), (f"{name}.{out_name} times 2^{k} (law {e}): first difference at {np.argmin(same)}: "
                            f"{b[~same][:3]} vs {want[~same][:3]}")
