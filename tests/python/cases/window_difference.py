"""Rows of the property table for the window difference oscillators: every
lane form repeats the one-series operations, so lanes match bit for bit.
Option sets mix periods so that lanes join the run at different bars."""

CASES = {
    "mom": dict(options=[10.0], option_sets=[[1.0], [10.0], [4.0], [25.0]], lane_rtol=0.0),
    "roc": dict(options=[9.0], option_sets=[[9.0], [1.0], [30.0], [2.0]], lane_rtol=0.0),
    "rocr": dict(options=[12.0], option_sets=[[3.0], [12.0], [1.0], [20.0]], lane_rtol=0.0),
    "cmo": dict(options=[14.0], option_sets=[[14.0], [1.0], [5.0], [28.0]], lane_rtol=0.0),
    "dpo": dict(options=[20.0], option_sets=[[20.0], [1.0], [2.0], [7.0]], lane_rtol=0.0),
    "qstick": dict(options=[8.0], option_sets=[[8.0], [1.0], [15.0], [3.0]], lane_rtol=0.0),
}
