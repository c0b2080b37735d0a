#pragma once
// Simple moving average of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's lengths are checked before the
// period; each asset's outputs and state are bit for bit those of the
// one-series calculation.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/sma.hpp"

namespace orvik::indicators::simd_indicators::by_asset::sma {
ORVIK_DECLARE_BY_ASSETS(indicators::sma)
}  // namespace orvik::indicators::simd_indicators::by_asset::sma
