"""Properties every registered indicator keeps, one table-driven suite for all.

Each indicator joins by being registered and having a row in CASES:
- streaming in random pieces equals one whole call, bit for bit, outputs and state;
- a saved state restored into another state object continues identically;
- each lane of simd_by_assets / simd_by_options equals the one-series call
  (exactly, or within the rounding the indicator documents);
- a state that has met missing bars (NaN) or infinities is saved and restored
  as it was, and continues identically;
- bad input raises the documented exception types and never crashes, and a
  corrupted saved state is refused or stays safe to advance.
"""
import json
import math

import numpy as np
import pytest

import orvik
from cases import CASES
from conftest import make_series, state_text

# Every submodule with the common entry point `indicator`. candlestick has its
# own entry point, filter and result form (lists of match dicts, no arrays, no
# lanes); its properties are tested in test_candlestick.py.
REGISTERED = [n for n in orvik.indicators.__all__ if hasattr(getattr(orvik.indicators, n), "indicator")]


def module(name):
    return getattr(orvik.indicators, name)


def case(name):
    if name not in CASES:
        pytest.fail(f"{name} is registered but has no row in the property table")
    return CASES[name]


def all_flags(name):
    return [True] * len(module(name).info()["optional_outputs"])


def run(name, inputs, options=None):
    m = module(name)
    return m.indicator(inputs, case(name)["options"] if options is None else options, all_flags(name))


def assert_same(a, b, rtol=0.0):
    assert len(a) == len(b)
    for x, y in zip(a, b):
        x = np.asarray(x)
        y = np.asarray(y)
        assert x.shape == y.shape
        if rtol == 0.0:
            assert np.array_equal(x, y, equal_nan=True), (x, y)
        else:
            np.testing.assert_allclose(x, y, rtol=rtol, atol=rtol, equal_nan=True)


def rings_oldest_first(value):
    """A parsed saved state with every full fixed ring rotated to its oldest
    value in slot 0 and index 0: the layout a lane gathering leaves."""
    if isinstance(value, dict):
        if set(value) == {"vals", "index", "count"} and value["count"] == len(value["vals"]):
            i = value["index"]
            return {"vals": value["vals"][i:] + value["vals"][:i], "index": 0, "count": value["count"]}
        return {k: rings_oldest_first(v) for k, v in value.items()}
    if isinstance(value, list):
        return [rings_oldest_first(v) for v in value]
    return value


def assert_same_saved_state(name, batch_state, single_state):
    """A lane's saved state equals the one-series state's; for rows whose lane
    kernels leave the fixed rings rotated (batch_rings_rotated), equal once
    every ring is read oldest first, the callers checking the continuation."""
    if case(name).get("batch_rings_rotated"):
        batch = json.loads(batch_state.__getstate__()["inner"])
        single = json.loads(single_state.__getstate__()["inner"])
        assert rings_oldest_first(batch) == rings_oldest_first(single)
    else:
        assert batch_state.__getstate__() == single_state.__getstate__()


def inputs_for(name, n, seed=0):
    return make_series(module(name).info()["inputs"], n, seed)


def min_len(name, options=None):
    return max(1, module(name).min_data(case(name)["options"] if options is None else options))


@pytest.mark.parametrize("name", REGISTERED)
def test_streaming_in_pieces_equals_whole(name):
    rng = np.random.default_rng(7)
    n = 300
    data = inputs_for(name, n)
    whole, whole_state = run(name, data)
    first = min_len(name) + int(rng.integers(0, 10))
    outs, state = run(name, [x[:first] for x in data])
    pieces = [list(o) for o in outs]
    pos = first
    while pos < n:
        step = int(rng.integers(1, 40))
        new = state.batch_indicator([x[pos:pos + step] for x in data], all_flags(name))
        assert len(new) == len(pieces)
        for acc, o in zip(pieces, new):
            acc.extend(o)
        pos += step
    if case(name).get("newest_window_only"):
        # The outputs describe the newest window only: the last piece's.
        pieces = [p[len(p) - len(w):] for w, p in zip(whole, pieces)]
    for w, p in zip(whole, pieces):
        assert np.array_equal(w, np.array(p), equal_nan=True)
    assert state.__getstate__() == whole_state.__getstate__()


@pytest.mark.parametrize("name", REGISTERED)
def test_restored_state_continues_identically(name):
    data = inputs_for(name, 200, seed=3)
    cut = min_len(name) + 20
    _, original = run(name, [x[:cut] for x in data])
    _, other = run(name, [x[:min_len(name) + 5] for x in inputs_for(name, 200, seed=4)])
    other.__setstate__(original.__getstate__())
    rest = [x[cut:] for x in data]
    assert_same(original.batch_indicator(rest, all_flags(name)), other.batch_indicator(rest, all_flags(name)))
    assert original.__getstate__() == other.__getstate__()


@pytest.mark.parametrize("lanes", [2, 4, 8, 16])
@pytest.mark.parametrize("name", [n for n in REGISTERED if hasattr(module(n), "simd_by_assets")])
def test_each_asset_lane_equals_one_series(name, lanes):
    rtol = case(name)["lane_rtol"]
    base = min_len(name)
    assets = [inputs_for(name, base + 3 + 17 * i, seed=i) for i in range(lanes)]
    outs, states = module(name).simd_by_assets(assets, case(name)["options"], all_flags(name) or None)
    assert len(outs) == len(states) == lanes
    for i, asset in enumerate(assets):
        single, single_state = run(name, asset)
        assert_same(outs[i], single, rtol)
        if rtol == 0.0:
            assert_same_saved_state(name, states[i], single_state)
        more = inputs_for(name, 25, seed=100 + i)
        assert_same(states[i].batch_indicator(more, all_flags(name)),
                    single_state.batch_indicator(more, all_flags(name)), rtol)


@pytest.mark.parametrize("lanes", [2, 4, 8, 16])
@pytest.mark.parametrize("name", [n for n in REGISTERED if hasattr(module(n), "simd_by_options")])
def test_each_option_lane_equals_one_series(name, lanes):
    rtol = case(name).get("option_lane_rtol", case(name)["lane_rtol"])
    sets = (case(name)["option_sets"] * 4)[:lanes]
    data = inputs_for(name, 150, seed=11)
    outs, states = module(name).simd_by_options(data, sets, all_flags(name) or None)
    assert len(outs) == len(states) == lanes
    for i, options in enumerate(sets):
        single, single_state = run(name, data, options)
        assert_same(outs[i], single, rtol)
        if rtol == 0.0:
            assert_same_saved_state(name, states[i], single_state)
        if case(name).get("batch_rings_rotated"):
            more = inputs_for(name, 25, seed=200 + i)
            assert_same(states[i].batch_indicator(more, all_flags(name)),
                        single_state.batch_indicator(more, all_flags(name)), rtol)


DOCUMENTED = (TypeError, ValueError, RuntimeError)


@pytest.mark.parametrize("name", REGISTERED)
def test_bad_inputs_raise_documented_errors(name):
    m = module(name)
    k = len(m.info()["inputs"])
    good = inputs_for(name, 100)
    attempts = [
        lambda: run(name, [np.empty(0)] * k),
        lambda: run(name, [x[:1] for x in good]),
        lambda: run(name, good + [good[0]]),
        lambda: m.indicator(good, case(name)["options"] + [1.0]),
        lambda: m.indicator(good, [math.nan] * len(case(name)["options"])),
        lambda: m.indicator(good, [-1.0] * len(case(name)["options"])),
        lambda: m.indicator(good, [1e300] * len(case(name)["options"])),
        lambda: m.indicator([x[::2] for x in good], case(name)["options"]),
    ]
    if k > 1:
        attempts.append(lambda: run(name, [good[0]] + [x[:50] for x in good[1:]]))
    for attempt in attempts:
        try:
            attempt()
        except DOCUMENTED:
            pass
    _, state = run(name, good)
    for bad in ([np.empty(0)] * k, [np.array([math.nan])] * k, [np.array([math.inf])] * k):
        try:
            state.batch_indicator(bad)
        except DOCUMENTED:
            pass


# Bars that leave a state holding NaN or an infinity: a few missing bars (NaN
# in every input), prices beyond every double, and zeros (a division by a zero
# price or volume gives an infinity or NaN, which the state may carry on).
MISSING_KINDS = {
    "missing": [math.nan] * 3,
    "infinite": [math.inf, -math.inf],
    "zero": [0.0, 0.0],
}


@pytest.mark.parametrize("kind", MISSING_KINDS)
@pytest.mark.parametrize("name", REGISTERED)
def test_state_after_missing_bars_restores_identically(name, kind):
    start = min_len(name) + 5
    data = inputs_for(name, start + 40, seed=8)
    _, original = run(name, [x[:start] for x in data])
    special = [np.array(MISSING_KINDS[kind]) for _ in data]
    try:
        original.batch_indicator(special, all_flags(name))
    except DOCUMENTED:
        pytest.skip(f"{name} refuses such bars")
    rest = [x[start:] for x in data]
    # Saved right after those bars, and one bar later (where a division by
    # the zero has happened).
    for piece in ([x[:1] for x in rest], [x[1:] for x in rest]):
        saved = original.__getstate__()
        _, other = run(name, [x[:min_len(name) + 5] for x in inputs_for(name, 200, seed=4)])
        other.__setstate__(saved)
        assert other.__getstate__() == saved
        assert_same(original.batch_indicator(piece, all_flags(name)), other.batch_indicator(piece, all_flags(name)))
        assert original.__getstate__() == other.__getstate__()


def _corruptions(value):
    """Variants of a parsed JSON state with one field broken."""
    if isinstance(value, dict):
        for key, v in value.items():
            for broken in _corruptions(v):
                yield {**value, key: broken}
    elif isinstance(value, list):
        if value:
            yield value[:-1]
        yield value + [value[-1] if value else 0.0]
        for i, v in enumerate(value[:3]):
            for broken in _corruptions(v):
                yield value[:i] + [broken] + value[i + 1:]
    elif isinstance(value, bool):
        return
    elif isinstance(value, int):
        for broken in (0, value + 1, value + 1000, 2**64 - 1, math.nan, math.inf):
            yield broken
    elif isinstance(value, float):
        # A value a missing bar or a division by zero leaves, wherever it may
        # stand: a reader that turns it into a length or a position refuses it.
        for broken in (math.nan, math.inf, -math.inf):
            yield broken


@pytest.mark.parametrize("name", REGISTERED)
def test_corrupted_saved_state_is_refused_or_safe(name):
    data = inputs_for(name, 120, seed=5)
    _, state = run(name, data[:])
    saved = json.loads(state.__getstate__()["inner"])
    for broken in _corruptions(saved):
        _, target = run(name, data)
        try:
            target.__setstate__({"inner": state_text(broken)})
        except RuntimeError:
            continue
        # Accepted: advancing it must stay safe (no crash, documented errors only).
        try:
            target.batch_indicator(inputs_for(name, 30, seed=6), all_flags(name))
        except DOCUMENTED:
            pass
