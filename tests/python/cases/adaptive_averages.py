CASES = {
    # The lanes carry the path as sum + (entering - leaving) where the
    # one-series path adds the entering change first: last-bit differences in
    # the ratios, the averages and the returned sums.
    "ef": dict(options=[5.0], option_sets=[[2.0], [5.0], [1.0], [14.0]], lane_rtol=1e-9),
    "kama": dict(options=[5.0], option_sets=[[2.0], [5.0], [1.0], [14.0]], lane_rtol=1e-9),
    # Every lane applies the one-series step operation for operation.
    "vidya": dict(options=[3.0, 10.0, 0.2],
                  option_sets=[[5.0, 14.0, 0.2], [3.0, 10.0, 0.2], [2.0, 20.0, 0.5], [2.9, 10.5, 0.7]],
                  lane_rtol=0.0),
}
