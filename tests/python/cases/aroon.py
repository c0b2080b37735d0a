"""Rows of the property table for aroon and aroonosc.

Periods on both sides of the scan switches (one series: 4/5 and 29/30; the
lanes: 13/14). The property data holds no NaN, where lanes and one series
agree bit for bit, saved states included.
"""

CASES = {
    "aroon": dict(options=[14.0], option_sets=[[4.0], [5.0], [13.0], [30.0]], lane_rtol=0.0),
    "aroonosc": dict(options=[25.0], option_sets=[[1.0], [14.0], [29.0], [15.0]], lane_rtol=0.0),
}
