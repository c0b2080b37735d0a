#pragma once
// Weighted moving average (and on request the simple mean beside it) of 2, 4,
// 8 or 16 assets under one period, the assets advanced together in lanes.
// Every asset's outputs and state are bit for bit those of the one-series
// calculation over that asset.
//
// The lengths are checked before the period, unlike the one-series call: an
// empty asset with a period below 1 is NotEnoughData.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wma.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wma {
ORVIK_DECLARE_BY_ASSETS(indicators::wma)
}  // namespace orvik::indicators::simd_indicators::by_asset::wma
