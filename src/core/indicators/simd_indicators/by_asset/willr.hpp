#pragma once
// Williams %R of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. On finite data every asset's outputs and state are
// those of the one-series calculation over that asset, bit for bit, but for
// windows whose every low lies eps or more above every high (willr_simd.hpp).
// Every asset's lengths (in the caller's order) come before the period.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/willr.hpp"

namespace orvik::indicators::simd_indicators::by_asset::willr {
ORVIK_DECLARE_BY_ASSETS(indicators::willr)
}  // namespace orvik::indicators::simd_indicators::by_asset::willr
