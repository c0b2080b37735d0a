#pragma once
// Normalised average true range of 2, 4, 8 or 16 assets under one period,
// the assets advanced together in lanes. Every asset's outputs and state are bit for
// bit those of the one-series calculation over that asset.
//
// Asset by asset in the caller's order, too few highs (NotEnoughData), then
// unequal series (InvalidInputs); only then a period below 1 or NaN is
// InvalidOptions. Flags 0 and 1 select `atr` and `tr` for every asset.
#include "indicators/natr.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::natr {
ORVIK_DECLARE_BY_ASSETS(indicators::natr)
}  // namespace orvik::indicators::simd_indicators::by_asset::natr
