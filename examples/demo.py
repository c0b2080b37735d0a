"""A short tour of orvik: one indicator on sample prices, streaming, saved
state, and the same indicator over several assets and several periods at once."""
import numpy as np

import orvik

print(f"orvik {orvik.__version__}: {len(orvik.indicators.__all__)} indicator modules registered")

prices = np.array([10.0, 10.5, 10.2, 10.8, 11.1, 11.4, 11.0, 11.6, 12.0, 11.8])
sma = orvik.indicators.sma
(line,), state = sma.indicator([prices], [3.0])
print("prices          :", prices)
print("sma(3)          :", line)

(more,) = state.batch_indicator([np.array([12.3, 12.9])])
print("next 2 bars     :", more)
saved = state.__getstate__()
print("saved state     :", saved["inner"])

# A saved state restores into any state object of the same class.
_, other = sma.indicator([prices[:4]], [3.0])
other.__setstate__(saved)
print("restored, +1 bar:", other.batch_indicator([np.array([13.0])])[0])

# Four assets in vector lanes, then four periods over one series.
rng = np.random.default_rng(1)
assets = [[100.0 + np.cumsum(rng.normal(size=50))] for _ in range(4)]
outs, states = sma.simd_by_assets(assets, [5.0])
print("4 assets, sma(5), last values:", [round(float(o[0][-1]), 4) for o in outs])
outs, states = sma.simd_by_options(assets[0], [[2.0], [5.0], [10.0], [20.0]])
print("1 series, periods 2/5/10/20, last values:", [round(float(o[0][-1]), 4) for o in outs])
