import json
import math

import numpy as np
import pytest

import orvik

sma = orvik.indicators.sma


def arr(*v):
    return np.array(v, dtype=np.float64)


def test_worked_values_and_state():
    (out,), state = sma.indicator([arr(1, 2, 3, 4, 5)], [3.0])
    assert out.tolist() == [3.0, 4.0]
    # The watch: the smallest power of two at least every value the sum took
    # in, and the bars since the newest value not far below it.
    assert json.loads(state.__getstate__()["inner"]) == {
        "real": [3.0, 4.0, 5.0], "multiplier": 0.3333333333333333, "sum": 12.0, "period": 3,
        "watch": {"peak": 8.0, "quiet": 0, "since": 0}}
    assert state.__getstate__()["inner"] == ('{"real":[3.0,4.0,5.0],"multiplier":0.3333333333333333,"sum":12.0,'
                                             '"period":3,"watch":{"peak":8.0,"quiet":0,"since":0}}')
    (more,) = state.batch_indicator([arr(6.0)])
    assert more.tolist() == [5.0]


@pytest.mark.parametrize("period, expected", [(0.5, 1), (-3.0, 1), (math.nan, 1), (3.7, 4), (3.0, 4), (1e30, 0)])
def test_min_data(period, expected):
    assert sma.min_data([period]) == expected


def test_period_rules():
    (out,), state = sma.indicator([arr(1, 2, 3, 4, 5)], [3.7])
    assert json.loads(state.__getstate__()["inner"])["period"] == 3
    # A window far below what the sum took in is taken afresh: the window's
    # own mean, where the slide leaves 1e-17 - 1 + 1 = 0.
    assert sma.indicator([arr(1.0, 1e-17)], [1.0])[0][0].tolist() == [1e-17]
    for bad in (0.5, -2.0):
        with pytest.raises(ValueError, match="^Period must be >= 1$"):
            sma.indicator([arr(1, 2, 3)], [bad])
    # NaN passes the Python check and is refused by the core.
    with pytest.raises(RuntimeError, match="^SMA calculation error: Invalid options provided$"):
        sma.indicator([arr(1, 2, 3)], [math.nan])
    for huge in (1e20, math.inf):
        with pytest.raises(RuntimeError, match="^SMA calculation error: Not enough data input parameter$"):
            sma.indicator([arr(1, 2, 3)], [huge])
    with pytest.raises(RuntimeError, match="^SMA calculation error: Not enough data input parameter$"):
        sma.indicator([arr(1, 2, 3)], [3.0])


def test_non_finite_inputs_propagate_as_documented():
    x = arr(1, 2, math.nan, 4, 5, 6, 7)
    (out,), _ = sma.indicator([x], [2.0])
    assert all(math.isnan(v) for v in out[1:])
    # An infinity is forgotten once it has left the window, as any value far
    # beyond the rest is: the sum is taken afresh from the window then.
    (out,), _ = sma.indicator([arr(1, 2, math.inf, 4, 5, 6)], [2.0])
    assert out.tolist() == [math.inf, math.inf, 4.5, 5.5]


def test_empty_batch_leaves_state_unchanged():
    _, state = sma.indicator([arr(1, 2, 3, 4, 5)], [3.0])
    before = state.__getstate__()
    with pytest.raises(RuntimeError, match="^Calculation error: Not enough data input parameter$"):
        state.batch_indicator([arr()])
    assert state.__getstate__() == before


def test_state_refuses_broken_saved_states():
    _, state = sma.indicator([arr(1, 2, 3, 4, 5)], [3.0])
    before = state.__getstate__()
    for text in ('{"real":[1.0,2.0],"multiplier":0.5,"sum":3.0,"period":3}',
                 '{"real":[],"multiplier":1.0,"sum":0.0,"period":0}',
                 '{"real":[1.0],"multiplier":1.0,"sum":0.0,"period":3.0}',
                 '{"real":[1.0],"multiplier":true,"sum":0.0,"period":1}',
                 '{"real":[1.0],"multiplier":1.0,"sum":0.0,"period":null}',
                 '{"real":[1.0],"multiplier":1.0,"sum":0.0,"period":1e999}'):
        with pytest.raises(RuntimeError, match="^Deserialization error: .* at line 1 column [0-9]+$"):
            state.__setstate__({"inner": text})
        assert state.__getstate__() == before
    with pytest.raises(RuntimeError, match="^Deserialization error: missing field `real` at line 1 column 2$"):
        state.__setstate__({"inner": "{}"})
    # Unknown keys and the array form are accepted.
    state.__setstate__({"inner": '{"note":[1,{"a":2}],"real":[1.0],"multiplier":1.0,"sum":1.0,"period":1}'})
    state.__setstate__({"inner": '[[1.0,2.0],0.5,3.0,2]', "other": "ignored"})
    assert state.batch_indicator([arr(4.0)])[0].tolist() == [3.0]
