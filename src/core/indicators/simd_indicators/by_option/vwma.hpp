#pragma once
// Volume-weighted moving average of one close and volume pair under 2, 4, 8
// or 16 periods, each period in its own lane. Every set's outputs and state
// are bit for bit those of the one-series calculation under that period.
//
// The series (for the longest period) are checked before any period; a NaN
// period is InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vwma.hpp"

namespace orvik::indicators::simd_indicators::by_option::vwma {
ORVIK_DECLARE_BY_OPTIONS(indicators::vwma)
}  // namespace orvik::indicators::simd_indicators::by_option::vwma
