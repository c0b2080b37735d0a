#pragma once
// MAMA of 2, 4, 8 or 16 assets under one pair of limits, advanced together
// in lanes. Every asset needs 23 values, all tested before the limits; the
// seeding writes each line's first cell. A lane's values differ from the
// one-series calculation only through lane_atan (the period's and the
// phase's arctangents).
#include "indicators/mama.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mama {
ORVIK_DECLARE_BY_ASSETS(indicators::mama)
}  // namespace orvik::indicators::simd_indicators::by_asset::mama
