CASES = {
    "wma": dict(options=[5.0], option_sets=[[2.0], [5.0], [3.0], [9.0]], lane_rtol=0.0),
}
