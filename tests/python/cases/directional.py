"""Rows of the property table for the directional movement family.

The lanes of dm, di and dx run the one-series step itself, so every lane is
bit for bit its one-series calculation, NaN and inverted bars included.
Periods include 1 (factors 0 and 1) and fractional ones.
"""

CASES = {
    "dm": dict(options=[14.0], option_sets=[[14.0], [1.0], [2.9], [30.0]], lane_rtol=0.0),
    "di": dict(options=[14.0], option_sets=[[5.0], [14.0], [1.0], [20.5]], lane_rtol=0.0),
    "dx": dict(options=[7.0], option_sets=[[3.0], [21.0], [1.0], [7.9]], lane_rtol=0.0),
}
