"""Rows of the property table for the volume oscillators.

All three run the one-series arithmetic in every lane: bit for bit, saved
states included (mfi's rings come back in the one-series layout). Option sets
mix periods so that lanes join at different bars, and include the smallest
ones: kvo and vosc with counts s = l ([1, 1.5], [2.2, 2.7]), mfi period 1.
"""

CASES = {
    "kvo": dict(options=[3.0, 10.0], option_sets=[[3.0, 10.0], [2.2, 2.7], [1.0, 1.5], [5.0, 21.0]],
                lane_rtol=0.0),
    "mfi": dict(options=[14.0], option_sets=[[14.0], [1.0], [3.5], [30.0]], lane_rtol=0.0),
    "vosc": dict(options=[5.0, 20.0], option_sets=[[5.0, 20.0], [1.0, 1.5], [2.2, 2.7], [12.0, 26.0]],
                 lane_rtol=0.0),
}
