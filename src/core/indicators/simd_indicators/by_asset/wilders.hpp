#pragma once
// Wilder's smoothing of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's output and state are bit for bit
// those of the one-series calculation over that asset, but for the seed of
// an asset whose first p values are all −0.0: summed from +0.0 here, it is
// +0.0 where the one-series seed is −0.0.
//
// Lengths are checked before the period, asset by asset: an empty asset with
// a period below 1 (or NaN) is NotEnoughData, otherwise such a period is
// InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/wilders.hpp"

namespace orvik::indicators::simd_indicators::by_asset::wilders {
ORVIK_DECLARE_BY_ASSETS(indicators::wilders)
}  // namespace orvik::indicators::simd_indicators::by_asset::wilders
