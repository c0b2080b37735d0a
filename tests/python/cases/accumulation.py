"""Rows of the property table for the accumulation/distribution family.

The lanes of ad and adosc round the product of multiplier and volume before
adding it to the line (the one-series step fuses the two), so their lanes
agree with the one-series call within that rounding, which carries along the
line. chaikinmf's lanes run the one-series arithmetic: bit for bit, saved
rings included. Option sets include S = L ([2.2, 2.7], [1, 1.5]) and a period
of 1.
"""

CASES = {
    "ad": dict(options=[], option_sets=None, lane_rtol=1e-9),
    "adosc": dict(options=[3.0, 10.0], option_sets=[[3.0, 10.0], [2.2, 2.7], [1.0, 1.5], [5.0, 21.0]],
                  lane_rtol=1e-9),
    "chaikinmf": dict(options=[20.0], option_sets=[[20.0], [1.0], [3.5], [7.0]], lane_rtol=0.0),
}
