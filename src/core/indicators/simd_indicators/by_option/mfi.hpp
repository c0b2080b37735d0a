#pragma once
// Money flow index of one series set under 2, 4, 8 or 16 periods, each
// period in its own lane, over one shared history of flows. The series (for
// the longest period) are checked before any period; every set's outputs and
// state (its ring in the one-series layout) are bit for bit those of the
// one-series calculation under that period.
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::mfi {
ORVIK_DECLARE_BY_OPTIONS(indicators::mfi)
}  // namespace orvik::indicators::simd_indicators::by_option::mfi
