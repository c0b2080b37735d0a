CASES = {
    "rsi": dict(options=[14.0], option_sets=[[14.0], [2.0], [1.0], [30.0]], lane_rtol=0.0),
    # Periods on both sides of every rescan switch (lanes: 13/14 and 14/15;
    # one series: 5/6 and 29/30).
    "stochrsi": dict(options=[14.0], option_sets=[[15.0], [1.0], [6.0], [31.0]], lane_rtol=0.0),
}
