"""The candlestick submodule: its own entry point, ForecastType, match dicts,
to_json/from_json, messages; and its properties (streaming with changing
filters, restored states, corrupted states), which the shared property table
cannot express because candlestick has no `indicator` function."""
import json
import math

import numpy as np
import pytest

import orvik
from conftest import make_series, own_doc, state_text

cdl = orvik.indicators.candlestick
FT = cdl.ForecastType
FORECASTS = ["BearishReversal", "BullishReversal", "BearishContinuation", "BullishContinuation",
             "BearishReversalOrContinuation", "BullishReversalOrContinuation"]
MSG_DATA = "Not enough data: supply at least min_data(options) bars"
MSG_OPTIONS = "All options must be >= 1 (candle_period, trend_period, trend_signal_period)"
MSG_LENGTHS = "All input arrays (open, high, low, close) must have the same length"


def bars(n, seed=0):
    return make_series(["open", "high", "low", "close"], n, seed)


def restricted(result, forecast):
    """A result list restricted to one forecast (None for a bar left without match)."""
    out = []
    for entry in result:
        kept = [m for m in entry or [] if m["forecast"] == forecast]
        out.append(kept or None)
    return out


def test_submodule_layout_and_signatures():
    assert cdl.__all__ == ["candlestick", "min_data", "info", "CandlestickState", "ForecastType"]
    assert not hasattr(cdl, "indicator") and not hasattr(cdl, "simd_by_assets")
    assert cdl.candlestick.__text_signature__ == "(open, high, low, close, options=None, forecast_type=None)"
    assert cdl.min_data.__text_signature__ == "(options=None)"
    assert cdl.candlestick.__doc__.startswith("One-shot batch candlestick pattern detection.")
    assert own_doc(cdl.min_data) == ("Return the minimum number of bars required before any output is produced.\n"
                                     "options=None stands for the defaults [14.0, 20.0, 9.0].")
    assert own_doc(cdl.info) == "Return indicator metadata as a dict."
    state = cdl.CandlestickState
    assert state.batch_indicator.__text_signature__ == "($self, open, high, low, close, forecast_type=None)"
    assert state.to_json.__doc__ == "Serialise the state to a JSON string for persistence."
    assert state.from_json.__doc__.startswith("Restore a CandlestickState from a JSON string")
    assert state.__doc__.startswith("Streaming state for the candlestick indicator.")
    assert FT.__doc__.startswith("Filter enum for candlestick pattern detection.")
    assert ">>> ForecastType = indicators.candlestick.ForecastType" in FT.__doc__
    assert FT.value.__doc__ == "Return the string name of this variant"
    for cls in (state, FT):
        with pytest.raises(TypeError):
            cls()


def test_info_and_min_data():
    assert cdl.info() == {
        "name": "candlestick", "full_name": "Candle Stick Indicator", "indicator_type": "CandleStick",
        "inputs": ["open", "high", "low", "close"],
        "options": ["candle_period", "trend_period", "trend_signal_period"],
        "outputs": ["cdl_pattern"], "optional_outputs": [],
        "display_groups": [{"id": "candlestick", "label": "CANDLESTICK", "display_type": "Overlay",
                            "outputs": ["cdl_pattern"], "offset": None}]}
    assert cdl.min_data() == cdl.min_data(None) == 35
    assert cdl.min_data([40.0, 20.0, 9.0]) == 46
    assert cdl.min_data(options=[0.5, -1.0, math.nan]) == 6  # values are not tested here
    assert cdl.min_data([1e300, 1.0, 1.0]) == 2**64 - 1
    with pytest.raises(ValueError, match=r"^options must have exactly 3 values \[candle_period, trend_period, "
                                         r"trend_signal_period\], got 2$"):
        cdl.min_data([14.0, 20.0])
    with pytest.raises(TypeError, match="options"):
        cdl.min_data("abc")


def test_lengths_results_and_states():
    o, h, l, c = bars(35)
    result, state = cdl.candlestick(o, h, l, c)
    assert isinstance(result, list) and len(result) == 1
    assert repr(state) == "CandlestickState(internal)"
    with pytest.raises(ValueError, match=f"^{MSG_DATA}$".replace("(", r"\(").replace(")", r"\)")):
        cdl.candlestick(o[:34], h[:34], l[:34], c[:34])
    o, h, l, c = bars(46)
    assert len(cdl.candlestick(o, h, l, c, [40.0, 20.0, 9.0])[0]) == 1


@pytest.mark.parametrize("call, error, text", [
    (lambda o, h, l, c: cdl.candlestick(o, h, l, c, [14.0, 20.0]), ValueError,
     "options must have exactly 3 values [candle_period, trend_period, trend_signal_period], got 2"),
    (lambda o, h, l, c: cdl.candlestick(o, h, l, c, "abc"), TypeError, "argument 'options'"),
    (lambda o, h, l, c: cdl.candlestick(o, h, l, c, [0.0, 20.0, 9.0]), ValueError, MSG_OPTIONS),
    (lambda o, h, l, c: cdl.candlestick(o, h, l, c, [14.0, math.nan, 9.0]), ValueError, MSG_OPTIONS),
    (lambda o, h, l, c: cdl.candlestick(list(o), h, l, c), TypeError, "argument 'open'"),
    (lambda o, h, l, c: cdl.candlestick(o, h, l, c)[1].batch_indicator(o[:2], list(h[:2]), l[:2], c[:2]), TypeError,
     "argument 'high'"),
    (lambda o, h, l, c: cdl.candlestick(o, h, l, c[:-1]), ValueError, MSG_LENGTHS),
    (lambda o, h, l, c: cdl.candlestick(o, h, l, c, forecast_type=1), TypeError, "argument 'forecast_type'"),
    (lambda o, h, l, c: cdl.candlestick(o, h[::2], l, c), TypeError,
     "The given array is not contiguous or is misaligned."),
    (lambda o, h, l, c: cdl.candlestick(o, h, l), TypeError, "missing 1 required positional argument: 'close'"),
])
def test_refusals(call, error, text):
    o, h, l, c = bars(100)
    with pytest.raises(error) as info:
        call(o, h, l, c)
    assert text in str(info.value)
    if text in (MSG_OPTIONS, MSG_LENGTHS):
        assert str(info.value) == text


def test_forecast_type_class():
    members = [getattr(FT, name) for name in FORECASTS]
    for i, (name, m) in enumerate(zip(FORECASTS, members)):
        assert repr(m) == f"ForecastType.{name}"
        assert str(m) == m.value == name
        assert hash(m) == i
        assert m == getattr(FT, name) and not (m != getattr(FT, name))
    assert members[0] != members[1]
    assert FT.BullishReversal != 1 and FT.BullishReversal != "BullishReversal"
    with pytest.raises(TypeError):
        FT.BullishReversal < FT.BearishReversal
    assert {FT.BullishReversal: 1}[getattr(FT, "BullishReversal")] == 1


def test_match_dicts_and_filters():
    o, h, l, c = bars(2000, seed=5)
    result, _ = cdl.candlestick(o, h, l, c, [5.0, 4.0, 3.0])
    matches = [m for entry in result if entry is not None for m in entry]
    assert matches and all(entry is None or entry for entry in result)
    for m in matches:
        assert sorted(m) == ["bars", "forecast", "full_name", "japanese_name", "name"]
        assert all(isinstance(v, str) for v in m.values())
        assert m["bars"] in "1234" and m["forecast"] in FORECASTS
    engulfing = next(m for m in matches if m["name"] == "BullishEngulfing")
    assert engulfing == {"name": "BullishEngulfing", "full_name": "Bullish Engulfing", "japanese_name": "Tsutsumi",
                         "bars": "2", "forecast": "BullishReversal"}
    for name in FORECASTS:
        filtered, _ = cdl.candlestick(o, h, l, c, [5.0, 4.0, 3.0], getattr(FT, name))
        assert filtered == restricted(result, name)
    assert cdl.candlestick(o, h, l, c, [5.0, 4.0, 3.0], None)[0] == result


def test_json_round_trip_and_refusals():
    o, h, l, c = bars(300, seed=2)
    _, state = cdl.candlestick(o[:200], h[:200], l[:200], c[:200])
    text = state.to_json()
    saved = json.loads(text)
    assert list(saved) == ["state", "open", "high", "low", "close"]
    assert all(len(saved[k]) == 5 for k in ("open", "high", "low", "close"))
    assert saved["state"]["pattern_test"]["bars"]["count"] == 5
    restored = cdl.CandlestickState.from_json(text)
    assert isinstance(restored, cdl.CandlestickState) and restored.to_json() == text
    rest = [x[200:] for x in (o, h, l, c)]
    assert restored.batch_indicator(*rest) == state.batch_indicator(*rest)
    assert restored.to_json() == state.to_json()
    with pytest.raises(ValueError, match=r"^Invalid or corrupted indicator state: missing field `state`"):
        cdl.CandlestickState.from_json("{}")
    with pytest.raises(TypeError, match="json_str"):
        cdl.CandlestickState.from_json(5)
    saved["state"]["pattern_test"]["bars"]["count"] = 4
    with pytest.raises(ValueError, match="^Invalid or corrupted indicator state: "):
        cdl.CandlestickState.from_json(json.dumps(saved))


def test_batch_errors_leave_the_state():
    o, h, l, c = bars(120, seed=4)
    _, state = cdl.candlestick(o[:100], h[:100], l[:100], c[:100])
    before = state.to_json()
    empty = np.empty(0)
    with pytest.raises(ValueError, match=r"^Not enough data: supply at least min_data\(options\) bars$"):
        state.batch_indicator(empty, empty, empty, empty)
    with pytest.raises(ValueError, match=f"^{MSG_LENGTHS.replace('(', '[(]').replace(')', '[)]')}$"):
        state.batch_indicator(o[100:], h[100:], l[100:], c[101:])
    with pytest.raises(TypeError, match="forecast_type"):
        state.batch_indicator(o[100:], h[100:], l[100:], c[100:], forecast_type="BullishReversal")
    assert state.to_json() == before
    whole, _ = cdl.candlestick(o, h, l, c)
    assert state.batch_indicator(o[100:], h[100:], l[100:], c[100:]) == whole[-20:]


# ---------------------------------------------------------------- properties

@pytest.mark.parametrize("seed", [0, 1, 2])
def test_streaming_in_pieces_with_changing_filters_equals_whole(seed):
    rng = np.random.default_rng(seed)
    n = 600
    data = bars(n, seed=seed + 10)
    options = [float(x) for x in rng.integers(1, 12, 3)]
    whole, whole_state = cdl.candlestick(*data, options)
    first = cdl.min_data(options) + int(rng.integers(0, 20))
    got, state = cdl.candlestick(*[x[:first] for x in data], options)
    pos = first
    while pos < n:
        step = int(rng.integers(1, 40))
        pick = int(rng.integers(0, 7))
        forecast = None if pick == 6 else FORECASTS[pick]
        new = state.batch_indicator(*[x[pos:pos + step] for x in data],
                                    forecast_type=None if forecast is None else getattr(FT, forecast))
        expected = whole[len(got):len(got) + len(new)]
        assert new == (expected if forecast is None else restricted(expected, forecast))
        got.extend(new)
        pos += step
    assert len(got) == len(whole)


def test_restored_state_continues_identically():
    data = bars(260, seed=8)
    _, original = cdl.candlestick(*[x[:120] for x in data], [6.0, 5.0, 4.0])
    other = cdl.CandlestickState.from_json(original.to_json())
    rest = [x[120:] for x in data]
    assert original.batch_indicator(*rest) == other.batch_indicator(*rest)
    assert original.to_json() == other.to_json()


@pytest.mark.parametrize("bad", [[math.nan] * 3, [math.inf, -math.inf]])
def test_state_after_missing_bars_restores_identically(bad):
    data = bars(80, seed=8)
    _, original = cdl.candlestick(*[x[:40] for x in data], [6.0, 5.0, 4.0])
    original.batch_indicator(*[np.array(bad) for _ in data])
    text = original.to_json()
    assert "null" in text
    other = cdl.CandlestickState.from_json(text)
    assert other.to_json() == text
    rest = [x[40:] for x in data]
    assert original.batch_indicator(*rest) == other.batch_indicator(*rest)
    assert original.to_json() == other.to_json()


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
        for i, v in enumerate(value[:2]):
            for broken in _corruptions(v):
                yield value[:i] + [broken] + value[i + 1:]
    elif isinstance(value, bool):
        yield not value
    elif isinstance(value, int):
        for broken in (0, value + 1, value + 7, 2**32 - 1, 2**64 - 1, math.nan, math.inf):
            yield broken
    elif isinstance(value, float):
        for broken in (math.nan, math.inf, -math.inf):
            yield broken


def test_corrupted_saved_state_is_refused_or_safe():
    data = bars(120, seed=5)
    _, state = cdl.candlestick(*data)
    saved = json.loads(state.to_json())
    more = bars(30, seed=6)
    accepted = 0
    for broken in _corruptions(saved):
        try:
            target = cdl.CandlestickState.from_json(state_text(broken))
        except ValueError:
            continue
        accepted += 1
        # Accepted: advancing it stays safe, and answers in the documented shape.
        result = target.batch_indicator(*more)
        assert len(result) == 30 and all(entry is None or entry for entry in result)
    assert accepted > 0
