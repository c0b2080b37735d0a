"""Rows of the property table for the stochastic oscillator.

k_period on both sides of the scan switches (one-series 4/5 and 29/30, lanes
14/15). The property data holds no NaN, where lanes and one series agree bit
for bit, saved states included.
"""

CASES = {
    "stoch": dict(options=[14.0, 3.0, 3.0],
                  option_sets=[[5.0, 3.0, 3.0], [15.0, 1.0, 4.0], [4.0, 2.0, 1.0], [30.0, 5.0, 2.0]],
                  lane_rtol=0.0),
}
