#pragma once
// Zero-lag exponential moving average of 2, 4, 8 or 16 assets under one
// period, the assets advanced together in lanes. Every asset's outputs and state are
// bit for bit those of the one-series calculation over that asset.
//
// Every asset's length is checked before the period, unlike the one-series
// call; a period below 1 (NaN too) is InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/zlema.hpp"

namespace orvik::indicators::simd_indicators::by_asset::zlema {
ORVIK_DECLARE_BY_ASSETS(indicators::zlema)
}  // namespace orvik::indicators::simd_indicators::by_asset::zlema
