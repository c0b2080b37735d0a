"""Rows of the property table for the two Fisher transforms.

Their lanes take the Fisher value's logarithm from lane_ln where the one-series
path calls the C library's log, and ccfisher's lanes form val1 with one fused
step (its multi-asset lanes also take the homodyne period's arctangent from
lane_atan): fisher and signal can differ in the last bits, so lanes are held to
a small tolerance and a batch state is compared by its continuation. The
trendmode flags come out exact on this data. fisher's option sets take
periods on both sides of every scan switch (1, 13/14, 30).
"""

CASES = {
    "ccfisher": dict(options=[0.07], option_sets=[[0.0], [0.07], [0.5], [-0.0]], lane_rtol=1e-11,
                     batch_rings_rotated=True),
    "fisher": dict(options=[10.0], option_sets=[[13.0], [14.0], [1.0], [30.0]], lane_rtol=1e-12),
}
