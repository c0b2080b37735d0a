#pragma once
// Trend mode of 2, 4, 8 or 16 assets under one α, advanced together in
// lanes. α is tested before any asset's length (56 values each); the
// seeding writes each line's first cell. A lane's values differ from the
// one-series calculation only through lane_atan in its homodyne step.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trendmode.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trendmode {
ORVIK_DECLARE_BY_ASSETS(indicators::trendmode)
}  // namespace orvik::indicators::simd_indicators::by_asset::trendmode
