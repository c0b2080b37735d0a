"""Rows of the property table for the homodyne discriminator and the
instantaneous trendline.

Their lanes take the period's arctangent from lane_atan where the one-series
path calls the C library's atan: the two can differ in the last bit, and so
the period and everything after it. A batch state is compared by its
continuation, not by its saved form (its rings stand at the positions of its
last run).
"""

CASES = {
    "homodynediscriminator": dict(options=[], option_sets=None, lane_rtol=1e-10, batch_rings_rotated=True),
    "instantaneoustrendline": dict(options=[], option_sets=None, lane_rtol=1e-10, batch_rings_rotated=True),
}
