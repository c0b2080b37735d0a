CASES = {
    # The asset lanes keep the one-series partial sums of the deviation total.
    "md": dict(options=[14.0], option_sets=[[2.0], [8.0], [14.0], [30.0]], lane_rtol=0.0),
    "smaenvelope": dict(options=[20.0, 2.5], option_sets=[[5.0, 2.5], [20.0, 1.0], [3.0, 10.0], [14.0, 0.5]],
                        lane_rtol=0.0),
}
