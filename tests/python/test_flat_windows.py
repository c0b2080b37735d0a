"""Windows whose prices do not move: cci, stochrsi and vidya give their flat
answer there in every form (one series, streaming, both lane forms), however
much rounding residue their running sums carry, and a window that moved by a
single ulp keeps its ordinary value."""
from fractions import Fraction

import numpy as np
import pytest

import orvik

ind = orvik.indicators

# name -> (options, the other option set beside it in simd_by_options)
OPTIONS = {
    "cci": ([14.0], [5.0]),
    "stochrsi": ([5.0], [3.0]),
    "vidya": ([5.0, 20.0, 0.2], [2.0, 9.0, 0.5]),
}


def walk(n, level, seed):
    return level * (1.0 + 0.01 * np.cumsum(np.random.default_rng(seed).standard_normal(n)))


def flat(level, n=150):
    return np.full(n, level), None, None


def flat_after_noise(level=100.0):
    # A long noisy run leaves tens of ulps of residue in the running sums.
    x = walk(3000, level, 1)
    return np.r_[x, np.full(150, x[-1])], 3000, None


def one_ulp(level=100.0):
    # Still long enough for the RSI averages to decay, then one tick up by a
    # single ulp (of the price, and of the typical price), then still again.
    x = walk(300, level, 2)
    return np.r_[x, np.full(120, x[-1]), np.full(60, np.nextafter(x[-1], np.inf))], 300, 420


# name -> () -> (series, first bar equal to the one before it or None for a
# constant series, bar of the one-ulp tick or None)
CASES = {
    "flat 1e-3": lambda: flat(1e-3),
    "flat 100": lambda: flat(100.1),
    "flat 5e4": lambda: flat(50000.1),
    "flat after noise": flat_after_noise,
    "one ulp": one_ulp,
}


def inputs(name, x):
    return [x, x, x] if name == "cci" else [x]


def flags(name):
    return [True] * len(getattr(ind, name).info()["optional_outputs"])


def as_lists(outputs):
    return [np.asarray(o) for o in outputs]


def forms(name, x):
    """The outputs of every form over series x, each as a list of arrays."""
    m = getattr(ind, name)
    opts, other = OPTIONS[name]
    f = flags(name)
    whole, _ = m.indicator(inputs(name, x), opts, f)
    result = {"indicator": as_lists(whole)}

    first = m.min_data(opts) + 3
    outs, state = m.indicator(inputs(name, x[:first]), opts, f)
    pieces = [list(o) for o in outs]
    for lo, hi in [(first, first + 1), (first + 1, first + 8), (first + 8, len(x) - 40), (len(x) - 40, len(x))]:
        for acc, o in zip(pieces, state.batch_indicator(inputs(name, x[lo:hi]), f)):
            acc.extend(o)
    result["streaming"] = as_lists(pieces)

    # Beside a longer noisy asset, so the engine runs the lanes in more than one group.
    noisy = walk(len(x) + 25, 100.0, 3)
    outs, _ = m.simd_by_assets([inputs(name, noisy), inputs(name, x)], opts, f)
    result["simd_by_assets"] = as_lists(outs[1])
    outs, _ = m.simd_by_options(inputs(name, x), [other, opts], f)
    result["simd_by_options"] = as_lists(outs[1])
    return result


def check_cci(x, start, tick, out):
    cci, sma, md, tp = out
    p = int(OPTIONS["cci"][0][0])
    bars = np.arange(len(cci)) + 2 * p - 2
    still = np.array([np.all(x[i - p + 1:i + 1] == x[i]) for i in bars])
    assert np.all(cci[still] == 0.0)
    # Every other window keeps the ordinary quotient, bit for bit.
    n = len(cci)
    with np.errstate(invalid="ignore", divide="ignore"):
        quotient = (tp[-n:] - sma[-n:]) / (md[-n:] * 0.015)
    assert np.array_equal(cci[~still], quotient[~still])
    if tick is not None:
        assert tp[tick] != tp[tick - 1]
        assert np.all(cci[~still & (bars >= tick)] != 0.0)


def check_stochrsi(x, start, tick, out):
    st, rsi = out
    p = int(OPTIONS["stochrsi"][0][0])
    if start is None:
        # A constant series has no RSI (0 / 0), so nothing to place in a range.
        assert np.all(np.isnan(st))
        return
    bars = np.arange(len(st)) + 2 * p
    # The RSI window is still once the price stood still after its oldest value.
    still = np.array([np.all(x[i - p + 1:i + 1] == x[i]) for i in bars])
    assert np.all(st[still] == 0.0)
    window = np.lib.stride_tricks.sliding_window_view(rsi, p)[-len(st):]
    lo, hi = window.min(axis=1), window.max(axis=1)
    with np.errstate(invalid="ignore", divide="ignore"):
        # The top of a range can round to the double above 100: brought back.
        quotient = np.minimum(((rsi[-len(st):] - lo) * 100.0) / (hi - lo), 100.0)
    assert np.array_equal(st[~still], quotient[~still])
    if tick is not None:
        # The tick tops its window: the full scale, not the flat answer.
        assert st[bars == tick][0] > 99.0


def fma(a, b, c):
    return float(Fraction(a) * Fraction(b) + Fraction(c))


def check_vidya(x, start, tick, out):
    v, sd_s, sd_l = out[0], out[3], out[4]
    s, l, alpha = OPTIONS["vidya"][0]
    s, l = int(s), int(l)
    assert np.all(np.isfinite(v))
    most = np.sqrt(l / s)
    for j in range(1, len(v)):
        t = j + l - 1
        # A still window has the deviation 0 on every path. A still long
        # window (and two windows that moved below their residue, both
        # deviations 0) takes alpha; elsewhere the quotient of the deviations,
        # held at the largest any series allows.
        if np.all(x[t - s + 1:t + 1] == x[t]):
            assert sd_s[t - s] == 0.0
        if np.all(x[t - l + 1:t + 1] == x[t]):
            assert sd_l[t - l] == 0.0
        if sd_s[t - s] == 0.0 and sd_l[t - l] == 0.0:
            k = alpha
        else:
            with np.errstate(divide="ignore"):
                k = min(sd_s[t - s] / sd_l[t - l], most) * alpha
        assert v[j] == fma(x[t] - v[j - 1], k, v[j - 1]), t
    if start is not None:
        # Once the long window is still the average closes on the price and never overshoots.
        gap = np.abs(v[start:] - x[start + l - 1:])
        assert np.all(np.diff(gap[:100]) <= 0.0)


CHECKS = {"cci": check_cci, "stochrsi": check_stochrsi, "vidya": check_vidya}


@pytest.mark.parametrize("case", list(CASES))
@pytest.mark.parametrize("name", list(OPTIONS))
def test_flat_windows_in_every_form(name, case):
    x, start, tick = CASES[case]()
    results = forms(name, x)
    one = results["indicator"]
    for form, out in results.items():
        assert len(out) == len(one)
        for a, b in zip(out, one):
            assert np.array_equal(a, b, equal_nan=True), form
        CHECKS[name](x, start, tick, out)
