"""What help() shows of every function of every submodule: its text signature,
then, after the function's own text where it has one, what the function
takes and gives: the inputs in order, the options with their valid values,
the lines it returns and what min_data answers. The valid values and the
min_data rule are Python a user can evaluate; here they are evaluated and
held against what the functions do: every form takes the option values the
ranges hold for and refuses the others, NaN among them, as invalid options."""
import math
import re

import numpy as np
import pytest

import orvik
from cases import CASES
from conftest import make_series, usage_doc

FUNCTIONS = ["indicator", "simd_by_assets", "simd_by_options", "min_data", "info"]
SIGNATURES = {
    "indicator": {"(inputs, options, optional_outputs=None)"},
    "simd_by_assets": {"(inputs, options, optional_outputs=None)", "(inputs, options, optional_outputs)"},
    "simd_by_options": {"(inputs, options, optional_outputs=None)"},
    "min_data": {"(options)", "(options=None)"},
    "info": {"()"},
}
NAMES = list(orvik.indicators.__all__)
ENTRIES = [(name, f) for name in NAMES for f in FUNCTIONS if hasattr(getattr(orvik.indicators, name), f)]
# What a stated rule may call besides the options.
CALLS = {"int": int, "max": max, "math": math}
# Option values tried one at a time in place of an accepted set's: around
# every bound the ranges state, whole and fractional periods, and NaN, which
# no range holds for (its every comparison is false).
TRIED = [-1.0, 0.0, 0.01, 0.07, 0.5, 0.99, 1.0, 1.5, 2.0, 2.5, 3.0, 5.0, 7.7, 10.0, 14.0, 26.6, math.nan]
BARS = 400  # more than min_data of any set tried
# How each form words an option it refuses.
OPTION_REFUSAL = re.compile(r"Invalid ?(options|periods)|InvalidOptions|must be >= 1")


def module(name):
    return getattr(orvik.indicators, name)


def accepted_sets(name):
    if name == "candlestick":
        return [[14.0, 20.0, 9.0], [5.0, 3.0, 2.0]]
    case = CASES[name]
    return [case["options"]] + (case.get("option_sets") or [])


def stated(name, f="info"):
    """The ranges, the options counting whole bars and the min_data rule that
    the usage part of the docstring of `f` states."""
    usage = usage_doc(getattr(module(name), f))
    options_block = re.search(r"^Options: .*\n((?:    .*\n)*)", usage, re.M).group(1)
    ranges, bars = [], []
    for line in options_block.splitlines():
        line = line.strip()
        if line.startswith("Whole bars (a fraction is dropped): "):
            bars = line.split(": ", 1)[1].split(", ")
        elif not line.startswith("min_data "):
            ranges.append(line)
    rule = re.search(r"^min_data\(options\) = (.*?): ", usage, re.M).group(1)
    return ranges, bars, rule


def holds(ranges, names, options):
    return all(eval(condition, dict(CALLS), dict(zip(names, options))) for condition in ranges)


def answer(rule, names, options):
    return eval(rule, dict(CALLS), dict(zip(names, options)))


def call(name, data, options):
    m = module(name)
    if name == "candlestick":
        return m.candlestick(*data, options=options)[0]
    return m.indicator(data, options)[0]


def taken(name, data, options):
    try:
        call(name, data, options)
        return True
    except (ValueError, RuntimeError):
        return False


def forms_of(name):
    return ["indicator"] + [f for f in ("simd_by_assets", "simd_by_options") if hasattr(module(name), f)]


def refusal(name, form, data, options):
    """What refuses `options` in `form`, or None where it takes them: over
    assets beside a shorter asset, over option sets beside an accepted set."""
    m = module(name)
    try:
        if form == "indicator":
            call(name, data, options)
        elif form == "simd_by_assets":
            m.simd_by_assets([data, [x[7:] for x in data]], options, None)
        else:
            m.simd_by_options(data, [accepted_sets(name)[0], options], None)
    except (ValueError, RuntimeError) as e:
        return str(e)
    return None


@pytest.mark.parametrize("name,f", ENTRIES)
def test_every_function_tells_what_it_takes_and_gives(name, f):
    fn = getattr(module(name), f)
    info = module(name).info()
    assert fn.__text_signature__ in SIGNATURES[f]
    usage = usage_doc(fn)  # where the function's own text leaves off
    for word in info["inputs"] + info["options"] + info["outputs"] + info["optional_outputs"]:
        assert re.search(rf"\b{word}\b", usage), (name, f, word)
    ranges, bars, rule = stated(name, f)
    assert (ranges, bars, rule) == stated(name), "every function of a submodule states the same"
    for options in accepted_sets(name):
        assert holds(ranges, info["options"], options), (name, options)
        assert answer(rule, info["options"], options) == module(name).min_data(options)


@pytest.mark.parametrize("name", [n for n in NAMES if module(n).info()["options"]])
def test_the_stated_ranges_and_rule_are_what_the_functions_do(name):
    m = module(name)
    info = m.info()
    names = info["options"]
    ranges, bars, rule = stated(name)
    data = make_series(info["inputs"], BARS, seed=9)
    base = accepted_sets(name)[0]
    for i, option in enumerate(names):
        for value in TRIED:
            options = list(base)
            options[i] = value
            valid = holds(ranges, names, options)
            for form in forms_of(name):
                refused = refusal(name, form, data, options)
                assert (refused is None) == valid, (name, form, options, refused)
                # Refused as an invalid option, not by what a count of 0
                # would make of the series.
                if math.isnan(value):
                    assert OPTION_REFUSAL.search(refused), (name, form, options, refused)
            if valid:
                assert answer(rule, names, options) == m.min_data(options), (name, options)
        # A fraction of a bar is dropped: the same lines as the whole count;
        # any other option is taken as it is.
        fraction = list(base)
        fraction[i] += 0.4
        if holds(ranges, names, fraction):
            whole, part = call(name, data, base), call(name, data, fraction)
            same = whole == part if name == "candlestick" else len(whole) == len(part) and all(
                np.array_equal(a, b, equal_nan=True) for a, b in zip(whole, part))
            assert same == (option in bars), (name, option)


@pytest.mark.parametrize("name", NAMES)
def test_min_data_is_the_fewest_bars_accepted(name):
    m = module(name)
    data = make_series(m.info()["inputs"], BARS, seed=9)
    for options in accepted_sets(name):
        bars = m.min_data(options)
        assert taken(name, [x[:bars] for x in data], options), (name, options)
        assert bars == 0 or not taken(name, [x[:bars - 1] for x in data], options), (name, options)


# The submodules whose simd_by_assets takes optional_outputs without a
# default, as the README lists them: their signature, help() and a call
# without the argument agree, and every other simd_by_assets takes two.
FLAGS_REQUIRED = {"msw", "natr", "nvi", "ppo", "psar", "pvi"}


@pytest.mark.parametrize("name", [n for n in NAMES if hasattr(module(n), "simd_by_assets")])
def test_simd_by_assets_says_whether_it_needs_optional_outputs(name):
    fn = module(name).simd_by_assets
    required = name in FLAGS_REQUIRED
    assert (fn.__text_signature__ == "(inputs, options, optional_outputs)") == required
    said = "optional_outputs must be given here (a call without it raises TypeError)"
    assert (said in usage_doc(fn)) == required
    data = make_series(module(name).info()["inputs"], BARS, seed=9)
    try:
        fn([data, data], accepted_sets(name)[0])
    except TypeError as e:
        assert required and str(e) == "simd_by_assets() missing 1 required positional argument: 'optional_outputs'"
    else:
        assert not required
