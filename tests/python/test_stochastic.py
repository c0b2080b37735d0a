"""The stoch submodule: its surface, messages, min_data rule and batch lengths.

The cross-cutting properties (streaming, restored states, lanes against the
one-series call, corrupted states) are in test_properties.py.
"""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import own_doc

stoch = orvik.indicators.stoch


def bars(n, seed=0):
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    return [close + rng.uniform(0.0, 1.0, n), close - rng.uniform(0.0, 1.0, n), close]


def test_surface():
    assert stoch.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "StochState"]
    assert stoch.info() == {
        "name": "stoch", "full_name": "Stochastic Oscillator", "indicator_type": "Momentum",
        "inputs": ["high", "low", "close"], "options": ["k_period", "k_slow", "d_period"],
        "outputs": ["stoch_k", "stoch_d"], "optional_outputs": [],
        "display_groups": [{"id": "stoch", "label": "STOCH", "display_type": "Indicator",
                            "outputs": ["stoch_k", "stoch_d"], "offset": None}],
    }
    assert own_doc(stoch.indicator).startswith("Stochastic Oscillator - returns (outputs, state) tuple")
    assert own_doc(stoch.info) == "Get STOCH info"
    assert own_doc(stoch.min_data) == "Get minimum data required"
    assert not own_doc(stoch.simd_by_options)
    _, state = stoch.indicator(bars(25), [14, 3, 3])
    assert type(state).__name__ == "StochState"
    assert type(state).__doc__ == "STOCH State wrapper for Python"
    assert repr(state) == "StochState(internal)"
    assert state.get_info() == "STOCH State - internal state for Stochastic Oscillator"
    with pytest.raises(TypeError):
        type(state)()


def test_lengths_and_min_data():
    (k, d), _ = stoch.indicator(bars(25), [14, 3, 3])
    assert (len(k), len(d)) == (8, 5)
    assert stoch.min_data([14, 3, 3]) == 21
    assert stoch.min_data([0, 0, 0]) == 1
    assert stoch.min_data([14.3, 3.2, 3.4]) == 21
    # A sum past the largest count saturates instead of wrapping to 0.
    assert stoch.min_data([1e300, 3, 3]) == 2**64 - 1
    outs, states = stoch.simd_by_options(bars(25), [[14, 3, 3], [5, 3, 3]])
    assert [[len(x) for x in o] for o in outs] == [[8, 5], [17, 14]]
    assert [type(s).__name__ for s in states] == ["StochState", "StochState"]


@pytest.mark.parametrize("call, exc, text", [
    (lambda x: stoch.indicator(x + [x[0]], [14, 3, 3]), ValueError, "STOCH requires 3 input arrays, got 4"),
    (lambda x: stoch.indicator(x, [14, 3]), ValueError, "Expected 3 options, got 2"),
    (lambda x: stoch.indicator(x, [14, 0, 3]), ValueError, "All periods must be >= 1"),
    (lambda x: stoch.indicator(x, [14, 3, math.nan]), ValueError, "All periods must be >= 1"),
    (lambda x: stoch.indicator([a[:20] for a in x], [14, 3, 3]), RuntimeError,
     "STOCH calculation error: Not enough data input parameter"),
    (lambda x: stoch.indicator(x, [1e300, 3, 3]), RuntimeError,
     "STOCH calculation error: Not enough data input parameter"),
    (lambda x: stoch.min_data([14, 3]), ValueError, "Expected 3 options, got 2"),
    (lambda x: stoch.simd_by_assets([x, x, x, x], [14, 0, 3]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda x: stoch.simd_by_assets([x, x[:2], x, x], [14, 3]), ValueError, "Asset 1 expected 3 inputs, got 2"),
    (lambda x: stoch.simd_by_options(x, [[14, 3, 3], [5, math.nan, 3]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda x: stoch.simd_by_options(x, [[14, 3, 3], [1e300, 3, 3]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
])
def test_messages(call, exc, text):
    with pytest.raises(exc) as e:
        call(bars(30))
    assert str(e.value) == text


def test_selection_has_no_effect_and_a_string_is_refused():
    x = bars(30)
    base, _ = stoch.indicator(x, [5, 3, 3])
    for flags in (None, [True, False], [False]):
        outs, _ = stoch.indicator(x, [5, 3, 3], flags)
        assert all(np.array_equal(a, b) for a, b in zip(outs, base))
    with pytest.raises(TypeError):
        stoch.indicator(x, [5, 3, 3], "yes")


def test_state_errors_leave_the_state_unchanged():
    x = bars(40)
    _, state = stoch.indicator([a[:30] for a in x], [5, 3, 3])
    saved = state.__getstate__()
    with pytest.raises(RuntimeError, match="^Calculation error: Not enough data input parameter$"):
        state.batch_indicator([np.empty(0)] * 3)
    with pytest.raises(ValueError, match="^STOCH requires 3 input arrays, got 2$"):
        state.batch_indicator(x[:2])
    with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
        state.__setstate__({})
    inner = json.loads(saved["inner"])
    inner["state"]["min_state"]["trail"] = inner["k_period"]
    with pytest.raises(RuntimeError, match=r"^Deserialization error: .*trail.* at line 1 column \d+$"):
        state.__setstate__({"inner": json.dumps(inner)})
    assert state.__getstate__() == saved
    assert list(json.loads(saved["inner"])) == ["state", "high", "low", "multipliers", "k_period"]
    assert list(json.loads(saved["inner"])["state"]) == ["prev_k", "prev_d", "min_state", "max_state", "k_sum",
                                                         "d_sum"]
