#pragma once
// Elder-ray of one series set under 2, 4, 8 or 16 periods, each period in its
// own lane with its own factor pair. Every set's lines and state are bit for
// bit those of the one-series calculation under that period.
//
// The series [high, low, close] against the longest set's p + 1, then their
// lengths; only then a period below 1 or NaN is InvalidOptions. Lines
// [bull, bear, ema].
#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::elderray {
ORVIK_DECLARE_BY_OPTIONS(indicators::elderray)
}  // namespace orvik::indicators::simd_indicators::by_option::elderray
