#pragma once
// Rate of change ratio of one series under 2, 4, 8 or 16 periods, each period
// in its own lane. Every set's output and state are bit for bit those of the
// one-series calculation under that period.
//
// The series' length (for the longest period) is checked before any period,
// unlike the one-series call.
#include "indicators/rocr.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::rocr {
ORVIK_DECLARE_BY_OPTIONS(indicators::rocr)
}  // namespace orvik::indicators::simd_indicators::by_option::rocr
