"""Rows of the property table for the cumulative volume measures.

None takes options. Every lane runs the one-series step itself (emv runs the
one-series call per asset), so every lane is bit for bit its one-series
calculation.
"""

CASES = {
    "obv": dict(options=[], option_sets=None, lane_rtol=0.0),
    "nvi": dict(options=[], option_sets=None, lane_rtol=0.0),
    "pvi": dict(options=[], option_sets=None, lane_rtol=0.0),
    "vwap": dict(options=[], option_sets=None, lane_rtol=0.0),
    "wad": dict(options=[], option_sets=None, lane_rtol=0.0),
    "emv": dict(options=[], option_sets=None, lane_rtol=0.0),
    "marketfi": dict(options=[], option_sets=None, lane_rtol=0.0),
}
