"""Rows of the property table for the vortex indicator.

Both batch forms run the one-series calculation per lane, so every lane is
bit for bit its one-series call. Periods include 1 (a window of one bar) and
a fractional one.
"""

CASES = {
    "vortex": dict(options=[14.0], option_sets=[[14.0], [1.0], [5.5], [30.0]], lane_rtol=0.0),
}
