#pragma once
// Mean deviation of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's length is checked before the
// period; each asset's outputs and state are bit for bit those of the
// one-series calculation.
#include "indicators/md.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::md {
ORVIK_DECLARE_BY_ASSETS(indicators::md)
}  // namespace orvik::indicators::simd_indicators::by_asset::md
