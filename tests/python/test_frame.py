"""The module frame, the argument binding and the state class protocol, through `sma`."""
import json
import gc
import re
import sys

import numpy as np
import pytest

import orvik
from conftest import own_doc

sma = orvik.indicators.sma
ARR = np.arange(1.0, 11.0)


def test_registration_order_and_names():
    with open(__file__.replace("tests/python/test_frame.py", "src/python/metadata.json")) as f:
        table = [row["name"] for row in json.load(f)["indicators"]]
    assert len(table) == 95 and table.index("trvi") == table.index("trima") - 1
    registered = orvik.indicators.__all__
    assert registered == [name for name in table if name in registered]
    for name in registered:
        sub = getattr(orvik.indicators, name)
        assert sub.__name__ == name
        assert f"orvik.indicators.{name}" not in sys.modules and "indicators" not in sys.modules
    for name in orvik.list_indicators():
        if name in registered:
            assert hasattr(orvik.indicators, name)


def test_submodule_layout():
    assert sma.__all__ == ["indicator", "info", "min_data", "simd_by_assets", "simd_by_options", "SmaState"]
    assert sma.indicator.__text_signature__ == "(inputs, options, optional_outputs=None)"
    assert own_doc(sma.min_data) == "Get minimum data required"
    assert own_doc(sma.info) == "Get SMA info"


def test_functions_are_bound_to_their_submodule():
    for name in orvik.indicators.__all__:
        sub = getattr(orvik.indicators, name)
        for f in sub.__all__:
            fn = getattr(sub, f)
            if not isinstance(fn, type):
                assert fn.__self__ is sub and fn.__module__ == name and fn.__qualname__ == f
                assert repr(fn) == f"<built-in function {f}>"
    # The interpreter's own argument check names the function by its module.
    with pytest.raises(TypeError, match=r"^sma\.info\(\) takes no arguments \(1 given\)$"):
        sma.info(1)


def test_info():
    info = sma.info()
    assert info == {"name": "sma", "full_name": "Simple Moving Average", "indicator_type": "Trend",
                     "inputs": ["real"], "options": ["period"], "outputs": ["sma"], "optional_outputs": [],
                     "display_groups": [{"id": "sma", "label": "SMA", "display_type": "Overlay",
                                         "outputs": ["sma"], "offset": None}]}
    assert list(info) == ["name", "full_name", "indicator_type", "inputs", "options", "outputs",
                          "optional_outputs", "display_groups"]
    assert list(info["display_groups"][0]) == ["id", "label", "display_type", "outputs", "offset"]
    info["name"] = "changed"
    assert sma.info()["name"] == "sma"


@pytest.mark.parametrize("call, exc, message", [
    (lambda: sma.indicator(), TypeError,
     "indicator() missing 2 required positional arguments: 'inputs' and 'options'"),
    (lambda: sma.indicator([ARR]), TypeError, "indicator() missing 1 required positional argument: 'options'"),
    (lambda: sma.indicator([ARR], [3.0], None, 1), TypeError,
     "indicator() takes from 2 to 3 positional arguments but 4 were given"),
    (lambda: sma.indicator([ARR], [3.0], bogus=1), TypeError, "indicator() got an unexpected keyword argument 'bogus'"),
    (lambda: sma.indicator([ARR], [3.0], options=[3.0]), TypeError,
     "indicator() got multiple values for argument 'options'"),
    (lambda: sma.indicator("abc", [3.0]), TypeError, "argument 'inputs': 'str' object is not accepted as a list"),
    (lambda: sma.indicator(5, [3.0]), TypeError, "argument 'inputs': 'int' object is not an instance of 'Sequence'"),
    (lambda: sma.indicator(None, [3.0]), TypeError, "argument 'inputs': 'None' is not an instance of 'Sequence'"),
    (lambda: sma.indicator([ARR.astype(np.int64)], [3.0]), TypeError, "argument 'inputs': "),
    (lambda: sma.indicator([ARR.reshape(2, 5)], [3.0]), TypeError, "argument 'inputs': "),
    (lambda: sma.indicator([ARR], "3"), TypeError, "argument 'options': 'str' object is not accepted as a list"),
    (lambda: sma.indicator([ARR], ["x"]), TypeError, "argument 'options': must be real number, not str"),
    (lambda: sma.indicator([ARR], [3.0], "abc"), TypeError, "argument 'optional_outputs': 'str' object is not accepted as a list"),
    (lambda: sma.indicator([ARR], [3.0], [1]), TypeError,
     "argument 'optional_outputs': 'int' object is not an instance of 'bool'"),
    (lambda: sma.indicator([ARR, ARR], [3.0]), ValueError, "SMA requires 1 input arrays, got 2"),
    (lambda: sma.indicator([ARR], [3.0, 1.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: sma.indicator([ARR], []), ValueError, "Expected 1 options, got 0"),
    (lambda: sma.indicator([ARR[::2]], [0.0]), ValueError, "Period must be >= 1"),
    (lambda: sma.indicator([ARR[::2]], [3.0]), TypeError, "The given array is not contiguous or is misaligned."),
    (lambda: sma.indicator([np.arange(3.0)], [3.0]), RuntimeError,
     "SMA calculation error: Not enough data input parameter"),
    (lambda: sma.min_data([]), ValueError, "Expected 1 options, got 0"),
    (lambda: sma.min_data("1"), TypeError, "argument 'options': 'str' object is not accepted as a list"),
    (lambda: sma.simd_by_assets([], [3.0]), ValueError, "No assets provided"),
    (lambda: sma.simd_by_assets([[ARR]] * 3, [3.0]), ValueError,
     "SIMD by assets only supports 2, 4, 8, or 16 assets. Got 3"),
    (lambda: sma.simd_by_assets([[ARR], [ARR, ARR], [ARR], [ARR]], [3.0, 4.0]), ValueError,
     "Asset 1 expected 1 inputs, got 2"),
    (lambda: sma.simd_by_assets([[ARR], [ARR]], [3.0, 4.0]), ValueError, "Expected 1 options, got 2"),
    (lambda: sma.simd_by_assets([[ARR], [np.arange(3.0)]], [3.0]), RuntimeError,
     "SIMD by assets calculation failed: NotEnoughData"),
    (lambda: sma.simd_by_assets([[ARR], [ARR]], [0.0]), RuntimeError,
     "SIMD by assets calculation failed: InvalidOptions"),
    (lambda: sma.simd_by_options([ARR], []), ValueError, "No options provided"),
    (lambda: sma.simd_by_options([ARR], [[3.0]] * 5), ValueError,
     "SIMD by options only supports 2, 4, 8, or 16 options. Got 5"),
    (lambda: sma.simd_by_options([ARR, ARR], [[3.0], [4.0]]), ValueError, "Expected 1 inputs, got 2"),
    (lambda: sma.simd_by_options([ARR], [[3.0], [4.0, 5.0]]), ValueError, "Option set 1 expected 1 values, got 2"),
    (lambda: sma.simd_by_options([ARR], [[3.0], [float("nan")]]), RuntimeError,
     "SIMD by options calculation failed: InvalidOptions"),
    (lambda: sma.simd_by_options([ARR], [[3.0], [10.0]]), RuntimeError,
     "SIMD by options calculation failed: NotEnoughData"),
])
def test_messages(call, exc, message):
    with pytest.raises(exc) as info:
        call()
    assert type(info.value) is exc
    assert str(info.value).startswith(message)
    if not message.endswith(": "):
        assert str(info.value) == message


ARRAY = "'numpy.ndarray[float64, ndim=1]'"


@pytest.mark.parametrize("item, given", [
    ([1.0, 2.0, 3.0], "list"),
    # An array names its element type and dimensions, whichever is wrong.
    (np.arange(5, dtype=np.float32), "numpy.ndarray[float32, ndim=1]"),
    (np.arange(10.0).reshape(2, 5), "numpy.ndarray[float64, ndim=2]"),
    (np.arange(5, dtype=np.int64), "numpy.ndarray[int64, ndim=1]"),
    (np.arange(5.0).astype(">f8"), "numpy.ndarray[>f8, ndim=1]"),
    (np.float64(1.0), "float64"),
])
def test_the_array_refusal_names_the_array_type_needed(item, given):
    message = f"argument 'inputs': '{given}' object is not an instance of {ARRAY}"
    for call in (lambda: sma.indicator([item], [3.0]), lambda: sma.simd_by_assets([[ARR], [item]], [3.0]),
                 lambda: sma.simd_by_options([item], [[3.0], [4.0]]),
                 lambda: sma.indicator([ARR], [3.0])[1].batch_indicator([item])):
        with pytest.raises(TypeError) as info:
            call()
        assert str(info.value) == message
    with pytest.raises(TypeError, match=f"^argument 'inputs': 'None' is not an instance of {re.escape(ARRAY)}$"):
        sma.indicator([None], [3.0])


def test_an_array_given_for_another_type_is_named_by_its_element_type():
    _, state = sma.indicator([ARR], [3.0])
    with pytest.raises(TypeError) as info:
        state.__setstate__(np.zeros(2))
    assert str(info.value) == "argument 'state': 'numpy.ndarray[float64, ndim=1]' object is not an instance of 'dict'"


def test_docstrings_speak_python_or_our_core():
    """No signature in another language's notation in any help text."""
    for name in orvik.indicators.__all__:
        sub = getattr(orvik.indicators, name)
        texts = [getattr(sub, f).__doc__ or "" for f in sub.__all__]
        texts += [getattr(getattr(sub, f), m, None).__doc__ or "" for f in sub.__all__
                  if isinstance(getattr(sub, f), type) for m in ("batch_indicator", "__getstate__", "__setstate__")]
        for text in texts:
            for foreign in ("&[", "f64", "Option<", "Vec<", "usize", "PyArray<"):
                assert foreign not in text, (name, foreign)
    assert "indicators::sma::indicator(const Inputs<1>& inputs, const std::array<double, 1>& options, " \
           "OptionalOutputs flags)" in sma.indicator.__doc__


def test_flags_are_accepted_whatever_their_length():
    (a,), _ = sma.indicator([ARR], [3.0], [True, False, np.bool_(True)])
    (b,), _ = sma.indicator([ARR], [3.0])
    assert a.tolist() == b.tolist()


def test_misaligned_and_empty_arrays():
    raw = np.zeros(11 * 8 + 1, dtype=np.uint8)
    misaligned = raw[1:].view(np.float64)
    assert not misaligned.flags.aligned
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        sma.indicator([misaligned], [3.0])
    # A strided float64 array has the type asked for; its layout is refused.
    with pytest.raises(TypeError, match="^The given array is not contiguous or is misaligned.$"):
        sma.indicator([np.arange(20.0)[::2]], [3.0])
    with pytest.raises(RuntimeError, match="Not enough data"):
        sma.indicator([np.empty(0)[::2]], [3.0])


def test_output_arrays_own_their_memory():
    x = np.arange(1.0, 1001.0)
    (out,), state = sma.indicator([x], [10.0])
    assert out.base is not None and out.flags.writeable and out.flags.c_contiguous
    del state
    gc.collect()
    assert out[0] == 6.5  # the first window is x[1..10]
    view = out[10:20]
    del out
    gc.collect()
    assert view[0] == 16.5


def test_streamed_arrays_outlive_each_other_and_stay_apart():
    # A streaming call's few values are held by one owner for all its lines;
    # each line must stay valid and separate whatever is freed first.
    bb = orvik.indicators.bbands
    x = np.random.default_rng(3).normal(size=40)
    whole, _ = bb.indicator([x], [5.0, 2.0])
    for bars in (1, 7, 30):  # 30 bars x 3 lines: more than one owner holds
        _, state = bb.indicator([x[:40 - bars]], [5.0, 2.0])
        lower, middle, upper = state.batch_indicator([x[40 - bars:]])
        del state
        for out, line in ((lower, whole[0]), (middle, whole[1]), (upper, whole[2])):
            assert out.base is not None and out.flags.writeable and out.flags.c_contiguous
            assert out.tolist() == line[-bars:].tolist()
        expected = upper.tolist()
        view = middle[-1:]
        del lower, middle
        gc.collect()
        upper[0] = -1.0
        assert upper[1:].tolist() == expected[1:] and view[0] == whole[1][-1]


def test_state_class_protocol():
    _, state = sma.indicator([ARR], [3.0])
    cls = type(state)
    assert cls is sma.SmaState and cls.__name__ == "SmaState" and cls.__module__ == "builtins"
    assert cls.__doc__ == "SMA State wrapper for Python"
    with pytest.raises(TypeError):
        cls()
    assert repr(state) == "SmaState(internal)"
    assert state.get_info() == "SMA State - internal state for Simple Moving Average"
    assert cls.batch_indicator.__text_signature__ == "($self, inputs, optional_outputs=None)"
    assert cls.__getstate__.__doc__ == "Implement Python's pickle protocol - returns state as Python dict/primitives"
    saved = state.__getstate__()
    assert list(saved) == ["inner"]
    with pytest.raises(TypeError, match=r"^SmaState.batch_indicator\(\) missing 1 required positional argument: 'inputs'$"):
        state.batch_indicator()
    with pytest.raises(ValueError, match="^SMA requires 1 input arrays, got 2$"):
        state.batch_indicator([ARR, ARR])
    with pytest.raises(ValueError, match="^Missing 'inner' key in state$"):
        state.__setstate__({})
    with pytest.raises(TypeError, match="^argument 'state': "):
        state.__setstate__({"inner": 5})
    with pytest.raises(TypeError, match="^argument 'state': "):
        state.__setstate__([("inner", "x")])
    assert state.__getstate__() == saved


def test_reentrant_use_is_refused():
    _, state = sma.indicator([ARR], [3.0])

    class Sneaky:
        def __len__(self):
            return 1

        def __getitem__(self, i):
            if i == 0:
                with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                    state.__getstate__()
                with pytest.raises(RuntimeError, match="^Already mutably borrowed$"):
                    state.get_info()
                with pytest.raises(RuntimeError, match="^Already borrowed$"):
                    state.batch_indicator([ARR])
                return ARR
            raise IndexError

    (out,) = state.batch_indicator(Sneaky())
    assert len(out) == 10


def test_get_info_is_in_the_state_classes_the_readme_counts():
    # The README's Threads section counts them: 28 of the 94 indicator state classes.
    classes = [getattr(sub, name) for sub in (getattr(orvik.indicators, n) for n in orvik.indicators.__all__)
               for name in sub.__all__ if name.endswith("State") and name != "CandlestickState"]
    assert len(classes) == 94
    assert sum(hasattr(c, "get_info") for c in classes) == 28
    assert hasattr(orvik.indicators.sma.SmaState, "get_info") and hasattr(orvik.indicators.rsi.RsiState, "get_info")
