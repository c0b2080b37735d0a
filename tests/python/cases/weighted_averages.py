CASES = {
    "wma": dict(options=[5.0], option_sets=[[2.0], [5.0], [3.0], [9.0]], lane_rtol=0.0),
    # The lanes round the outer weighted sum with one fused multiply-add per
    # bar: last-bit differences unless floor(sqrt(p)) is a power of two.
    "hma": dict(options=[9.0], option_sets=[[4.0], [9.0], [2.0], [25.0]], lane_rtol=1e-12,
                batch_rings_rotated=True),
}
