"""Rows of the property table for the vortex indicator.

Both lane forms take the one-series step and keep each ring in the one-series
layout, so every lane is bit for bit its one-series call, saved state
included. Periods include 1 (a window of one bar) and a fractional one.
"""

CASES = {
    "vortex": dict(options=[14.0], option_sets=[[14.0], [1.0], [5.5], [30.0]], lane_rtol=0.0),
}
