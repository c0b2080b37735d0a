CASES = {
    "trix": dict(options=[5.0], option_sets=[[5.0], [1.0], [2.9], [9.0]], lane_rtol=0.0),
    "elderray": dict(options=[13.0], option_sets=[[13.0], [1.0], [3.9], [22.0]], lane_rtol=0.0),
}
