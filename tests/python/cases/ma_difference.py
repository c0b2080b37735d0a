# Option sets mix long periods (lanes joining at different bars), fractional
# periods whose counts coincide, period 1 and (for macd) signal period 1.
CASES = {
    "apo": dict(options=[12.0, 26.0], option_sets=[[12.0, 26.0], [2.2, 2.7], [1.0, 1.5], [5.0, 35.0]], lane_rtol=0.0),
    "ppo": dict(options=[12.0, 26.0], option_sets=[[12.0, 26.0], [2.2, 2.7], [1.0, 1.5], [5.0, 35.0]], lane_rtol=0.0),
    "macd": dict(options=[12.0, 26.0, 9.0],
                 option_sets=[[12.0, 26.0, 9.0], [5.5, 5.9, 1.0], [1.2, 1.5, 3.0], [3.0, 6.0, 2.0]], lane_rtol=0.0),
}
