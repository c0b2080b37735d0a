"""Row of the property table for the MESA adaptive moving average.

Its lanes take both arctangents (the period's and the phase's) from lane_atan
where the one-series path calls the C library's atan: the two can differ in
the last bit, and so every value after it. A batch state is compared by its
continuation, not by its saved form (its rings stand at the positions of its
last run).
"""

CASES = {
    "mama": dict(options=[0.5, 0.05], option_sets=[[0.5, 0.05], [0.3, 0.1], [1.0, 0.999], [0.8, 0.01]],
                 lane_rtol=1e-10, batch_rings_rotated=True),
}
