#pragma once
// Exponential moving average of 2, 4, 8 or 16 assets under one period, the
// assets advanced together in lanes. Every asset's output and state are bit
// for bit those of the one-series calculation over that asset.
//
// Lengths are checked before the period, asset by asset: an empty asset with
// a period below 1 (or NaN) is NotEnoughData, otherwise such a period is
// InvalidOptions.
#include "indicators/ema.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ema {
ORVIK_DECLARE_BY_ASSETS(indicators::ema)
}  // namespace orvik::indicators::simd_indicators::by_asset::ema
