import json
import math

import numpy as np
import pytest


def make_series(names, n, seed=0):
    """Consistent price data for the named inputs (high >= open/close >= low, volume > 0)."""
    rng = np.random.default_rng(seed)
    close = 100.0 + np.cumsum(rng.normal(0.0, 1.0, n))
    open_ = close + rng.normal(0.0, 0.5, n)
    high = np.maximum(open_, close) + rng.uniform(0.0, 1.0, n)
    low = np.minimum(open_, close) - rng.uniform(0.0, 1.0, n)
    volume = rng.uniform(1e3, 1e4, n)
    pool = {"open": open_, "high": high, "low": low, "close": close, "volume": volume, "real": close}
    return [np.ascontiguousarray(pool.get(name, close)) for name in names]


def every_path(module, data, period, other):
    """An indicator of one period on `data` by every path: one series,
    streamed in pieces of 7 bars, an asset lane (beside `other`) and an
    option-set lane (beside other periods); each a list of outputs."""
    whole = module.indicator(data, [period])[0]
    first = period + 3
    outs, state = module.indicator([x[:first] for x in data], [period])
    pieces = [list(o) for o in outs]
    for at in range(first, len(data[0]), 7):
        for acc, o in zip(pieces, state.batch_indicator([x[at:at + 7] for x in data])):
            acc.extend(o)
    assets = module.simd_by_assets([other, data], [period])[0][1]
    sets = module.simd_by_options(data, [[1], [period]])[0][1]
    return {"one": whole, "streamed": [np.array(p) for p in pieces], "assets": assets, "options": sets}


def usage_doc(fn):
    """What help() tells of every function of a submodule (its inputs,
    options, lines and min_data), which ends its docstring and begins with
    the indicator's full and short names."""
    info = fn.__self__.info()
    head = f"{info['full_name']} ({info['name']})"
    doc = fn.__doc__
    return doc if doc.startswith(head) else doc[doc.rindex("\n\n" + head) + 2:]


def own_doc(fn):
    """The text a function's docstring holds before that, up to the blank line
    that parts them: its own, or None."""
    doc = fn.__doc__
    own = doc[:len(doc) - len(usage_doc(fn))]
    return own[:-2] if own else None


@pytest.fixture
def series():
    return make_series


def state_text(value):
    """A parsed saved state written back in the saved-state number form: NaN
    as null, an infinity as 1e999 or -1e999."""
    if isinstance(value, float):
        if math.isnan(value):
            return "null"
        if math.isinf(value):
            return "1e999" if value > 0 else "-1e999"
        return json.dumps(value)
    if isinstance(value, dict):
        return "{" + ",".join(json.dumps(k) + ":" + state_text(v) for k, v in value.items()) + "}"
    if isinstance(value, list):
        return "[" + ",".join(state_text(v) for v in value) + "]"
    return json.dumps(value)
