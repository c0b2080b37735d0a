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
