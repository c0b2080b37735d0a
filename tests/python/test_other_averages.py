"""trima, vwma and zlema from Python: worked values, the second message
wording in check order, min_data and its wrap, descriptions, docstrings,
state classes and refused saved states."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

ind = orvik.indicators
NAMES = ["trima", "vwma", "zlema"]


def arr(*v):
    return np.array(v, dtype=np.float64)


def series(n, seed=0):
    return 100.0 + np.cumsum(np.random.default_rng(seed).normal(0.0, 1.0, n))


def test_trima_worked_values_state_and_continuation():
    (out,), state = ind.trima.indicator([arr(1, 2, 3, 4, 5)], [3.0])
    assert out.tolist() == [2.0, 3.0, 4.0]
    assert json.loads(state.__getstate__()["inner"]) == {
        "real": [4.0, 5.0],
        "state": {"weight_sum": 14.0, "lead_sum": 0.0, "trail_sum": 9.0, "watch": {"peak": 8.0, "quiet": 0, "since": 0}},
        "multiplier": 0.25, "period": 3}
    (more,) = state.batch_indicator([arr(6, 7)])
    assert more.tolist() == [5.0, 6.0]
    # Period 5.9 acts as 5; optional-output flags change nothing.
    (five,), _ = ind.trima.indicator([np.arange(1.0, 9.0)], [5.9], [True, True])
    assert five.tolist() == [3.0, 4.0, 5.0, 6.0]


def test_vwma_and_zlema_worked_values():
    (out,), state = ind.vwma.indicator([arr(1, 2, 3, 4), arr(1, 1, 2, 0)], [2.0])
    assert out.tolist() == [8.0 / 3.0, 3.0]
    # Volumes that entered and left keep a residue in the running sum; a window
    # without volume still averages to 0.0 (it read -1.0), in every form.
    close, volume = arr(1, 2, 3, 4, 5, 6, 7), arr(0.1, 0.2, 0.3, 0, 0, 0, 0)
    (out,), _ = ind.vwma.indicator([close, volume], [3.0])
    assert out.tolist()[2:] == [0.0, 0.0]
    assert ind.vwma.simd_by_options([close, volume], [[3.0], [2.0]])[0][0][0].tolist() == out.tolist()
    assert ind.vwma.simd_by_assets([[close, volume], [close, close]], [3.0])[0][0][0].tolist() == out.tolist()
    assert list(json.loads(state.__getstate__()["inner"])) == ["close", "volume", "state", "period"]
    (out,), state = ind.zlema.indicator([arr(1, 4, 2)], [1.0])
    assert out.tolist() == [7.0, 0.0]
    assert json.loads(state.__getstate__()["inner"]) == {
        "state": {"zlema": 0.0, "per": 0.0, "multiplier": 1.0}, "real": [2.0], "lag": 1}
    # One bar is enough for periods 1 and 2: an empty line, a seeded state.
    (out,), state = ind.zlema.indicator([arr(5)], [2.0])
    assert out.tolist() == []
    assert json.loads(state.__getstate__()["inner"])["state"]["zlema"] == 5.0


def failed(kind):
    return f"Indicator calculation failed: {kind}"


# (call, exception, message); the first failing check in each call decides.
MESSAGES = [
    (lambda: ind.trima.indicator([series(9)] * 2, []), ValueError, "Expected 1 inputs, got 2"),
    (lambda: ind.trima.indicator([series(9)], [3.0, 5.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: ind.trima.indicator([series(9)[::2]], [0.5]), TypeError,
     "The given array is not contiguous or is misaligned."),
    (lambda: ind.trima.indicator([series(4)], [5.0]), RuntimeError, failed("NotEnoughData")),
    (lambda: ind.trima.indicator([series(9)], [0.5]), RuntimeError, failed("InvalidOptions")),
    (lambda: ind.trima.indicator([arr()], [1.0]), RuntimeError, failed("NotEnoughData")),
    (lambda: ind.vwma.indicator([series(9)] * 3, [2.0, 1.0]), ValueError, "Expected 2 inputs, got 3"),
    (lambda: ind.vwma.indicator([series(9), series(8)], [2.0]), RuntimeError, failed("InvalidInputs")),
    (lambda: ind.vwma.indicator([series(2), series(8)], [2.0]), RuntimeError, failed("NotEnoughData")),
    (lambda: ind.zlema.indicator([series(6)], [14.0]), RuntimeError, failed("NotEnoughData")),
    (lambda: ind.zlema.indicator([series(9)], [0.5]), RuntimeError, failed("InvalidOptions")),
    # A NaN period would count as 0 (no window, an empty window, a wrapped lag).
    (lambda: ind.trima.indicator([series(9)], [math.nan]), RuntimeError, failed("InvalidOptions")),
    (lambda: ind.vwma.indicator([series(9)] * 2, [math.nan]), RuntimeError, failed("InvalidOptions")),
    (lambda: ind.zlema.indicator([series(9)], [math.nan]), RuntimeError, failed("InvalidOptions")),
    (lambda: ind.zlema.simd_by_assets([[series(9)], [series(9)]], [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: ind.vwma.simd_by_options([series(9)] * 2, [[3.0], [math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    # The frames judge the series before the period.
    (lambda: ind.zlema.simd_by_assets([[series(9)], [arr()]], [0.5]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: ind.trima.simd_by_options([series(4)], [[0.5], [5.0]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
    (lambda: ind.vwma.simd_by_assets([[series(9)] * 2, [series(9), series(8)]], [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidInputs"),
    (lambda: ind.trima.simd_by_assets([], [5.0]), ValueError, "No assets provided"),
    (lambda: ind.trima.simd_by_assets([[series(9)]] * 3, [5.0]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
    (lambda: ind.vwma.simd_by_assets([[series(9)] * 2] * 2 + [[series(9)]] + [[series(9)] * 2], []), ValueError,
     "Asset 2 expected 2 inputs, got 1"),
    (lambda: ind.zlema.simd_by_assets([[series(9)]] * 4, [3.0, 4.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: ind.trima.simd_by_options([series(9)], []), ValueError, "No options provided"),
    (lambda: ind.trima.simd_by_options([series(9)], [[5.0]]), ValueError,
     "SIMD by options only supports 2, 4, 8, or 16 options. Got 1"),
    (lambda: ind.zlema.simd_by_options([series(9)] * 2, [[5.0], [3.0, 1.0]]), ValueError,
     "Expected 1 inputs, got 2"),
    (lambda: ind.zlema.simd_by_options([series(9)], [[5.0], [3.0, 1.0]]), ValueError,
     "Option set 1 expected 1 values, got 2"),
]


@pytest.mark.parametrize("call, exc, message", MESSAGES)
def test_messages_in_check_order(call, exc, message):
    with pytest.raises(exc) as e:
        call()
    assert str(e.value) == message


@pytest.mark.parametrize("name, options, expected", [
    ("trima", [14.0], 14), ("trima", [14.9], 14), ("trima", [-3.0], 0), ("trima", [math.nan], 0),
    ("trima", [5.0, 9.0], 5), ("trima", [1e30], 2**64 - 1),
    ("vwma", [20.0], 21), ("vwma", [20.7, 5.0], 21), ("vwma", [0.5], 1), ("vwma", [math.nan], 1),
    ("vwma", [1e30], 2**64),
    ("zlema", [14.0], 7), ("zlema", [14.0, 3.0], 7), ("zlema", [1.0], 1), ("zlema", [2.0], 1),
    ("zlema", [21.0], 11), ("zlema", [0.5], 2**63), ("zlema", [math.nan], 2**63), ("zlema", [1e20], 2**63),
])
def test_min_data(name, options, expected):
    assert getattr(ind, name).min_data(options) == expected


@pytest.mark.parametrize("name", NAMES)
def test_min_data_without_options(name):
    with pytest.raises(ValueError, match="^Expected 1 options, got 0$"):
        getattr(ind, name).min_data([])


def test_info():
    def record(name, full, inputs, label):
        return {"name": name, "full_name": full, "indicator_type": "Trend", "inputs": inputs,
                "options": ["period"], "outputs": [name], "optional_outputs": [],
                "display_groups": [{"id": name, "label": label, "display_type": "Overlay",
                                    "outputs": [name], "offset": None}]}
    assert ind.trima.info() == record("trima", "Triangular Moving Average", ["real"], "TRIMA")
    assert ind.vwma.info() == record("vwma", "Volume Weighted Moving Average", ["close", "volume"], "VWMA")
    assert ind.zlema.info() == record("zlema", "Zero Lag Exponential Moving Average", ["real"], "ZLEMA")
    assert ind.zlema.info() is not ind.zlema.info()


@pytest.mark.parametrize("name, title, inputs", [
    ("trima", "Triangular Moving Average", "[real]"),
    ("vwma", "Volume Weighted Moving Average", "[close, volume]"),
    ("zlema", "Zero-Lag Exponential Moving Average", "[real]"),
])
def test_surface_and_docstrings(name, title, inputs):
    m = getattr(ind, name)
    cls = name.capitalize() + "State"
    assert m.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", cls]
    for f in ("indicator", "info", "min_data", "simd_by_options"):
        assert not own_doc(getattr(m, f))
    doc = own_doc(m.simd_by_assets)
    assert doc.startswith(f"Calculate {title} for multiple assets using SIMD operations\n\n")
    assert f"- inputs: Vector of asset inputs, where each asset contains {inputs} arrays\n" in doc
    assert f"  - states: Vector of {cls} objects for continuing calculations\n" in doc
    assert doc.endswith("Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"
                        "For other numbers of assets, use the regular indicator function for each asset "
                        "individually.")
    assert m.simd_by_assets.__text_signature__ == "(inputs, options, optional_outputs=None)"
    state_class = getattr(m, cls)
    assert state_class.__module__ == "builtins" and state_class.__doc__ is None
    with pytest.raises(TypeError):
        state_class()


@pytest.mark.parametrize("name, broken, message", [
    ("trima", lambda s: {**s, "real": s["real"][:-1]}, "`real` holds 3 values, expected `period` - 1 = 4"),
    ("trima", lambda s: {**s, "period": 0}, "`period` must be at least 1"),
    ("vwma", lambda s: {**s, "volume": s["volume"] + [1.0]}, "`close` and `volume` hold 5 and 6 values"),
    ("zlema", lambda s: {**s, "lag": 3}, "`real` holds 2 values, expected `lag` = 3"),
])
def test_broken_saved_state_is_refused_and_kept(name, broken, message):
    m = getattr(ind, name)
    inputs = [series(40)] * len(m.info()["inputs"])
    _, state = m.indicator(inputs, [5.0])
    before = state.__getstate__()
    text = json.dumps(broken(json.loads(before["inner"])))
    with pytest.raises(RuntimeError) as e:
        state.__setstate__({"inner": text})
    assert str(e.value).startswith(f"Deserialization failed: invalid state: {message}")
    assert state.__getstate__() == before


def test_states_from_lanes_continue_like_one_series():
    x, v = series(60, 1), series(60, 2) ** 2
    outs, states = ind.vwma.simd_by_options([x, v], [[20.0], [5.0], [10.0], [5.0]])
    assert [len(o[0]) for o in outs] == [40, 55, 50, 55]
    assert np.array_equal(outs[1][0], outs[3][0])
    _, single = ind.vwma.indicator([x, v], [10.0])
    more = [series(7, 3), series(7, 4) ** 2]
    assert np.array_equal(states[2].batch_indicator(more)[0], single.batch_indicator(more)[0])


def halted_volumes(n, seed):
    """Closes of a walk and volumes of which stretches of 1 to 20 bars are 0
    (bars without a trade), one bar in five a thousand times the rest."""
    rng = np.random.default_rng(seed)
    close = series(n, seed) + 200.0
    volume = rng.uniform(1e3, 1e4, n) * np.where(rng.random(n) < 0.2, 1e3, 1.0)
    quiet = np.zeros(n, dtype=bool)
    while quiet.mean() < 0.5:
        start = int(rng.integers(0, n))
        quiet[start:start + int(rng.integers(1, 21))] = True
    volume[quiet] = 0.0
    return [close, volume]


@pytest.mark.parametrize("sets", [[[5.0]] * 4, [[14.0]] * 2 + [[9.0]] * 2, [[14.0], [9.0], [14.0], [14.0]]])
def test_vwma_option_lanes_of_one_period_are_the_one_series_call(sets):
    # Lanes of one series under one period share what their windows read;
    # each lane's values and saved state stay those of its own call, where
    # windows are taken afresh every few bars.
    data = halted_volumes(3000, 5)
    outs, states = ind.vwma.simd_by_options(data, sets)
    more = halted_volumes(300, 6)
    for options, out, state in zip(sets, outs, states):
        want, single = ind.vwma.indicator(data, options)
        assert out[0].view(np.uint64).tolist() == want[0].view(np.uint64).tolist()
        assert state.__getstate__() == single.__getstate__()
        assert (state.batch_indicator(more)[0].view(np.uint64) == single.batch_indicator(more)[0].view(np.uint64)).all()


@pytest.mark.parametrize("spike_at", [700, 1500, 2990])
def test_vwma_asset_lanes_alike_but_for_one_price_keep_their_own_windows(spike_at):
    # Two assets trading the same volumes at the same prices but for one
    # price a thousand times the rest: their windows are alike up to it, and
    # only the second forgets it once it has left.
    close, volume = halted_volumes(3000, 7)
    spiked = close.copy()
    spiked[spike_at] *= 1e3
    assets = [[close, volume], [spiked, volume.copy()]]
    outs, states = ind.vwma.simd_by_assets(assets, [14.0])
    for data, out, state in zip(assets, outs, states):
        want, single = ind.vwma.indicator(data, [14.0])
        assert out[0].view(np.uint64).tolist() == want[0].view(np.uint64).tolist()
        assert state.__getstate__() == single.__getstate__()
