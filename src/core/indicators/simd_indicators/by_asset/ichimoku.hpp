#pragma once
// Ichimoku cloud of 2, 4, 8 or 16 assets under one option set, the assets
// advanced together in lanes. Every asset's lengths are checked before the
// options. On data without NaN each asset's outputs and state are bit for bit
// those of the one-series calculation; with NaN in a rescanned window the
// lanes keep their own scans (ichimoku_simd.hpp), the same in any group.
#include "indicators/ichimoku.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ichimoku {
ORVIK_DECLARE_BY_ASSETS(indicators::ichimoku)
}  // namespace orvik::indicators::simd_indicators::by_asset::ichimoku
