"""Rows of the property table for the Ichimoku cloud.

The option sets straddle the lanes' scan switches: short lookbacks 0, 8, 13
and 14 and medium lookbacks 6, 14 and 25 (option lanes: straight up to 13,
blocks of 8 from 14), long lookbacks 13, 29, 31 and 51 (asset lanes: blocks
of 4 up to 30, of 8 from 31; option lanes straight up to 13). A fractional
long period gives a minimum length above 3L. The property data holds no NaN,
where lanes and one series agree bit for bit, saved states included.
"""

CASES = {
    "ichimoku": dict(options=[9.0, 26.0],
                     option_sets=[[9.0, 26.0], [14.0, 15.0], [1.0, 7.5], [15.0, 16.0]],
                     lane_rtol=0.0),
}
