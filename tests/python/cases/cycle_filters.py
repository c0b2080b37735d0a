"""Rows of the property table for the cycle filters (highpass, supersmoother,
roofingfilter).

Every lane runs the one-series step with the same coefficients, so lanes are
bit for bit the one-series calls. The option sets mix period 1, fractional
periods and, for the roofing filter, either period the larger one.
"""

CASES = {
    "highpass": dict(options=[10.0], option_sets=[[10.0], [1.0], [2.7], [30.0]], lane_rtol=0.0),
    "supersmoother": dict(options=[10.0], option_sets=[[14.0], [1.0], [10.9], [20.0]], lane_rtol=0.0),
    "roofingfilter": dict(options=[10.0, 48.0], option_sets=[[10.0, 4.0], [4.0, 10.0], [3.0, 3.0], [20.0, 20.0]],
                          lane_rtol=0.0),
}
