#pragma once
// Donchian channel of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. On data without NaN every asset's outputs and
// state are those of the one-series calculation over that asset. Every
// asset's lengths come before the period.
#include "indicators/donchianchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::donchianchannel {
ORVIK_DECLARE_BY_ASSETS(indicators::donchianchannel)
}  // namespace orvik::indicators::simd_indicators::by_asset::donchianchannel
