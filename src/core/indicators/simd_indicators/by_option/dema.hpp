#pragma once
// Double exponential moving average of one series under 2, 4, 8 or 16 periods, each
// period in its own lane with its own factor pair. Every set's lines and
// state are bit for bit those of the one-series calculation under that period.
//
// Lines [dema, ema]; flag 0 selects `ema`. A period below 1 in any set is
// NotEnoughData (its count of 0 fails the length rule 2p − 1), a NaN period
// InvalidOptions.
#include "indicators/dema.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_option::dema {
ORVIK_DECLARE_BY_OPTIONS(indicators::dema)
}  // namespace orvik::indicators::simd_indicators::by_option::dema
