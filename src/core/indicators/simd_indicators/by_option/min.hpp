#pragma once
// Rolling minimum of one series under 2, 4, 8 or 16 periods, each period in
// its own lane. On data without NaN every set's outputs and state are those
// of the one-series calculation under that period; with NaN the lane rescans
// may pick differently. The series length (for the longest period) is
// checked before any period.
#include "indicators/min.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::min {
ORVIK_DECLARE_BY_OPTIONS(indicators::min)
}  // namespace orvik::indicators::simd_indicators::by_option::min
