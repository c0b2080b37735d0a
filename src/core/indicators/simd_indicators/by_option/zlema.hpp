#pragma once
// Zero-lag exponential moving average of one series under 2, 4, 8 or 16
// periods, each period in its own lane. Every set's outputs and state
// are bit for bit those of the one-series calculation under that period.
//
// The series (for the longest lag) is checked before any period; a period
// below 1 (NaN too) is InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/zlema.hpp"

namespace orvik::indicators::simd_indicators::by_option::zlema {
ORVIK_DECLARE_BY_OPTIONS(indicators::zlema)
}  // namespace orvik::indicators::simd_indicators::by_option::zlema
