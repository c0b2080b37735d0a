"""Rows of the property table for the multi-input oscillators: every lane
rounds as the one-series step and keeps its ring in the one-series layout, so
lanes match bit for bit, saved states included. Option sets mix short and long
windows; cci's longest period sums its deviation eight ways."""

CASES = {
    "ultosc": dict(options=[7.0, 14.0, 28.0],
                   option_sets=[[7.0, 14.0, 28.0], [2.0, 3.0, 4.0], [1.0, 1.0, 1.0], [5.0, 10.0, 40.0]],
                   lane_rtol=0.0),
    "cci": dict(options=[20.0], option_sets=[[20.0], [1.0], [5.0], [60.0]], lane_rtol=0.0),
    "ao": dict(options=[], option_sets=None, lane_rtol=0.0),
    "bop": dict(options=[], option_sets=None, lane_rtol=0.0),
}
