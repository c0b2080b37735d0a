#pragma once
// MACD of 2, 4, 8 or 16 assets under one option set, the assets advanced
// together in lanes. Every asset's lines and state are bit for bit those of
// the one-series calculation over that asset.
//
// Lines [macd_line, signal_line, histogram, short_ema, long_ema]; flag 0
// selects short_ema, flag 1 long_ema. Every asset's length is checked
// before the options, except that a NaN period is InvalidOptions first (the
// length rule would wrap it into the largest count).
#include "indicators/macd.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::macd {
ORVIK_DECLARE_BY_ASSETS(indicators::macd)
}  // namespace orvik::indicators::simd_indicators::by_asset::macd
