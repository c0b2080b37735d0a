"""Rows of the property table for the true range family.

The lanes of atr and natr run the one-series step itself, so every lane is
bit for bit its one-series calculation. Periods include 1 (factors 0 and 1)
and a fractional one.
"""

CASES = {
    "tr": dict(options=[], option_sets=None, lane_rtol=0.0),
    "atr": dict(options=[14.0], option_sets=[[14.0], [1.0], [5.5], [30.0]], lane_rtol=0.0),
    "natr": dict(options=[7.0], option_sets=[[3.0], [21.0], [1.0], [7.9]], lane_rtol=0.0),
}
