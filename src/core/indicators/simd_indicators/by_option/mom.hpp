#pragma once
// Momentum of one series under 2, 4, 8 or 16 periods: the one-series calculation
// once per option set, in the caller's order. The first failing set decides
// the error, with the core's checks in the core's order, and no partial
// result is returned.
#include "indicators/mom.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::mom {
ORVIK_DECLARE_BY_OPTIONS(indicators::mom)
}  // namespace orvik::indicators::simd_indicators::by_option::mom
