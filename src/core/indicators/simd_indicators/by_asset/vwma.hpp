#pragma once
// Volume-weighted moving average of 2, 4, 8 or 16 assets under one period,
// the assets advanced together in lanes. Every asset's outputs and state are
// bit for bit those of the one-series calculation over that asset.
//
// Every asset's lengths are checked before the period, unlike the one-series
// call; a NaN period is InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vwma.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vwma {
ORVIK_DECLARE_BY_ASSETS(indicators::vwma)
}  // namespace orvik::indicators::simd_indicators::by_asset::vwma
