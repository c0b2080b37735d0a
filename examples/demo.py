"""A short tour of orvik: one indicator on sample prices, then streaming."""
import numpy as np

import orvik

print(f"orvik {orvik.__version__}: {len(orvik.indicators.__all__)} indicator modules registered")

prices = np.array([10.0, 10.5, 10.2, 10.8, 11.1, 11.4, 11.0, 11.6, 12.0, 11.8])
sma = getattr(orvik.indicators, "sma", None)
if sma is not None:
    (line,), state = sma.indicator([prices], [3.0])
    print("prices     :", prices)
    print("sma(3)     :", line)
    (more,) = state.batch_indicator([np.array([12.3, 12.9])])
    print("next 2 bars:", more)
    print("saved state:", state.__getstate__()["inner"])
