"""Every entry point returns one array per selected line, in the order of the
selection (the main lines, then each optional line whose flag is set), with an
empty array where a line has no value yet; unselected optional lines are
absent. One table over every indicator, from its minimum length up to the
length where its latest line first has a value, with no optional line, with
every one, and with the even and the odd ones.

Each returned array is checked against the same line of one longer call over
the same leading bars: an array of length L covers the last L bars, so its
values are that line's values at those bars.
"""
import numpy as np
import pytest

import orvik
from cases import CASES
from conftest import make_series

NAMES = [n for n in orvik.indicators.__all__ if hasattr(getattr(orvik.indicators, n), "indicator")]
SELECTIONS = ["none", "all", "even", "odd"]
EXTRA = 40  # bars of the longer reference call past the longest tested length

# Where the flags select other lines than the record's rule (every main output,
# then optional output i under flag i): the lines returned whatever the flags,
# and the flag that selects each further line; "lanes" for the batch forms.
RULES = {
    "ultosc": {"one": (1, [0, 1]), "lanes": (1, [0, 1])},  # tr and bp: outputs the flags select
    "pivotpoint": {"one": (1, [])},  # one array of the seven levels
    "tema": {"lanes": (1, [1, 0])},  # the batch forms: flag 0 ema, flag 1 dema
}


def module(name):
    return getattr(orvik.indicators, name)


def rule(name, lanes=False):
    rules = RULES.get(name, {})
    if lanes and "lanes" in rules:
        return rules["lanes"]
    if "one" in rules:
        return rules["one"]
    info = module(name).info()
    return len(info["outputs"]), list(range(len(info["optional_outputs"])))


def flags_for(name, selection):
    k = len(rule(name)[1])
    if selection == "none":
        return None
    if selection == "all":
        return [True] * k
    return [i % 2 == (0 if selection == "even" else 1) for i in range(k)]


def all_flags(name):
    return flags_for(name, "all")


def selected_lines(name, flags, lanes=False):
    """Indices into the full list of lines that `flags` selects."""
    always, flag_of = rule(name, lanes)
    chosen = list(range(always))
    for j, flag in enumerate(flag_of):
        if flags is not None and flag < len(flags) and flags[flag]:
            chosen.append(always + j)
    return chosen


def min_len(name, options):
    return max(1, module(name).min_data(options))


def first_full(name, options, data):
    """The first length from min_data on at which every line has a value."""
    m = module(name)
    n = min_len(name, options)
    limit = min(len(data[0]), n + 200)
    while n < limit:
        outs, _ = m.indicator([x[:n] for x in data], options, all_flags(name))
        if all(len(o) > 0 for o in outs):
            return n
        n += 1
    return n


def lengths_for(name, options, data):
    m = min_len(name, options)
    full = first_full(name, options, data)
    return sorted({m, m + 1, m + 2, m + 3, max(m, full - 1), full})


def reference_of(name, options, data):
    """Every line over `data`, by its index in the full list of lines."""
    lines, _ = module(name).indicator(data, options, all_flags(name))
    assert len(lines) == len(selected_lines(name, all_flags(name)))
    return {"lines": lines, "bars": len(data[0])}


def assert_places(name, outs, chosen, reference, bars, rtol=0.0, same_bars=False):
    """`outs` holds the lines `chosen`, each the values of its reference line
    at the last bars of the first `bars` (the reference has the same leading
    bars and possibly more)."""
    assert len(outs) == len(chosen), (name, chosen, [len(o) for o in outs])
    for out, line in zip(outs, chosen):
        out = np.asarray(out)
        assert out.dtype == np.float64 and out.ndim == 1
        ref = reference["lines"][line]
        if same_bars:
            assert len(out) == len(ref), (name, line)
        # Bar b of a line of length L over n bars is at index b - (n - L).
        start = (bars - len(out)) - (reference["bars"] - len(ref))
        assert start >= 0, (name, line, len(out), bars)
        expected = ref[start:start + len(out)]
        assert len(expected) == len(out), (name, line)
        if rtol == 0.0:
            assert np.array_equal(out, expected, equal_nan=True), (name, line, out, expected)
        else:
            np.testing.assert_allclose(out, expected, rtol=rtol, atol=rtol, equal_nan=True)


def newest_window_only(name):
    return CASES[name].get("newest_window_only", False)


def check(name, outs, flags, reference, bars):
    chosen = selected_lines(name, flags)
    if newest_window_only(name):
        assert len(outs) == len(chosen)
    else:
        assert_places(name, outs, chosen, reference, bars)


@pytest.mark.parametrize("selection", SELECTIONS)
@pytest.mark.parametrize("name", NAMES)
def test_indicator_and_batch_return_every_selected_line_in_place(name, selection):
    m = module(name)
    options = CASES[name]["options"]
    data = make_series(m.info()["inputs"], min_len(name, options) + 260, seed=21)
    lengths = lengths_for(name, options, data)
    flags = flags_for(name, selection)
    total = lengths[-1] + EXTRA
    reference = reference_of(name, options, [x[:total] for x in data])
    for n in lengths:
        outs, _ = m.indicator([x[:n] for x in data], options, flags)
        check(name, outs, flags, reference, n)
    # Streaming from a call at the minimum length that selects nothing: each
    # batch returns the lines its own flags select, one bar at a time and
    # then several at once, empty where a line has no value yet.
    n = lengths[0]
    _, state = m.indicator([x[:n] for x in data], options)
    for step in (1, 1, 1, 3, total - n - 6):
        outs = state.batch_indicator([x[n:n + step] for x in data], flags)
        n += step
        check(name, outs, flags, reference, n)


def lane_rtol(name, form):
    if form == "options":
        return CASES[name].get("option_lane_rtol", CASES[name]["lane_rtol"])
    return CASES[name]["lane_rtol"]


def check_lanes(name, outs, states, flags, inputs_and_options, rtol):
    assert len(outs) == len(states) == len(inputs_and_options)
    chosen = selected_lines(name, flags, lanes=True)
    for lane, (series, options) in zip(outs, inputs_and_options):
        # Each lane's lines are the one-series call's, bar for bar.
        assert_places(name, lane, chosen, reference_of(name, options, series), len(series[0]), rtol,
                      same_bars=True)


@pytest.mark.parametrize("selection", SELECTIONS)
@pytest.mark.parametrize("name", [n for n in NAMES if hasattr(module(n), "simd_by_assets")])
def test_asset_lanes_return_every_selected_line_in_place(name, selection):
    m = module(name)
    options = CASES[name]["options"]
    flags = flags_for(name, selection)
    probe = make_series(m.info()["inputs"], min_len(name, options) + 260, seed=31)
    lengths = lengths_for(name, options, probe)
    # Lanes of different lengths: at min_data and a bar beyond, where the
    # latest line is still empty and where it has its first value.
    for sizes in ([lengths[-1], lengths[0]], [lengths[0], lengths[1], lengths[-2], lengths[-1]]):
        assets = [make_series(m.info()["inputs"], size, seed=40 + i) for i, size in enumerate(sizes)]
        outs, states = m.simd_by_assets(assets, options, flags)
        check_lanes(name, outs, states, flags, [(a, options) for a in assets], lane_rtol(name, "assets"))


@pytest.mark.parametrize("selection", SELECTIONS)
@pytest.mark.parametrize("name", [n for n in NAMES if hasattr(module(n), "simd_by_options")])
def test_option_lanes_return_every_selected_line_in_place(name, selection):
    m = module(name)
    sets = CASES[name]["option_sets"]
    flags = flags_for(name, selection)
    # Option sets whose minimum lengths differ, at the largest of them and a
    # few bars beyond: the set that needs the most bars is at its minimum.
    longest = max(min_len(name, s) for s in sets)
    data = make_series(m.info()["inputs"], longest + 3, seed=51)
    for n in range(longest, longest + 4):
        series = [x[:n] for x in data]
        outs, states = m.simd_by_options(series, sets, flags)
        check_lanes(name, outs, states, flags, [(series, s) for s in sets], lane_rtol(name, "options"))


@pytest.mark.parametrize("name, options, bars, flags, lengths", [
    # Neither main line has a value yet: the true-range line is third.
    ("vortex", [5.0], 6, [True], [0, 0, 5]),
    # The long window's lines start one bar after vidya's first value.
    ("vidya", [2.0, 9.0, 0.2], 9, [True] * 4, [1, 7, 0, 7, 0]),
    ("rsi", [14.0], 15, None, [0]),
    ("rocr", [12.0], 12, None, [0]),
    ("vortex", [5.0], 6, None, [0, 0]),
])
def test_the_reported_calls_return_their_lines_in_place(name, options, bars, flags, lengths):
    m = module(name)
    assert m.min_data(options) <= bars
    data = make_series(m.info()["inputs"], bars, seed=1)
    outs, state = m.indicator(data, options, flags)
    assert [len(o) for o in outs] == lengths
    more = make_series(m.info()["inputs"], 3, seed=2)
    assert [len(o) for o in state.batch_indicator(more, flags)] == [3] * len(lengths)
