#pragma once
// Mean deviation of one series under 2, 4, 8 or 16 periods: the one-series
// calculation once per period, in the caller's order. There is no check of
// its own: the first period whose calculation fails decides the error.
#include "indicators/md.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::md {
ORVIK_DECLARE_BY_OPTIONS(indicators::md)
}  // namespace orvik::indicators::simd_indicators::by_option::md
