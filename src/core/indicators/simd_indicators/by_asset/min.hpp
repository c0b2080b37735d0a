#pragma once
// Rolling minimum of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. On data without NaN every asset's outputs and
// state are those of the one-series calculation over that asset; with NaN
// the lane rescans may pick differently. The assets' lengths are checked
// before the period: a period below 1 is InvalidOptions even for an empty
// asset.
#include "indicators/min.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::min {
ORVIK_DECLARE_BY_ASSETS(indicators::min)
}  // namespace orvik::indicators::simd_indicators::by_asset::min
