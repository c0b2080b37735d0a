"""Python surface of mom, roc, rocr, cmo, dpo and qstick: the two message
wordings, min_data rules (wrapping at the largest count), info records, saved
texts, the roc state class extras and NaN periods refused in every form."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
NAMES = ["mom", "roc", "rocr", "cmo", "dpo", "qstick"]
U64 = 2**64


def arr(*v):
    return np.array(v, dtype=np.float64)


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def inputs(name, n, seed=0):
    x = series(n, seed)
    return [x - 0.5, x] if name == "qstick" else [x]


def test_worked_values_and_saved_texts():
    (out,), state = ind.mom.indicator([arr(1, 2, 3, 4, 5)], [3.0])
    assert out.tolist() == [3.0, 3.0]
    assert state.__getstate__() == {"inner": '{"real":[3.0,4.0,5.0],"period":3}'}
    (out,), state = ind.cmo.indicator([arr(1, 2, 4, 3, 5)], [2.0])
    assert out.tolist() == [100.0 / 3.0] * 2
    assert state.__getstate__() == {"inner": '{"real":[4.0,3.0,5.0],"state":{"up_sum":2.0,"down_sum":1.0,"watch":{"peak":8.0,"quiet":0,"since":0}},"period":2}'}
    (dpo, sma), _ = ind.dpo.indicator([arr(2, 4, 6, 5, 7, 9)], [3.0], [True])
    assert (dpo.tolist(), sma.tolist()) == ([-1.0, 0.0, -2.0], [5.0, 6.0, 7.0])
    (q,), _ = ind.qstick.indicator([arr(1, 2, 3, 4), arr(2, 2, 5, 3)], [2.0])
    assert q.tolist() == [1.0, 0.5]
    (out,), state = ind.rocr.indicator([series(10)], [10.0])
    assert out.tolist() == [] and json.loads(state.__getstate__()["inner"])["real"] == series(10).tolist()


# (name, calculation error of indicator, of batch_indicator)
WORDINGS = [
    ("mom", (RuntimeError, "Indicator calculation failed: {}"), (RuntimeError, "Indicator calculation failed: {}")),
    ("rocr", (RuntimeError, "Indicator calculation failed: {}"), (RuntimeError, "Indicator calculation failed: {}")),
    ("cmo", (RuntimeError, "Indicator calculation failed: {}"), (RuntimeError, "Indicator calculation failed: {}")),
    ("dpo", (RuntimeError, "Indicator calculation failed: {}"), (RuntimeError, "Indicator calculation failed: {}")),
    ("qstick", (RuntimeError, "Indicator calculation failed: {}"), (RuntimeError, "Indicator calculation failed: {}")),
    ("roc", (ValueError, "Calculation error: {}"), (RuntimeError, "Calculation error: {}")),
]
DISPLAY = {"InvalidOptions": "Invalid options provided", "NotEnoughData": "Not enough data input parameter"}


def shown(name, kind):
    return DISPLAY[kind] if name == "roc" else kind


# A NaN period would count as 0 (all-NaN or all-zero outputs, states that
# cannot be read back): it is refused like a period below 1, in every form.
@pytest.mark.parametrize("name, calc, batch", WORDINGS)
def test_calculation_errors_and_refused_periods(name, calc, batch):
    m = getattr(ind, name)
    good = inputs(name, 40)
    for period, kind in ((0.5, "InvalidOptions"), (math.nan, "InvalidOptions"), (1e20, "NotEnoughData"),
                         (math.inf, "NotEnoughData")):
        with pytest.raises(calc[0]) as e:
            m.indicator(good, [period])
        assert str(e.value) == calc[1].format(shown(name, kind))
        # No option value is tested in Python; the frames report it.
        with pytest.raises(RuntimeError) as e:
            m.simd_by_assets([good, good], [period])
        assert str(e.value) == f"SIMD by assets calculation failed: {kind}"
        with pytest.raises(RuntimeError) as e:
            m.simd_by_options(good, [[3.0], [period]])
        assert str(e.value) == f"SIMD by options calculation failed: {kind}"
    _, state = m.indicator(good, [5.0])
    before = state.__getstate__()
    with pytest.raises(batch[0]) as e:
        state.batch_indicator([np.empty(0)] * len(good))
    assert str(e.value) == batch[1].format(shown(name, "NotEnoughData"))
    assert state.__getstate__() == before


def test_count_messages():
    a = series(30)
    roc_state = ind.roc.indicator([a], [5])[1]
    mom_state = ind.mom.indicator([a], [5])[1]
    cases = [
        (lambda: ind.mom.indicator([a, a], [5, 6]), "Expected 1 inputs, got 2"),
        (lambda: ind.roc.indicator([a, a], [5, 6]), "Expected 1 options, got 2"),  # options counted first
        (lambda: ind.roc.indicator([a, a], [5]), "ROC requires 1 input arrays, got 2"),
        (lambda: ind.cmo.indicator([a], []), "Expected 1 options, got 0"),
        (lambda: ind.qstick.indicator([a], [5]), "Expected 2 inputs, got 1"),
        (lambda: ind.qstick.indicator([a, a, a], [5]), "Expected 2 inputs, got 3"),
        (lambda: ind.qstick.simd_by_assets([[a, a], [a]], [5]), "Asset 1 expected 2 inputs, got 1"),
        (lambda: ind.qstick.simd_by_options([a], [[5], [6]]), "Expected 2 inputs, got 1"),
        (lambda: roc_state.batch_indicator([a, a]), "ROC requires 1 input arrays, got 2"),
        (lambda: mom_state.batch_indicator([a, a]), "Expected 1 inputs, got 2"),
    ]
    for call, message in cases:
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == message
    with pytest.raises(RuntimeError, match="InvalidInputs"):
        ind.qstick.indicator([series(20), series(19)], [5])


# min_data answers the rule on the period's count, the addition wrapping at 2**64.
MIN_DATA = [
    ("mom", [([10], 11), ([10.9], 11), ([0], 1), ([-3], 1), ([math.nan], 1), ([math.inf], 0), ([5, 99], 6)]),
    ("rocr", [([10], 10), ([0], 0), ([math.nan], 0), ([math.inf], U64 - 1)]),
    ("roc", [([10], 11), ([math.inf], 0)]),
    ("cmo", [([14], 16), ([14.9], 16), ([0.5], 2), ([math.nan], 2), ([math.inf], 1), ([14, 99], 16)]),
    ("dpo", [([14], 15), ([0], 1), ([math.nan], 1), ([math.inf], 0)]),
    ("qstick", [([14], 15), ([0.5], 1), ([math.inf], 0)]),
]


@pytest.mark.parametrize("name, cases", MIN_DATA)
def test_min_data(name, cases):
    m = getattr(ind, name)
    for options, expected in cases:
        assert m.min_data(options) == expected, options
    # An empty list has no period to read: refused with the count message.
    with pytest.raises(ValueError, match=r"^Expected 1 options, got 0$"):
        m.min_data([])
    if name == "roc":
        with pytest.raises(ValueError, match=r"^Expected 1 options, got 2$"):
            m.min_data([10, 1])


def test_info_records():
    assert ind.cmo.info() == {
        "name": "cmo", "full_name": "Chande Momentum Oscillator", "indicator_type": "Momentum", "inputs": ["real"],
        "options": ["period"], "outputs": ["cmo"], "optional_outputs": [],
        "display_groups": [{"id": "cmo", "label": "CMO", "display_type": "Indicator", "outputs": ["cmo"],
                            "offset": None}],
    }
    assert ind.roc.info()["display_groups"][1] == {
        "id": "mom", "label": "Momentum", "display_type": "Indicator", "outputs": ["mom"], "offset": None}
    dpo = ind.dpo.info()
    assert dpo["indicator_type"] == "Cycle" and dpo["optional_outputs"] == ["sma"]
    assert dpo["display_groups"][1] == {
        "id": "sma", "label": "SMA", "display_type": "Overlay", "outputs": ["sma"], "offset": None}
    assert ind.qstick.info()["inputs"] == ["open", "close"]
    assert [ind.mom.info()["full_name"], ind.rocr.info()["full_name"], ind.qstick.info()["full_name"]] == [
        "Momentum", "Rate of Change Ratio", "QStick"]


def test_module_surface_and_roc_state_extras():
    assert ind.qstick.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "QstickState"]
    _, roc_state = ind.roc.indicator([series(20)], [5])
    assert roc_state.get_info() == "ROC State - internal state for Rate of Change"
    assert type(roc_state).__doc__ == "ROC State wrapper for Python"
    assert own_doc(ind.roc.indicator).startswith("Calculate ROC (Rate of Change)\n\nThe Rate of Change (ROC)")
    assert own_doc(ind.roc.simd_by_options) in (None, "")
    for name in ["mom", "rocr", "cmo", "dpo", "qstick"]:
        m = getattr(ind, name)
        state = m.indicator(inputs(name, 30), [5])[1]
        assert not hasattr(state, "get_info")
        assert type(state).__module__ == "builtins"
        assert own_doc(m.indicator) in (None, "") and type(state).__doc__ is None
        assert (own_doc(m.simd_by_assets) or "").startswith("Calculate") == (name != "mom")
    assert own_doc(ind.qstick.simd_by_assets).startswith("Calculate QSTICK (Qstick) for multiple assets")


def test_optional_outputs_selection():
    x = series(30)
    for flags, count in ((None, 1), ([], 1), ([False], 1), ([False, True], 1), ([True], 2), ([True, False], 2)):
        assert len(ind.roc.indicator([x], [5], flags)[0]) == count
        assert len(ind.dpo.indicator([x], [5], flags)[0]) == count
        outs, _ = ind.roc.simd_by_options([x], [[5], [2]], flags)
        assert [len(o) for o in outs] == [count, count]
    for name in ("mom", "rocr", "cmo", "qstick"):
        assert len(getattr(ind, name).indicator(inputs(name, 30), [5], [True, True])[0]) == 1
    with pytest.raises(TypeError, match="optional_outputs"):
        ind.cmo.indicator([x, x], [], "x")


def test_saved_states_across_classes():
    x = series(40)
    _, roc_state = ind.roc.indicator([x[:20]], [5])
    _, mom_state = ind.mom.indicator([series(30, 1)], [3])
    # Same form: the momentum state continues over the window and period read.
    mom_state.__setstate__(roc_state.__getstate__())
    (new,) = mom_state.batch_indicator([x[20:]])
    assert np.array_equal(new, ind.mom.indicator([x], [5])[0][0][15:])

    _, cmo_state = ind.cmo.indicator([x], [5])
    _, dpo_state = ind.dpo.indicator([x], [5])
    before = cmo_state.__getstate__()
    with pytest.raises(RuntimeError) as e:
        cmo_state.__setstate__(dpo_state.__getstate__())
    assert str(e.value).startswith("Deserialization failed: missing field `state`")
    with pytest.raises(RuntimeError) as e:
        roc_state.__setstate__({"inner": "{}"})
    assert str(e.value).startswith("Deserialization error: missing field `real`")
    # A window that does not match its period is refused, the old state kept.
    broken = json.loads(before["inner"])
    broken["real"] = broken["real"][1:]
    with pytest.raises(RuntimeError, match="Deserialization failed: .*`real` holds 5 values"):
        cmo_state.__setstate__({"inner": json.dumps(broken)})
    assert cmo_state.__getstate__() == before


def test_rocr_of_a_missing_base_is_nan():
    # A NaN `period` bars back was floored to the epsilon: 105 / 2.2e-16 =
    # 4.7e17. It is NaN now, in every form; a zero base keeps the floor.
    x = np.array([100.0, 101.0, np.nan, 103.0, 0.0, 105.0, 106.0, 107.0])
    for m in (ind.rocr, ind.roc):
        one = m.indicator([x], [3.0])[0][0]
        assert np.isnan(one).tolist() == [False, False, True, False, False]
        lanes = m.simd_by_options([x], [[3.0], [1.0]])[0][0][0]
        assert np.array_equal(lanes, one, equal_nan=True)
    rocr = ind.rocr.indicator([x], [3.0])[0][0]
    assert rocr[1] == 0.0 and rocr[4] == 107.0 / 2.220446049250313e-16


def test_cmo_still_windows_in_every_form():
    # A noisy history leaves residue in both running sums. A still window then
    # has no rise and no fall: 0 / 0, NaN (it read 100); a window of falls only
    # keeps the residue of its rise sum, within a hair of -100 and never
    # beyond (period 1 read -100.00000000000001 on a walk).
    x = 100.0 * (1.0 + 0.01 * np.cumsum(np.random.default_rng(0).standard_normal(3000)))
    y = np.r_[x, np.full(30, x[-1]), x[-1] - np.arange(1.0, 11.0)]
    for period in (1.0, 5.0):
        p = int(period)
        one = ind.cmo.indicator([y], [period])[0][0]
        head, state = ind.cmo.indicator([y[:-25]], [period])
        forms = [one, np.r_[head[0], state.batch_indicator([y[-25:]])[0]],
                 ind.cmo.simd_by_options([y], [[3.0], [period]])[0][1][0],
                 ind.cmo.simd_by_assets([[y[5:]], [y]], [period])[0][1][0]]
        for form in forms:
            form = np.asarray(form)
            assert np.array_equal(form, one, equal_nan=True)
            assert np.isnan(form[-10 - (30 - p):-10]).all()
            np.testing.assert_allclose(form[-10 + p - 1:], -100.0, rtol=0.0, atol=1e-9)
            assert np.all(np.abs(form[~np.isnan(form)]) <= 100.0)


def test_ratio_bases_at_the_price_of_a_small_coin():
    # The epsilon floor was a price: below it (times 2^-60, 1e-16) every base
    # was the epsilon. Only a base at or below 0 takes it now, so roc and rocr
    # are the same at every power-of-two price.
    x = 100.0 + np.cumsum(np.random.default_rng(1).normal(0.0, 1.0, 60))
    for m in (ind.roc, ind.rocr):
        assert np.array_equal(m.indicator([x * 2.0 ** -60], [5.0])[0][0], m.indicator([x], [5.0])[0][0])


def cmo_of_window_sums(y, p):
    """CMO from each window's own sums of rises and falls, a NaN change
    counted as neither, NaN where the window has neither."""
    d = np.diff(y)
    up = np.where(d > 0.0, d, 0.0)
    down = np.where(-d > 0.0, -d, 0.0)
    c_up = np.r_[0.0, np.cumsum(up)]
    c_down = np.r_[0.0, np.cumsum(down)]
    u = c_up[p:] - c_up[:-p]
    w = c_down[p:] - c_down[:-p]
    with np.errstate(invalid="ignore", divide="ignore"):
        return (100.0 * (u - w) / (u + w))[1:]


def stalled(n, at, seed):
    """A walk held at its value before `start` for `length` bars, for each
    (start, length) of `at`: `length` changes of 0 in a row."""
    y = 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))
    for start, length in at:
        y[start:start + length] = y[start - 1]
    return y


# Changes of 0 at every place of a block of four bars, alone and in runs
# shorter than, as long as and longer than the window, and missing bars.
STALLS = [
    ("single", [(40 + 9 * k, 1) for k in range(12)], None),
    ("pairs", [(41 + 11 * k, 2) for k in range(10)], None),
    ("runs", [(60, 3), (90, 4), (130, 5), (170, 6), (221, 9), (262, 15), (303, 16)], None),
    ("missing", [(75, 2)], [50, 51, 97, 140, 141]),
]


@pytest.mark.parametrize("label,at,missing", STALLS, ids=[s[0] for s in STALLS])
@pytest.mark.parametrize("period", [4, 5, 7, 14])
def test_cmo_takes_each_window_as_its_own_sums(label, at, missing, period):
    y = stalled(400, at, seed=3)
    if missing:
        y[missing] = np.nan
    want = cmo_of_window_sums(y, period)
    one = ind.cmo.indicator([y], [float(period)])[0][0]
    # A still window is NaN in both; the running sums round apart from the
    # window's own by a few ulps of the changes.
    assert np.array_equal(np.isnan(one), np.isnan(want))
    np.testing.assert_allclose(one[~np.isnan(want)], want[~np.isnan(want)], rtol=0.0, atol=1e-9)
    # Streamed from a cut at every place of a block, and in both lane forms,
    # with lanes that start at other bars: the same bits.
    for cut in range(period + 2, period + 6):
        head, state = ind.cmo.indicator([y[:cut + 100]], [float(period)])
        assert np.array_equal(np.r_[head[0], state.batch_indicator([y[cut + 100:]])[0]], one, equal_nan=True)
    assets = ind.cmo.simd_by_assets([[y[3:]], [y], [y[1:]], [y[2:]]], [float(period)])[0]
    options = ind.cmo.simd_by_options([y], [[float(period + 1)], [float(period)]])[0]
    for lane in (assets[1][0], options[1][0]):
        assert np.array_equal(lane, one, equal_nan=True)
    assert np.array_equal(assets[0][0], ind.cmo.indicator([y[3:]], [float(period)])[0][0], equal_nan=True)
