#pragma once
// Percentage price oscillator of one series under 2, 4, 8 or 16 option sets, each set in its own
// lane with its own factors. Every set's lines and state are bit for bit
// those of the one-series calculation under that set.
//
// Lines [ppo, short_ema, long_ema]; flag 0 selects short_ema, flag 1
// long_ema. The series is checked against the longest set before any set
// is judged; a NaN period is InvalidOptions there.
#include "indicators/ppo.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::ppo {
ORVIK_DECLARE_BY_OPTIONS(indicators::ppo)
}  // namespace orvik::indicators::simd_indicators::by_option::ppo
