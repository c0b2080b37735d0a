CASES = {
    # Periods 1 and 2 restart their sums with a step of their own; the option
    # sets put them in one lane group with longer periods.
    "trima": dict(options=[5.0], option_sets=[[2.0], [5.0], [1.0], [4.0]], lane_rtol=0.0),
    "vwma": dict(options=[5.0], option_sets=[[3.0], [5.0], [1.0], [9.0]], lane_rtol=0.0),
    # Periods 1 and 2 share the lookback 1 with 3 and 4.
    "zlema": dict(options=[5.0], option_sets=[[2.0], [14.0], [1.0], [5.0]], lane_rtol=0.0),
}
