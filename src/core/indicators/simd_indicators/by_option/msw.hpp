#pragma once
// MESA sine wave of one series under 2, 4, 8 or 16 periods, each sliding its
// transform in a lane. The series must serve the longest period before any
// period is judged (below 1, or NaN, is InvalidOptions). The returned states
// are summed afresh over each set's last window.
#include "indicators/msw.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::msw {
ORVIK_DECLARE_BY_OPTIONS(indicators::msw)
}  // namespace orvik::indicators::simd_indicators::by_option::msw
