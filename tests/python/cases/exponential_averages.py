CASES = {
    "ema": dict(options=[9.0], option_sets=[[2.0], [9.0], [1.0], [14.0]], lane_rtol=0.0),
    "wilders": dict(options=[14.0], option_sets=[[14.0], [2.0], [5.0], [1.0]], lane_rtol=0.0),
    "dema": dict(options=[7.0], option_sets=[[7.0], [1.0], [2.0], [12.0]], lane_rtol=0.0),
    "tema": dict(options=[5.0], option_sets=[[5.0], [1.0], [3.0], [9.0]], lane_rtol=0.0),
}
