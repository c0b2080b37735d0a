"""stddev, bbands and volatility from Python: worked values, the two message
wordings, min_data, refused NaN periods, the forms whose lanes are bit for
bit the one-series path, and refused saved states."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import make_series, own_doc

stddev = orvik.indicators.stddev
bbands = orvik.indicators.bbands
volatility = orvik.indicators.volatility


def arr(*v):
    return np.array(v, dtype=np.float64)


def closes(n, seed):
    return make_series(["real"], n, seed)


def test_worked_values():
    outs, state = stddev.indicator([arr(1, 2, 3, 4, 5)], [3.0], [True])
    assert outs[0].tolist() == [0.8164965809277257, 0.8164965809277255]
    assert outs[1].tolist() == [3.0, 4.0]
    assert json.loads(state.__getstate__()["inner"]) == {
        "real": [3.0, 4.0, 5.0], "state": {"sum": 12.0, "sum_sq": 50.0, "watch": {"peak": 8.0, "quiet": 0, "since": 0}}, "period": 3,
        "multiplier": 1.0 / 3.0}

    # A still window has no deviation: the bands meet the mean.
    lower, middle, upper = bbands.indicator([np.zeros(5)], [3.0, 2.0])[0]
    assert lower.tolist() == [0.0] * 2 and middle.tolist() == [0.0] * 2 and upper.tolist() == [0.0] * 2

    # A window of two returns is summed afresh at every bar.
    outs, state = volatility.indicator([arr(100, 110, 99, 108.9)], [2.0])
    assert outs[0].tolist() == [1.5874507866387548]
    assert state.batch_indicator([arr(98.01)])[0].tolist() == [1.587450786638755]
    assert json.loads(state.__getstate__()["inner"])["state"]["buffer"] == {
        "vals": [0.10000000000000006, -0.1], "index": 0, "capacity": 2, "count": 2, "prev_idx": 1}


@pytest.mark.parametrize("flags, count", [(None, 1), ([], 1), ([False], 1), ([False, True], 1), ([True], 2),
                                          ([True, False], 2)])
def test_only_the_first_flag_selects_the_stddev_mean(flags, count):
    outs, _ = stddev.indicator([closes(100, 1)[0]], [14.0], flags)
    assert [len(o) for o in outs] == [86] * count


X = np.arange(1.0, 41.0)


@pytest.mark.parametrize("call, error, message", [
    # stddev: the second wording, no option check in Python.
    (lambda: stddev.indicator([X, X], [14.0]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: stddev.indicator([X], [14.0, 2.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: stddev.indicator([X[:14]], [14.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda: stddev.indicator([X], [0.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: stddev.indicator([X], [math.nan]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: stddev.indicator([X[::2]], [3.0]), TypeError, "The given array is not contiguous or is misaligned."),
    (lambda: stddev.indicator([X], [3.0], "yes"), TypeError, "argument 'optional_outputs': .*"),
    (lambda: stddev.simd_by_assets([[X]] * 3, [3.0]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
    (lambda: stddev.simd_by_assets([], [3.0]), ValueError, "No assets provided"),
    (lambda: stddev.simd_by_assets([[X], [X, X]], [3.0]), ValueError, "Asset 1 expected 1 inputs, got 2"),
    (lambda: stddev.simd_by_options([X], [[5.0], [10.0, 1.0]]), ValueError, "Option set 1 expected 1 values, got 2"),
    (lambda: stddev.simd_by_options([X, X], [[5.0], [10.0, 1.0]]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: stddev.simd_by_assets([[X], [X]], [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: stddev.simd_by_options([X], [[5.0], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    # bbands: the first wording, with its option check.
    (lambda: bbands.indicator([X, X], [20.0, 2.0]), ValueError, "BBANDS requires 1 input arrays, got 2"),
    (lambda: bbands.indicator([X], [20.0]), ValueError, "Expected 2 options, got 1"),
    (lambda: bbands.indicator([X[::2]], [0.5, 2.0]), ValueError, r"Invalid options: period >= 1, std_dev > 0"),
    (lambda: bbands.indicator([X], [20.0, 0.0]), ValueError, r"Invalid options: period >= 1, std_dev > 0"),
    (lambda: bbands.indicator([X], [math.nan, 2.0]), RuntimeError, "BBANDS calculation error: Invalid options provided"),
    # A NaN std_dev passes the Python test, as a NaN period does, and the core refuses it.
    (lambda: bbands.indicator([X], [20.0, math.nan]), RuntimeError, "BBANDS calculation error: Invalid options provided"),
    (lambda: bbands.indicator([X[::2]], [20.0, math.nan]), TypeError,
     "The given array is not contiguous or is misaligned."),
    (lambda: bbands.indicator([X[:20]], [20.0, math.nan]), RuntimeError,
     "BBANDS calculation error: Invalid options provided"),
    (lambda: bbands.simd_by_assets([[X], [X]], [20.0, math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: bbands.simd_by_assets([[X], [X[:20]]], [20.0, math.nan]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: bbands.simd_by_options([X], [[20.0, 2.0], [5.0, math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: bbands.simd_by_options([X[:10]], [[5.0, 2.0], [20.0, math.nan]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
    (lambda: bbands.indicator([X], [math.inf, 2.0]), RuntimeError,
     "BBANDS calculation error: Not enough data input parameter"),
    (lambda: bbands.indicator([X[:20]], [20.0, 2.0]), RuntimeError,
     "BBANDS calculation error: Not enough data input parameter"),
    (lambda: bbands.simd_by_assets([[X], [X]], [0.0, 2.0]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: bbands.simd_by_options([X, X], [[20.0, 2.0], [5.0, 2.0]]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: bbands.simd_by_options([X], [[20.0, 2.0], [20.0]]), ValueError, "Option set 1 expected 2 values, got 1"),
    # volatility: the second wording; a NaN period would build a ring without slots.
    (lambda: volatility.indicator([X[:3]], [2.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda: volatility.indicator([X], [0.5]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: volatility.indicator([X], [math.nan]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: volatility.indicator([X], [2.0, 3.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: volatility.indicator([X, X], [2.0, 3.0]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: volatility.simd_by_assets([[X], [X]], [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: volatility.simd_by_assets([[X], [X[:1]]], [0.5]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: volatility.simd_by_options([X], [[2.0], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: volatility.simd_by_options([X], [[2.0], [3.0, 1.0]]), ValueError, "Option set 1 expected 1 values, got 2"),
])
def test_messages_in_check_order(call, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        call()


@pytest.mark.parametrize("module, options, expected", [
    (stddev, [14.0], 15), (stddev, [14.9], 15), (stddev, [0.5], 1), (stddev, [math.nan], 1),
    (stddev, [1e30], 2**64),  # the largest count plus 1, exactly
    (bbands, [20.0, 2.0], 21), (bbands, [20.9, -1.0], 21), (bbands, [math.nan, 2.0], 1), (bbands, [0.5, 2.0], 1),
    (bbands, [math.inf, 2.0], 2**64),
    (volatility, [14.0], 16), (volatility, [14.0, 99.0], 16), (volatility, [-1.0], 2), (volatility, [2.7], 4),
    (volatility, [1e30], 2**64 + 1),
])
def test_min_data(module, options, expected):
    assert module.min_data(options) == expected


@pytest.mark.parametrize("module, options, message", [
    (stddev, [], "Expected 1 options, got 0"), (stddev, [14.0, 2.0], "Expected 1 options, got 2"),
    (bbands, [20.0], "Expected 2 options, got 1"), (volatility, [], "Expected 1 options, got 0"),
])
def test_min_data_refuses_option_counts(module, options, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        module.min_data(options)


def test_submodule_surface():
    for module, cls in ((stddev, "StddevState"), (bbands, "BbandsState"), (volatility, "VolatilityState")):
        assert module.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
    assert stddev.info() == {
        "name": "stddev", "full_name": "Standard Deviation", "indicator_type": "Volatility", "inputs": ["real"],
        "options": ["period"], "outputs": ["stddev"], "optional_outputs": ["sma"],
        "display_groups": [
            {"id": "stddev", "label": "STDDEV", "display_type": "Indicator", "outputs": ["stddev"], "offset": None},
            {"id": "sma", "label": "SMA", "display_type": "Overlay", "outputs": ["sma"], "offset": None}]}
    assert bbands.info()["display_groups"] == [{
        "id": "bbands", "label": "BBANDS", "display_type": "Overlay",
        "outputs": ["bbands_lower", "bbands_middle", "bbands_upper"], "offset": None}]
    assert volatility.info()["full_name"] == "Volatility Indicator"
    assert own_doc(stddev.simd_by_assets).startswith(
        "Calculate STDDEV (Standard Deviation) for multiple assets using SIMD operations")
    assert own_doc(volatility.simd_by_assets).splitlines()[0] == (
        "Calculate Annualized Historical Volatility for multiple assets using SIMD operations")
    assert own_doc(bbands.simd_by_assets).startswith("Calculate BBANDS for multiple assets using SIMD operations")

    _, b = bbands.indicator([X], [5.0, 2.0])
    assert repr(b) == "BbandsState(internal)"
    assert b.get_info() == "Bollinger Bands State - internal state for Bollinger Bands"
    assert type(b).__doc__ == "Bollinger Bands State wrapper for Python"
    _, s = stddev.indicator([X], [5.0])
    assert not hasattr(s, "get_info") and type(s).__doc__ is None


@pytest.mark.parametrize("module, options, batch_error, read_error", [
    (stddev, [5.0], "Indicator calculation failed: NotEnoughData", "Deserialization failed: missing field `real`"),
    (bbands, [5.0, 2.0], "Calculation error: Not enough data input parameter",
     "Deserialization error: missing field `real`"),
    (volatility, [5.0], "Indicator calculation failed: NotEnoughData", "Deserialization failed: missing field `state`"),
])
def test_states_survive_refused_calls(module, options, batch_error, read_error):
    data = closes(60, 2)[0]
    _, state = module.indicator([data[:30]], options)
    before = state.__getstate__()
    with pytest.raises(RuntimeError, match=f"^{batch_error}$"):
        state.batch_indicator([np.empty(0)])
    with pytest.raises(RuntimeError, match=f"^{read_error} at line 1 column 2$"):
        state.__setstate__({"inner": "{}"})
    with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
        state.__setstate__({"other": before["inner"]})
    assert state.__getstate__() == before
    whole, _ = module.indicator([data], options)
    assert all(np.array_equal(c, w[-30:]) for c, w in zip(state.batch_indicator([data[30:]]), whole))


def test_broken_windows_are_refused_on_reading():
    _, s = stddev.indicator([X], [5.0])
    saved = json.loads(s.__getstate__()["inner"])
    saved["real"] = saved["real"][:-1]
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: invalid state: `real` holds 4 values"):
        s.__setstate__({"inner": json.dumps(saved)})
    _, v = volatility.indicator([X], [5.0])
    saved = json.loads(v.__getstate__()["inner"])
    saved["state"]["buffer"]["count"] = 4
    with pytest.raises(RuntimeError, match=r"^Deserialization failed: invalid state: `buffer` is not a full ring"):
        v.__setstate__({"inner": json.dumps(saved)})


def test_lanes_that_equal_the_one_series_path_bit_for_bit():
    data = closes(150, 11)[0]
    sets = [[20.0], [5.0], [10.0], [5.0]]
    outs, states = stddev.simd_by_options([data], sets, [True])
    for o, s, opts in zip(outs, states, sets):
        single, single_state = stddev.indicator([data], opts, [True])
        assert all(np.array_equal(a, b) for a, b in zip(o, single))
        assert s.__getstate__() == single_state.__getstate__()

    assets = [closes(40 + 9 * i, i) for i in range(16)]
    for module, options in ((bbands, [7.0, 2.0]), (volatility, [7.0])):
        outs, states = module.simd_by_assets(assets, options)
        for asset, o, s in zip(assets, outs, states):
            single, single_state = module.indicator(asset, options)
            assert all(np.array_equal(a, b) for a, b in zip(o, single))
            more = closes(20, 99)
            assert all(np.array_equal(a, b)
                       for a, b in zip(s.batch_indicator(more), single_state.batch_indicator(more)))
            if module is bbands:
                assert s.__getstate__() == single_state.__getstate__()


def still_after_noise(n=2000, still=40, seed=12):
    # A long noisy run leaves ulps of residue in the running sums; then the
    # price stands still.
    x = 100.0 * (1.0 + 0.01 * np.cumsum(np.random.default_rng(seed).standard_normal(n)))
    return np.r_[x, np.full(still, x[-1])]


@pytest.mark.parametrize("module, options, other", [
    (stddev, [5.0], [3.0]), (bbands, [5.0, 2.0], [3.0, 1.0]), (volatility, [5.0], [3.0])])
def test_still_windows_have_no_deviation_in_every_form(module, options, other):
    # The sums of a still window gave the root of their residue (1e-6 at a
    # price of 100), another on each path; every form now gives 0 there (the
    # bands meet the mean), bit for bit alike.
    x = still_after_noise()
    p = int(options[0])
    whole = [np.asarray(o) for o in module.indicator([x], options)[0]]
    head, state = module.indicator([x[:-25]], options)
    streamed = [np.r_[a, b] for a, b in zip(head, state.batch_indicator([x[-25:]]))]
    assets = module.simd_by_assets([[still_after_noise(seed=13)], [x]], options)[0][1]
    lanes = module.simd_by_options([x], [other, options])[0][1]
    # Still windows: the last bars, once p equal values (volatility: p
    # returns of 0) fill the window; the last noisy value is the first of 41.
    still = 40 - p + 1 if module is volatility else 40 - p + 2
    for form in (whole, streamed, assets, lanes):
        form = [np.asarray(o) for o in form]
        if module is bbands:
            lower, middle, upper = (o[-still:] for o in form)
            assert np.array_equal(lower, middle) and np.array_equal(upper, middle)
        else:
            assert np.all(form[0][-still:] == 0.0)
            assert form[0][-still - 1] > 1e-4
        for a, b in zip(form, whole):
            np.testing.assert_allclose(a, b, rtol=1e-9, atol=0.0)


def test_deviations_scale_with_the_price_and_carry_nan():
    # No floor: at the price of a small coin (times 2^-60) the deviation is
    # the deviation times 2^-60, not the machine epsilon; the bands and
    # volatility follow. A NaN makes the sums NaN for good: every later
    # deviation of a moving window is NaN, as the mean is (it was the machine
    # epsilon); a still window, which needs no sums, still has none.
    x = still_after_noise(200, 10)
    tiny = x * 2.0 ** -60
    for module, options in ((stddev, [5.0]), (bbands, [5.0, 2.0])):
        for a, b in zip(module.indicator([tiny], options)[0], module.indicator([x], options)[0]):
            assert np.array_equal(a, b * 2.0 ** -60)
    assert np.array_equal(volatility.indicator([tiny], [5.0])[0][0], volatility.indicator([x], [5.0])[0][0])
    gap = x.copy()
    gap[50] = np.nan
    for module, options in ((stddev, [5.0]), (volatility, [5.0])):
        out = module.indicator([gap], options)[0][0]
        first = len(gap) - len(out)
        assert not np.isnan(out[:50 - first]).any() and np.isnan(out[50 - first:-8]).all()
        assert np.all(out[-5:] == 0.0)


def touching_zero(missing, n=300, seed=21):
    """A walk that stands at 0 for two bars (a return of 0 / 0, NaN, enters
    the sums at bar 31), after a missing price at bar 25 where `missing` (a
    NaN of the other sign before it), and then still for runs of 1 to 9
    bars, each starting at another place of a block of four, and touches 0
    once more."""
    x = 100.0 * np.exp(np.cumsum(np.random.default_rng(seed).normal(0.0, 0.01, n)))
    if missing:
        x[25] = np.nan
    x[30:32] = 0.0
    for start, length in ((60, 1), (71, 2), (83, 3), (97, 4), (110, 5), (126, 7), (150, 9)):
        x[start:start + length] = x[start - 1]
    x[200] = 0.0
    return x


@pytest.mark.parametrize("n", [300, 2500])
@pytest.mark.parametrize("missing", [False, True])
@pytest.mark.parametrize("period", [1, 2, 3])
def test_short_windows_after_a_nan_in_every_form(period, missing, n):
    # A window of three or fewer returns is summed afresh at every bar until
    # a NaN enters its sums; from then on it slides, its sums NaN for good,
    # and a bar is 0 where the window's returns are one value (a window of
    # one always is), NaN elsewhere, in every form, bit for bit alike (the
    # sign of the NaN too, where NaN of both signs enter). Over 2,500 bars
    # the lanes meet runs of bars that begin with their sums NaN already.
    x = touching_zero(missing, n)
    p = float(period)
    whole = volatility.indicator([x], [p])[0][0]
    head, state = volatility.indicator([x[:-57]], [p])
    streamed = np.r_[head[0], state.batch_indicator([x[-57:]])[0]]
    lanes = volatility.simd_by_options([x], [[3.0], [p], [2.0], [1.0]] + [[p]] * 4)[0]
    assets = volatility.simd_by_assets([[x[7:]], [x], [x[3:]], [x[1:]]], [p])[0][1][0]
    with np.errstate(all="ignore"):
        r = np.r_[np.nan, x[1:period + 1] / x[:period] - 1.0, (x[period + 1:] - x[period:-1]) / x[period:-1]]
    bars = np.arange(period + 1, len(x))
    still = np.array([np.all(r[t - period + 1:t + 1] == r[t]) or period == 1 for t in bars])
    after = bars > 31
    assert np.array_equal(whole[after], np.where(still, 0.0, np.nan)[after], equal_nan=True)
    assert still[after].any() and (period == 1 or not still[after].all())
    for form in (streamed, lanes[1][0], lanes[7][0], assets):
        form = np.asarray(form)
        assert np.array_equal(form[after].view(np.uint64), whole[after].view(np.uint64))
        np.testing.assert_allclose(form[~after], whole[~after], rtol=1e-9, atol=0.0)
