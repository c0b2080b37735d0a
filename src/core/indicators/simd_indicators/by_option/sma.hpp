#pragma once
// Simple moving average of one series under 2, 4, 8 or 16 periods, each
// period in its own lane. The series length (for the longest period) is
// checked before any period; every set's outputs and state are bit for bit
// those of the one-series calculation under that period.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/sma.hpp"

namespace orvik::indicators::simd_indicators::by_option::sma {
ORVIK_DECLARE_BY_OPTIONS(indicators::sma)
}  // namespace orvik::indicators::simd_indicators::by_option::sma
