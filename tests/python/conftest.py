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
