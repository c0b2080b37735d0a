#pragma once
// SuperTrend of 2, 4, 8 or 16 assets under one option set, the assets advanced
// together in lanes. Every asset's outputs and state are bit for bit those of
// the one-series calculation over that asset.
//
// Asset by asset in the caller's order, too few highs (NotEnoughData), then
// unequal series (InvalidInputs); only then a period below 1 or NaN, or a step
// at or below 0, is InvalidOptions. Flags 0, 1, 2 select atr, tr, medprice.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/supertrend.hpp"

namespace orvik::indicators::simd_indicators::by_asset::supertrend {
ORVIK_DECLARE_BY_ASSETS(indicators::supertrend)
}  // namespace orvik::indicators::simd_indicators::by_asset::supertrend
