#pragma once
// Double exponential moving average of 2, 4, 8 or 16 assets under one period, the
// assets advanced together in lanes. Every asset's lines and state are bit
// for bit those of the one-series calculation over that asset.
//
// Lines [dema, ema]; flag 0 selects `ema`. A period below 1 is NotEnoughData
// (its count of 0 fails the length rule 2p − 1), a NaN period InvalidOptions.
#include "indicators/dema.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::dema {
ORVIK_DECLARE_BY_ASSETS(indicators::dema)
}  // namespace orvik::indicators::simd_indicators::by_asset::dema
