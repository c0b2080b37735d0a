#pragma once
// Efficiency ratio of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's lengths are checked before the
// period. The lanes carry the path in their own order, so ratios and sums may
// differ from the one-series calculation in the last bits.
#include "indicators/ef.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ef {
ORVIK_DECLARE_BY_ASSETS(indicators::ef)
}  // namespace orvik::indicators::simd_indicators::by_asset::ef
