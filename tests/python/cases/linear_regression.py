# The lanes fuse four multiply-adds that the one-series step rounds in two
# steps (sum_xy update, slope numerator, intercept numerator, end value), and
# carry those sums on: last-bit differences that the slope's cancellation
# magnifies a little.
CASES = {
    "linreg": dict(options=[9.0], option_sets=[[2.0], [9.0], [5.0], [14.0]], lane_rtol=1e-9),
    "tsf": dict(options=[9.0], option_sets=[[2.0], [9.0], [5.0], [14.0]], lane_rtol=1e-9),
    "fosc": dict(options=[9.0], option_sets=[[2.0], [9.0], [5.0], [14.0]], lane_rtol=1e-9),
}
