#pragma once
// Chaikin volatility of one pair of series under 2, 4, 8 or 16 periods, the
// option sets advanced together in lanes. The series are checked against the
// longest warm-up before any period; each option set's outputs and state are
// bit for bit those of the one-series calculation.
#include "indicators/cvi.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::cvi {
ORVIK_DECLARE_BY_OPTIONS(indicators::cvi)
}  // namespace orvik::indicators::simd_indicators::by_option::cvi
