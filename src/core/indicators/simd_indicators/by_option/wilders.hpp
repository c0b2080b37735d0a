#pragma once
// Wilder's smoothing of one series under 2, 4, 8 or 16 periods, each
// period in its own lane with its own factor pair. Every set's output and
// state are bit for bit those of the one-series calculation under that period.
//
// The series length (for the longest period) is checked before any period;
// a period below 1 or NaN is then InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wilders.hpp"

namespace orvik::indicators::simd_indicators::by_option::wilders {
ORVIK_DECLARE_BY_OPTIONS(indicators::wilders)
}  // namespace orvik::indicators::simd_indicators::by_option::wilders
