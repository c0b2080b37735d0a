"""Rows of the property table for the rolling extremes and the price transforms.

Periods on both sides of the scan thresholds (single values up to 4, blocks of
4 up to 29, blocks of 8 from 30; the lanes switch from 15). The property data
holds no NaN, where every path of max and min gives the same bits.
"""

CASES = {
    "max": dict(options=[17.0], option_sets=[[4.0], [15.0], [14.0], [31.0]], lane_rtol=0.0),
    "min": dict(options=[5.0], option_sets=[[1.0], [30.0], [29.0], [16.0]], lane_rtol=0.0),
    "avgprice": dict(options=[], option_sets=None, lane_rtol=0.0),
    "medprice": dict(options=[], option_sets=None, lane_rtol=0.0),
    "typprice": dict(options=[], option_sets=None, lane_rtol=0.0),
    "wcprice": dict(options=[], option_sets=None, lane_rtol=0.0),
    # One set of seven levels for the newest window per call, not a series:
    # streaming in pieces ends with the whole call's levels, it does not
    # concatenate to them.
    "pivotpoint": dict(options=[6.0], option_sets=None, lane_rtol=0.0, newest_window_only=True),
}
