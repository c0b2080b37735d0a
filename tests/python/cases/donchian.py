"""Rows of the property table for the Donchian channel and the vertical
horizontal filter.

Periods on both sides of the scan switches (Donchian one series 14/15 and
50/51, its asset lanes 21/22; vhf one series 13/14 and 24/25, streaming 29/30,
lanes 14/15). The property data holds no NaN, where lanes and one series agree
bit for bit, saved states included.
"""

CASES = {
    "donchianchannel": dict(options=[20.0],
                            option_sets=[[14.0], [15.0], [51.0], [1.0]],
                            lane_rtol=0.0),
    "vhf": dict(options=[14.0],
                option_sets=[[13.0], [15.0], [30.0], [1.0]],
                lane_rtol=0.0),
}
