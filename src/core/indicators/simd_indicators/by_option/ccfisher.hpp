#pragma once
// The cyber-cycle Fisher transform of one series under 2, 4, 8 or 16 values
// of α, advanced together in lanes. Every set's α is checked before the
// series (56 values); each set is seeded over bars 0 .. 55 as the one-series
// call seeds it. The lanes share one homodyne state, stepped with the C
// library's atan, so the cycle, the peak and trendmode are the one-series
// values; fisher and signal differ from them through the fused val1 and
// lane_ln, in the last bits.
#include "indicators/ccfisher.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::ccfisher {
ORVIK_DECLARE_BY_OPTIONS(indicators::ccfisher)
}  // namespace orvik::indicators::simd_indicators::by_option::ccfisher
