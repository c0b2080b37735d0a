CASES = {
    # Every lane applies the one-series step operation for operation.
    "ef": dict(options=[5.0], option_sets=[[2.0], [5.0], [1.0], [14.0]], lane_rtol=0.0),
    "kama": dict(options=[5.0], option_sets=[[2.0], [5.0], [1.0], [14.0]], lane_rtol=0.0),
    "vidya": dict(options=[3.0, 10.0, 0.2],
                  option_sets=[[5.0, 14.0, 0.2], [3.0, 10.0, 0.2], [2.0, 20.0, 0.5], [2.9, 10.5, 0.7]],
                  lane_rtol=0.0),
}
