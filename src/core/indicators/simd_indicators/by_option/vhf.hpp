#pragma once
// Vertical horizontal filter of one series under 2, 4, 8 or 16 periods, each
// period in its own lane. On data without NaN every set's outputs and state
// are those of the one-series calculation under that period. The series
// against the longest period + 1 comes before any period.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vhf.hpp"

namespace orvik::indicators::simd_indicators::by_option::vhf {
ORVIK_DECLARE_BY_OPTIONS(indicators::vhf)
}  // namespace orvik::indicators::simd_indicators::by_option::vhf
