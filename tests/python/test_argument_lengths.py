"""Sequences that report absurd lengths, in every argument position of every entry point.

A sequence is never sized or read from the length it reports: one far longer
than its position could ever take is refused by that length alone with the
position's count error (no item read, nothing allocated), so a lying `__len__`
or a huge `range` can neither exhaust memory nor reach the internal fault.
"""
import numpy as np
import pytest

import orvik
from cases import CASES
from conftest import make_series

REGISTERED = list(orvik.indicators.__all__)
HUGE = 2**62
LONG = 300_000_000


class Liar:
    """Reports HUGE items and would hand out `item` for every index."""

    def __init__(self, item):
        self.item = item
        self.reads = 0

    def __len__(self):
        return HUGE

    def __getitem__(self, i):
        self.reads += 1
        return self.item


def setup(name):
    m = getattr(orvik.indicators, name)
    data = make_series(m.info()["inputs"], 300)
    options = CASES[name]["options"]
    sets = (CASES[name].get("option_sets") or [])[:2]
    return m, data, options, sets


# (entry point, position): a call with `bad` in that position and well-formed
# arguments elsewhere, and what a well-formed item of the position looks like.
POSITIONS = {
    ("indicator", "inputs"): (lambda m, d, o, s, bad: m.indicator(bad, o), lambda d, o: d[0]),
    ("indicator", "options"): (lambda m, d, o, s, bad: m.indicator(d, bad), lambda d, o: 3.0),
    ("indicator", "optional_outputs"): (lambda m, d, o, s, bad: m.indicator(d, o, bad), lambda d, o: True),
    ("min_data", "options"): (lambda m, d, o, s, bad: m.min_data(bad), lambda d, o: 3.0),
    ("simd_by_assets", "inputs"): (lambda m, d, o, s, bad: m.simd_by_assets(bad, o, None), lambda d, o: d),
    ("simd_by_assets", "inputs[1]"): (lambda m, d, o, s, bad: m.simd_by_assets([d, bad], o, None),
                                      lambda d, o: d[0]),
    ("simd_by_assets", "options"): (lambda m, d, o, s, bad: m.simd_by_assets([d, d], bad, None), lambda d, o: 3.0),
    ("simd_by_assets", "optional_outputs"): (lambda m, d, o, s, bad: m.simd_by_assets([d, d], o, bad),
                                             lambda d, o: True),
    ("simd_by_options", "inputs"): (lambda m, d, o, s, bad: m.simd_by_options(bad, s), lambda d, o: d[0]),
    ("simd_by_options", "options"): (lambda m, d, o, s, bad: m.simd_by_options(d, bad), lambda d, o: o),
    ("simd_by_options", "options[1]"): (lambda m, d, o, s, bad: m.simd_by_options(d, [s[0], bad]),
                                        lambda d, o: 3.0),
    ("simd_by_options", "optional_outputs"): (lambda m, d, o, s, bad: m.simd_by_options(d, s, bad),
                                              lambda d, o: True),
    ("batch_indicator", "inputs"): (lambda m, d, o, s, bad: m.indicator(d, o)[1].batch_indicator(bad),
                                    lambda d, o: d[0]),
    ("batch_indicator", "optional_outputs"): (lambda m, d, o, s, bad: m.indicator(d, o)[1].batch_indicator(d, bad),
                                              lambda d, o: True),
}

# candlestick has entry points of its own (its options below).
COMMON = [name for name in REGISTERED if hasattr(getattr(orvik.indicators, name), "indicator")]
ROWS = [(name, entry, pos) for name in COMMON for (entry, pos) in POSITIONS
        if entry in ("batch_indicator", "indicator") or hasattr(getattr(orvik.indicators, name), entry)]


@pytest.mark.parametrize("name, entry, pos", ROWS)
def test_absurd_lengths_are_refused_unread(name, entry, pos):
    m, data, options, sets = setup(name)
    call, item = POSITIONS[(entry, pos)]
    liar = Liar(item(data, options))
    for bad, count in ((liar, HUGE), (range(LONG), LONG)):
        with pytest.raises(ValueError) as info:
            call(m, data, options, sets, bad)
        assert type(info.value) is ValueError
        # the count error of the position, with the count given (some
        # submodules' option count messages are fixed texts)
        assert str(count) in str(info.value) or "requires exactly 1 option" in str(info.value)
    assert liar.reads == 0


@pytest.mark.parametrize("call, message", [
    (lambda bad: orvik.indicators.sma.indicator(bad, [3.0]), "SMA requires 1 input arrays, got {}"),
    (lambda bad: orvik.indicators.sma.indicator([np.arange(9.0)], bad), "Expected 1 options, got {}"),
    (lambda bad: orvik.indicators.wma.indicator([np.arange(9.0)], bad), "WMA requires exactly 1 option (period)"),
    (lambda bad: orvik.indicators.linreg.indicator(bad, [3.0]), "Expected 1 inputs, got {}"),
    (lambda bad: orvik.indicators.sma.indicator([np.arange(9.0)], [3.0], bad),
     "Expected at most 1024 optional output flags, got {}"),
    (lambda bad: orvik.indicators.sma.min_data(bad), "Expected 1 options, got {}"),
    (lambda bad: orvik.indicators.sma.simd_by_assets(bad, [3.0]),
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got {}"),
    (lambda bad: orvik.indicators.sma.simd_by_assets([[np.arange(9.0)], [np.arange(9.0)], bad], [3.0]),
     "Asset 2 expected 1 inputs, got {}"),
    (lambda bad: orvik.indicators.sma.simd_by_assets([[np.arange(9.0)]] * 2, bad), "Expected 1 options, got {}"),
    (lambda bad: orvik.indicators.sma.simd_by_options(bad, [[3.0]] * 2), "Expected 1 inputs, got {}"),
    (lambda bad: orvik.indicators.sma.simd_by_options([np.arange(9.0)], bad),
     "SIMD by options only supports 2, 4, 8, or 16 options. Got {}"),
    (lambda bad: orvik.indicators.sma.simd_by_options([np.arange(9.0)], [[3.0], bad]),
     "Option set 1 expected 1 values, got {}"),
])
def test_each_position_gives_its_own_count_error(call, message):
    with pytest.raises(ValueError) as info:
        call(range(1025))
    assert str(info.value) == message.replace("{}", "1025", 1)


@pytest.mark.parametrize("call", [
    lambda bad: orvik.indicators.candlestick.candlestick(*([np.arange(9.0)] * 4), bad),
    lambda bad: orvik.indicators.candlestick.min_data(bad),
])
def test_candlestick_options_of_absurd_length_are_refused_unread(call):
    liar = Liar(3.0)
    for bad, count in ((liar, HUGE), (range(LONG), LONG)):
        with pytest.raises(ValueError) as info:
            call(bad)
        assert str(info.value) == ("options must have exactly 3 values [candle_period, trend_period, "
                                   f"trend_signal_period], got {count}")
    assert liar.reads == 0


def test_realistic_lengths_keep_the_check_order():
    """Up to the limit every item is still converted before any count is checked."""
    sma = orvik.indicators.sma
    a = np.arange(9.0)
    with pytest.raises(TypeError, match="^argument 'options': must be real number, not str$"):
        sma.indicator([a], [1.0] * 1023 + ["x"])
    with pytest.raises(TypeError, match="^argument 'inputs': 'int' object is not an instance of "):
        sma.indicator([a] * 1023 + [5], [3.0])
    with pytest.raises(TypeError, match="^argument 'optional_outputs': 'int' object is not an instance of 'bool'$"):
        sma.indicator([a], [3.0], [True] * 1023 + [1])
    with pytest.raises(TypeError, match="^argument 'inputs': "):
        sma.simd_by_assets([[a]] * 17 + [[5]], [3.0])
    with pytest.raises(TypeError, match="^argument 'options': must be real number, not str$"):
        sma.simd_by_options([a], [[3.0]] * 17 + [["x"]])
    # Flags past the indicator's optional outputs are still accepted, up to the limit.
    (x,), _ = sma.indicator([a], [3.0], [False] * 1024)
    (y,), _ = sma.indicator([a], [3.0])
    assert x.tolist() == y.tolist()
