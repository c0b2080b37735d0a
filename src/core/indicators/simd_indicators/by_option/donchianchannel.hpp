#pragma once
// Donchian channel of one series set under 2, 4, 8 or 16 periods, each period
// in its own lane. On data without NaN every set's outputs and state are
// those of the one-series calculation under that period. The series against
// the longest period comes before any period.
#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::donchianchannel {
ORVIK_DECLARE_BY_OPTIONS(indicators::donchianchannel)
}  // namespace orvik::indicators::simd_indicators::by_option::donchianchannel
