"""Rows of the property table for Williams %R.

Periods on both sides of the scan switches (one series 13/14 and 24/25,
lanes 14/15), and period 1. The property data holds no NaN and keeps every
high above its low, where lanes and one series agree bit for bit.
"""

CASES = {
    "willr": dict(options=[14.0],
                  option_sets=[[15.0], [1.0], [25.0], [13.0]],
                  lane_rtol=0.0),
}
