#pragma once
// Absolute price oscillator of one series under 2, 4, 8 or 16 option sets, each set in its own
// lane with its own factors. Every set's lines and state are bit for bit
// those of the one-series calculation under that set.
//
// Lines [apo, short_ema, long_ema]; flag 0 selects short_ema, flag 1
// long_ema. The series is checked against the longest set before any set
// is judged; a NaN period is InvalidOptions there.
#include "indicators/apo.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::apo {
ORVIK_DECLARE_BY_OPTIONS(indicators::apo)
}  // namespace orvik::indicators::simd_indicators::by_option::apo
