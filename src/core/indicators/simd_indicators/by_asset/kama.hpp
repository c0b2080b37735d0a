#pragma once
// Kaufman's adaptive moving average of 2, 4, 8 or 16 assets under one period,
// the assets advanced together in lanes. Every asset's length is checked
// before the period. The lanes carry the path in their own order, so values
// and states may differ from the one-series calculation in the last bits.
#include "indicators/kama.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::kama {
ORVIK_DECLARE_BY_ASSETS(indicators::kama)
}  // namespace orvik::indicators::simd_indicators::by_asset::kama
