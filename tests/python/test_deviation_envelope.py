"""md and smaenvelope from Python: worked values, the two message wordings in
their order of checks, min_data, the submodule and state-class surface, and
saved states."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import make_series, own_doc

md = orvik.indicators.md
env = orvik.indicators.smaenvelope

X = np.arange(1.0, 41.0)


def arr(*v):
    return np.array(v, dtype=np.float64)


def test_worked_values():
    outs, state = md.indicator([arr(1, 2, 3, 4, 5, 6)], [3.0])
    assert [o.tolist() for o in outs] == [[0.6666666666666666] * 3]
    outs, _ = md.indicator([arr(1, 2, 3, 4, 5, 6)], [3.0], [True])
    assert [o.tolist() for o in outs] == [[0.6666666666666666] * 3, [3.0, 4.0, 5.0]]
    # The watch: the smallest power of two at least every value the sum took
    # in, and the bars since the newest value not far below it.
    assert json.loads(state.__getstate__()["inner"]) == {
        "real": [4.0, 5.0, 6.0], "multiplier": 1.0 / 3.0, "sum": 15.0, "period": 3,
        "watch": {"peak": 8.0, "quiet": 0, "since": 0}}
    # Width 4 over two blocks: 1.275, in every form.
    x = arr(0.1, 0.2, 3.0, 3.0, 0.2, 0.7, 0.2, 3.0, 0.1)
    assert md.indicator([x], [8.0])[0][0].tolist() == [1.275]
    lanes, _ = md.simd_by_assets([[x], [x]], [8.0])
    assert [o[0].tolist() for o in lanes] == [[1.275], [1.275]]

    outs, state = env.indicator([arr(1, 2, 3, 4, 5, 6)], [3.0, 10.0])
    assert [o.tolist() for o in outs] == [[2.7, 3.6, 4.5], [3.0, 4.0, 5.0], [3.3, 4.4, 5.5]]
    assert json.loads(state.__getstate__()["inner"]) == {
        "real": [4.0, 5.0, 6.0], "sum": 15.0, "period": 3, "multipliers": [1.0 / 3.0, 0.1],
        "watch": {"peak": 8.0, "quiet": 0, "since": 0}}
    lower, middle, upper = env.indicator([X], [5.0, 100.0])[0]
    assert lower.tolist() == [0.0] * 35 and upper.tolist() == (2 * middle).tolist()


@pytest.mark.parametrize("call, error, message", [
    # md: the second wording, no option check in Python.
    (lambda: md.indicator([X, X], [3.0, 1.0]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: md.indicator([X], [3.0, 1.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: md.indicator([X], [0.0]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: md.indicator([X], [math.nan]), RuntimeError, "Indicator calculation failed: InvalidOptions"),
    (lambda: md.indicator([X[:3]], [3.0]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda: md.indicator([X], [math.inf]), RuntimeError, "Indicator calculation failed: NotEnoughData"),
    (lambda: md.indicator([X[::2]], [3.0]), TypeError, "The given array is not contiguous or is misaligned."),
    (lambda: md.simd_by_assets([[X]] * 3, [3.0]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
    (lambda: md.simd_by_assets([[X, X], [X]], [3.0]), ValueError, "Asset 0 expected 1 inputs, got 2"),
    (lambda: md.simd_by_assets([[X], [X]], [math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: md.simd_by_assets([[X], [X[:0]]], [0.5]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: md.simd_by_options([X], [[5.0], [6.0, 1.0]]), ValueError, "Option set 1 expected 1 values, got 2"),
    (lambda: md.simd_by_options([X], [[5.0], [0.5]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: md.simd_by_options([X[:20]], [[30.0], [0.5]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
    # smaenvelope: the first wording, its option test before the contiguity.
    (lambda: env.indicator([X, X], [3.0, 1.0, 2.0]), ValueError, "SmaEnvelope requires 1 input arrays, got 2"),
    (lambda: env.indicator([X], [20.0]), ValueError, "Expected 2 options, got 1"),
    (lambda: env.indicator([X[::2]], [0.5, 2.5]), ValueError, r"Invalid options: period >= 1, percentage > 0"),
    (lambda: env.indicator([X[::2]], [20.0, 0.0]), ValueError, r"Invalid options: period >= 1, percentage > 0"),
    (lambda: env.indicator([X[::2]], [20.0, -0.0]), ValueError, r"Invalid options: period >= 1, percentage > 0"),
    (lambda: env.indicator([X[::2]], [20.0, math.nan]), TypeError,
     "The given array is not contiguous or is misaligned."),
    (lambda: env.indicator([X], [math.nan, 2.5]), RuntimeError, "SmaEnvelope calculation error: Invalid options provided"),
    (lambda: env.indicator([X], [20.0, math.nan]), RuntimeError, "SmaEnvelope calculation error: Invalid options provided"),
    (lambda: env.indicator([X[:20]], [20.0, math.nan]), RuntimeError,
     "SmaEnvelope calculation error: Invalid options provided"),
    (lambda: env.indicator([X[:20]], [20.0, 2.5]), RuntimeError,
     "SmaEnvelope calculation error: Not enough data input parameter"),
    (lambda: env.simd_by_assets([[X], [X]], [0.5, 2.5]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: env.simd_by_assets([[X], [X[:3]]], [5.0, -1.0]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: env.simd_by_assets([[X], [X[:3]]], [5.0, math.nan]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: env.simd_by_assets([[X], [X]], [5.0, math.nan]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: env.simd_by_assets([[X], [X]], [5.0]), ValueError, "Expected 2 options, got 1"),
    (lambda: env.simd_by_options([X], [[20.0, 2.5], [10.0]]), ValueError, "Option set 1 expected 2 values, got 1"),
    (lambda: env.simd_by_options([X, X], [[20.0, 2.5], [10.0]]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: env.simd_by_options([X], [[20.0, 2.5], [10.0, -0.0]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: env.simd_by_options([X], [[20.0, 2.5], [10.0, math.nan]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: env.simd_by_options([X[:10]], [[20.0, math.nan], [5.0, 2.5]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
    (lambda: env.simd_by_options([X[:10]], [[20.0, 2.5], [5.0, -1.0]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
])
def test_messages_in_check_order(call, error, message):
    with pytest.raises(error, match=f"^{message}$"):
        call()


def test_streaming_errors_leave_the_state():
    _, state = md.indicator([X], [5.0])
    saved = state.__getstate__()
    with pytest.raises(RuntimeError, match="^Indicator calculation failed: NotEnoughData$"):
        state.batch_indicator([X[:0]])
    with pytest.raises(ValueError, match="^Expected 1 inputs, got 2$"):
        state.batch_indicator([X, X])
    assert state.__getstate__() == saved

    _, state = env.indicator([X], [5.0, 2.5])
    saved = state.__getstate__()
    with pytest.raises(RuntimeError, match="^Calculation error: Not enough data input parameter$"):
        state.batch_indicator([X[:0]])
    with pytest.raises(ValueError, match="^SmaEnvelope requires 1 input arrays, got 2$"):
        state.batch_indicator([X, X])
    assert state.__getstate__() == saved


@pytest.mark.parametrize("module, options, expected", [
    (md, [20.0], 21), (md, [20.0, 99.0], 21), (md, [5.9], 6), (md, [0.5], 1), (md, [-3.0], 1), (md, [math.nan], 1),
    (md, [2.0**64], 0), (md, [math.inf], 0),  # p + 1 wraps
    (env, [20.0, 2.5], 21), (env, [20.7, -1.0], 21), (env, [0.5, 2.5], 1), (env, [-3.0, 1.0], 1),
    (env, [math.nan, 1.0], 1), (env, [1e20, 1.0], 0), (env, [math.inf, 1.0], 0),
])
def test_min_data(module, options, expected):
    assert module.min_data(options) == expected


@pytest.mark.parametrize("module, options, message", [
    (md, [], "Expected 1 options, got 0"),
    (env, [20.0], "Expected 2 options, got 1"), (env, [20.0, 1.0, 2.0], "Expected 2 options, got 3"),
])
def test_min_data_refuses_option_counts(module, options, message):
    with pytest.raises(ValueError, match=f"^{message}$"):
        module.min_data(options)


def test_submodule_surface():
    assert md.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "MdState"]
    assert env.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "SmaEnvelopeState"]
    assert md.info() == {
        "name": "md", "full_name": "Mean Deviation", "indicator_type": "Volatility", "inputs": ["real"],
        "options": ["period"], "outputs": ["md"], "optional_outputs": ["sma"],
        "display_groups": [
            {"id": "md", "label": "MD", "display_type": "Indicator", "outputs": ["md"], "offset": None}]}
    assert env.info() == {
        "name": "smaenvelope", "full_name": "SMA Envelope", "indicator_type": "Trend", "inputs": ["real"],
        "options": ["period", "percentage"], "outputs": ["lower", "middle", "upper"], "optional_outputs": [],
        "display_groups": [{"id": "smaenvelope", "label": "SMA Envelope", "display_type": "Overlay",
                            "outputs": ["lower", "middle", "upper"], "offset": None}]}
    for module in (md, env):
        assert module.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
        assert module.simd_by_options.__text_signature__ == "(inputs, options, optional_outputs=None)"
        assert module.min_data.__text_signature__ == "(options)"
        assert own_doc(module.indicator) is None and own_doc(module.simd_by_options) is None
    assert own_doc(md.simd_by_assets).startswith("Calculate MD for multiple assets using SIMD operations\n\n")
    assert own_doc(md.simd_by_assets).endswith("use the regular indicator function for each asset individually.")
    assert own_doc(env.simd_by_assets) is None

    _, md_state = md.indicator([X], [5.0])
    _, env_state = env.indicator([X], [5.0, 2.5])
    assert type(md_state).__name__ == "MdState" and type(md_state).__module__ == "builtins"
    assert type(md_state).__doc__ is None and not hasattr(md_state, "get_info")
    assert type(env_state).__doc__ == "SMA Envelope State wrapper for Python"
    assert repr(env_state) == "SmaEnvelopeState(internal)"
    assert env_state.get_info() == "SMA Envelope State - internal state for SMA Envelope"
    with pytest.raises(TypeError):
        type(env_state)()


def test_saved_states():
    data = make_series(["real"], 80, 2)[0]
    for module, options, reading in ((md, [8.0], "Deserialization failed: "),
                                   (env, [8.0, 2.5], "Deserialization error: ")):
        _, first = module.indicator([data[:40]], options)
        _, second = module.indicator([data[:20]], options)
        second.__setstate__(first.__getstate__())
        assert [o.tolist() for o in first.batch_indicator([data[40:]], [True])] == \
            [o.tolist() for o in second.batch_indicator([data[40:]], [True])]
        with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
            second.__setstate__({})
        with pytest.raises(RuntimeError, match=f"^{reading}missing field `real`"):
            second.__setstate__({"inner": "{}"})
        # A window longer than the period is refused, the state kept.
        broken = json.loads(first.__getstate__()["inner"])
        broken["real"].append(1.0)
        with pytest.raises(RuntimeError, match=f"^{reading}.*`real` holds 9 values"):
            second.__setstate__({"inner": json.dumps(broken)})
        assert second.__getstate__() == first.__getstate__()
