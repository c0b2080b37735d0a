"""Rows of the property table for the true-range bands.

The lanes of supertrend and keltnerchannel run the one-series bar step
itself, true range included, so every lane is bit for bit its one-series
calculation. Option sets include period 1 and fractional periods and steps.
"""

CASES = {
    "supertrend": dict(options=[10.0, 3.0], option_sets=[[10.0, 3.0], [1.0, 0.5], [7.5, 2.25], [21.0, 1.0]],
                       lane_rtol=0.0),
    "keltnerchannel": dict(options=[14.0, 1.5], option_sets=[[14.0, 1.5], [1.0, 2.0], [5.9, 0.75], [30.0, 3.0]],
                           lane_rtol=0.0),
}
