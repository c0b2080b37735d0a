#pragma once
// Chaikin volatility of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's lengths are checked before the
// period; each asset's outputs and state are bit for bit those of the
// one-series calculation, its saved state included.
#include "indicators/cvi.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cvi {
ORVIK_DECLARE_BY_ASSETS(indicators::cvi)
}  // namespace orvik::indicators::simd_indicators::by_asset::cvi
