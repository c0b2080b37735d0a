#pragma once
// Vertical horizontal filter of 2, 4, 8 or 16 assets under one period, the
// assets advanced together in lanes. On data without NaN every asset's
// outputs and state are those of the one-series calculation over that asset.
// Every asset's length (period + 1) comes before the period.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vhf.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vhf {
ORVIK_DECLARE_BY_ASSETS(indicators::vhf)
}  // namespace orvik::indicators::simd_indicators::by_asset::vhf
