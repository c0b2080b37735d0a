#pragma once
// Annualised volatility of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Seeded and stepped as the one-series
// calculation, so every asset's outputs and state are bit for bit that
// calculation's; a state whose asset ran in several runs may keep its ring in
// another rotation, which continues identically.
//
// Every asset's length is checked before the period: an asset of fewer than
// period + 2 values is NotEnoughData even under a period below 1.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/volatility.hpp"

namespace orvik::indicators::simd_indicators::by_asset::volatility {
ORVIK_DECLARE_BY_ASSETS(indicators::volatility)
}  // namespace orvik::indicators::simd_indicators::by_asset::volatility
