"""Row of the property table for the trend mode.

Option-set lanes step one homodyne state per bar for the group with the C
library's atan, so they are the one-series calls bit for bit; their saved
cyber-cycle rings stand in another rotation (compared oldest first and by
continuation). Asset lanes take the period's arctangent from lane_atan: the
period, and through the adaptive factor the cycle, can differ in the last
bits. A flag could then differ where |cycle| lies within such a difference of
0.2 × peak; on this data every flag agrees.
"""

CASES = {
    "trendmode": dict(options=[0.0], option_sets=[[0.0], [0.07], [0.0], [0.5]], lane_rtol=1e-9,
                      option_lane_rtol=0.0, batch_rings_rotated=True),
}
