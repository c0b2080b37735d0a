#pragma once
// TRIX of one series under 2, 4, 8 or 16 periods, each period in its own
// lane with its own factor pair. Every set's lines and
// state are bit for bit those of the one-series calculation under that period.
//
// Lines [trix, tema, dema, ema], flag k selecting optional line k. A NaN
// period is InvalidOptions; a period below 1 is NotEnoughData, its count of
// 0 failing the length rule 3p − 1.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trix.hpp"

namespace orvik::indicators::simd_indicators::by_option::trix {
ORVIK_DECLARE_BY_OPTIONS(indicators::trix)
}  // namespace orvik::indicators::simd_indicators::by_option::trix
