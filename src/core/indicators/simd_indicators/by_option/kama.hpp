#pragma once
// Kaufman's adaptive moving average of one series under 2, 4, 8 or 16
// periods, each in its own lane. The series is checked for the longest period
// before any period is judged. The lanes carry the path in their own order
// (see by_asset/kama.hpp).
#include "indicators/kama.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::kama {
ORVIK_DECLARE_BY_OPTIONS(indicators::kama)
}  // namespace orvik::indicators::simd_indicators::by_option::kama
