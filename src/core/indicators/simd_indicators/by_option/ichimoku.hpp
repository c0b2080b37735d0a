#pragma once
// Ichimoku cloud of one series set under 2, 4, 8 or 16 option sets, each set
// in its own lane. The series is checked against the longest set's minimum
// length before any set's options. On data without NaN every set's outputs
// and state are bit for bit those of the one-series calculation.
#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::ichimoku {
ORVIK_DECLARE_BY_OPTIONS(indicators::ichimoku)
}  // namespace orvik::indicators::simd_indicators::by_option::ichimoku
