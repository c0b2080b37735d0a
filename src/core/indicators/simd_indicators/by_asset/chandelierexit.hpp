#pragma once
// Chandelier exit of 2, 4, 8 or 16 assets under one option set, the assets
// advanced together in lanes. Asset by asset in the caller's order, too few
// highs (NotEnoughData), then unequal series (InvalidInputs); only then a
// period below 1 or NaN, or a step at or below 0, is InvalidOptions. Flags
// 0 .. 3 select atr, tr, min, max. Every asset's true range and average true
// range, and on windows without NaN all its outputs and its state, are bit
// for bit those of the one-series calculation over that asset.
#include "indicators/chandelierexit.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::chandelierexit {
ORVIK_DECLARE_BY_ASSETS(indicators::chandelierexit)
}  // namespace orvik::indicators::simd_indicators::by_asset::chandelierexit
