#pragma once
// DI of 2, 4, 8 or 16 assets under one period, the assets advanced together
// in lanes. Every asset's outputs and state are bit for bit those of the
// one-series calculation over that asset.
//
// Asset by asset in the caller's order, too few highs (NotEnoughData), then
// unequal series (InvalidInputs); only then a period below 1 or NaN is
// InvalidOptions.
#include "indicators/di.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::di {
ORVIK_DECLARE_BY_ASSETS(indicators::di)
}  // namespace orvik::indicators::simd_indicators::by_asset::di
