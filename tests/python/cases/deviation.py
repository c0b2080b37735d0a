CASES = {
    # The asset lanes seed the sum of squares with rounded squares where the
    # one-series path fuses them: last-bit differences in the deviation.
    "stddev": dict(options=[5.0], option_sets=[[2.0], [5.0], [3.0], [14.0]], lane_rtol=1e-9),
    # The option lanes seed the sum of squares with fused squares where the
    # one-series path rounds them: last-bit differences in the outer bands.
    "bbands": dict(options=[5.0, 2.0], option_sets=[[2.0, 1.5], [5.0, 2.0], [3.0, 2.5], [14.0, 1.0]],
                   lane_rtol=1e-9),
    # An option lane narrower than a later-joining lane of its group lets the
    # wider lane's seeded returns leave its window: last-bit differences. Both
    # forms leave the ring of returns in another rotation.
    "volatility": dict(options=[5.0], option_sets=[[2.0], [5.0], [3.0], [14.0]], lane_rtol=1e-9,
                       batch_rings_rotated=True),
}
