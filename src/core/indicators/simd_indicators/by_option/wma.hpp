#pragma once
// Weighted moving average (and on request the simple mean beside it) of one
// series under 2, 4, 8 or 16 periods, each period in its own lane. Every
// set's outputs and state are bit for bit those of the one-series
// calculation under that period.
//
// The series length (for the longest period) is checked before any period.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wma.hpp"

namespace orvik::indicators::simd_indicators::by_option::wma {
ORVIK_DECLARE_BY_OPTIONS(indicators::wma)
}  // namespace orvik::indicators::simd_indicators::by_option::wma
