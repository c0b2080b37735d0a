#pragma once
// Money flow index of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's data is checked before the
// period; each asset's outputs and state (its ring in the one-series layout)
// are bit for bit those of the one-series calculation.
#include "indicators/mfi.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mfi {
ORVIK_DECLARE_BY_ASSETS(indicators::mfi)
}  // namespace orvik::indicators::simd_indicators::by_asset::mfi
