"""Rows of the property table for the average directional family.

The lanes of adx run the one-series step itself, so every lane is bit for
bit its one-series calculation, NaN and inverted bars included. Periods
include 1 (factors 0 and 1) and fractional ones.
"""

CASES = {
    "adx": dict(options=[14.0], option_sets=[[5.0], [14.0], [1.0], [7.9]], lane_rtol=0.0),
    "adxr": dict(options=[14.0], option_sets=[[5.0], [14.0], [2.0], [7.9]], lane_rtol=0.0),
}
