"""Rows of the property table for the MESA sine waves.

msw's lanes take lane_atan and lane_sin where the one-series path calls the
C library's atan and sine-cosine; its option lanes fuse the slide's real part
twice and its asset lanes sum every window afresh, and the batch states are
summed afresh over each lane's last window, so lanes agree with the
one-series path up to rounding. adaptivemsw's lanes differ only through
lane_atan in the homodyne period. A batch state is compared by its
continuation, not by its saved form.
"""

CASES = {
    "msw": dict(options=[14.0], option_sets=[[10.0], [14.0], [25.0], [40.0]], lane_rtol=1e-9),
    "adaptivemsw": dict(options=[], option_sets=None, lane_rtol=1e-10, batch_rings_rotated=True),
}
