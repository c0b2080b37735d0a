#pragma once
// True range volatility of one series set under 2, 4, 8 or 16 periods, the
// option sets advanced together in lanes. The series are checked against the
// longest warm-up before any period; each option set's outputs and state are
// bit for bit those of the one-series calculation.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trvi.hpp"

namespace orvik::indicators::simd_indicators::by_option::trvi {
ORVIK_DECLARE_BY_OPTIONS(indicators::trvi)
}  // namespace orvik::indicators::simd_indicators::by_option::trvi
