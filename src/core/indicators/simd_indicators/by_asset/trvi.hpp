#pragma once
// True range volatility of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's lengths are checked before the
// period; each asset's outputs and state are bit for bit those of the
// one-series calculation, bars with NaN or a high below the low included.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trvi.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trvi {
ORVIK_DECLARE_BY_ASSETS(indicators::trvi)
}  // namespace orvik::indicators::simd_indicators::by_asset::trvi
