#pragma once
// The Fisher transform of one pair of series under 2, 4, 8 or 16 periods,
// advanced together in lanes. The series are checked against the largest
// period first (high's length, then low's), then every period. Each set is
// seeded over its own first bars as the one-series call seeds it; a lane
// differs from the one-series calculation only through lane_ln, in the last
// bits of fisher and its signal.
#include "indicators/fisher.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::fisher {
ORVIK_DECLARE_BY_OPTIONS(indicators::fisher)
}  // namespace orvik::indicators::simd_indicators::by_option::fisher
