"""Rows of the property table for the range volatility family.

Every lane of cvi, trvi and mass runs the one-series step on a ring advanced
in place, so lanes equal the one-series calculation bit for bit, saved states
included. Periods include 1 (trvi's ring keeps count 0) and fractional ones
(the minimum doubles the double while the period truncates).
"""

CASES = {
    "cvi": dict(options=[10.0], option_sets=[[10.0], [1.0], [4.5], [25.0]], lane_rtol=0.0),
    "trvi": dict(options=[14.0], option_sets=[[14.0], [1.0], [2.5], [30.0]], lane_rtol=0.0),
    "mass": dict(options=[25.0], option_sets=[[25.0], [1.0], [9.0], [9.9]], lane_rtol=0.0),
}
