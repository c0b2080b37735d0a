#pragma once
// Instantaneous trendline of 2, 4, 8 or 16 assets, advanced together in
// lanes. Every asset needs 23 values, all tested before any work; the
// seeding writes each line's first cell. A lane's values differ from the
// one-series calculation only through lane_atan (the last bits of the period
// and what follows from it).
#include "indicators/instantaneoustrendline.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::instantaneoustrendline {
ORVIK_DECLARE_BY_ASSETS(indicators::instantaneoustrendline)
}  // namespace orvik::indicators::simd_indicators::by_asset::instantaneoustrendline
