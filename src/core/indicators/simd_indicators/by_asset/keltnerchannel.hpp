#pragma once
// Keltner channel of 2, 4, 8 or 16 assets under one option set, the assets
// advanced together in lanes. Every asset's outputs and state are bit for bit
// those of the one-series calculation over that asset.
//
// As the one-series calculation tests them, the options first (a period
// below 1 or NaN, or a step at or below 0, is InvalidOptions whatever the
// data), then asset by asset in the caller's order too few highs
// (NotEnoughData), then unequal series (InvalidInputs). Flags 0, 1 select
// atr, tr.
#include "indicators/keltnerchannel.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel {
ORVIK_DECLARE_BY_ASSETS(indicators::keltnerchannel)
}  // namespace orvik::indicators::simd_indicators::by_asset::keltnerchannel
