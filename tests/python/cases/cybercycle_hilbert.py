"""Rows of the property table for the cyber cycle and the Hilbert transform.

Every lane runs the one-series step, so lanes are bit for bit the one-series
calls. The lane kernels leave the fixed rings rotated from the start of their
last run, so the lanes' saved states are compared ring by ring in age order
and by their continuation. The Hilbert option sets mix either period the
larger one, period 1 and a fractional period (different warm-ups, so lanes
join one another mid-series).
"""

CASES = {
    "cybercycle": dict(options=[0.07], option_sets=[[0.07], [0.5], [0.0001], [0.9999]], lane_rtol=0.0,
                       batch_rings_rotated=True),
    "hilberttransform": dict(options=[10.0, 48.0],
                             option_sets=[[10.0, 48.0], [20.0, 10.0], [1.0, 1.0], [10.9, 3.5]], lane_rtol=0.0,
                             batch_rings_rotated=True),
}
