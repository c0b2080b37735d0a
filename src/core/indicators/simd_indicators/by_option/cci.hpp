#pragma once
// Commodity channel index of one series set under 2, 4, 8 or 16 periods: the
// series against the longest period, then every period; each set seeded on
// the one-series path, then all advanced in lanes.
#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::cci {

ORVIK_DECLARE_BY_OPTIONS(indicators::cci)

}  // namespace orvik::indicators::simd_indicators::by_option::cci
