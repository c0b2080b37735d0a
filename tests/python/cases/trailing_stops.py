"""Rows of the property table for the trailing stops.

chandelierexit's lanes take the one-series exits and true range and rescan
by single values up to period 14 and by blocks of 8 from 15; on data without
NaN every lane is bit for bit its one-series calculation, saved states
included. The option sets straddle the lanes' bound (14/15) and the one-series
scan widths (10/11, 25/26). psar's lanes take the one-series step: every
lane is bit for bit its one-series calculation.
"""

CASES = {
    "chandelierexit": dict(options=[22.0, 3.0], option_sets=[[14.0, 3.0], [15.0, 1.5], [1.0, 0.5], [26.5, 2.25]],
                           lane_rtol=0.0),
    "psar": dict(options=[0.02, 0.2], option_sets=[[0.02, 0.2], [0.01, 0.1], [0.05, 0.5], [0.025, 0.3]],
                 lane_rtol=0.0),
}
