#pragma once
// Parabolic SAR of 2, 4, 8 or 16 assets under one option pair, the assets
// advanced together in lanes. Every asset's outputs and state are bit for bit
// those of its one-series call.
//
// The checks in the order of the one-series calls: the options first (af at
// or below 0, or at or above max_af, is InvalidOptions), then asset by asset
// in the caller's order too few bars (NotEnoughData), then unequal series
// (InvalidInputs).
#include "indicators/psar.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::psar {
ORVIK_DECLARE_BY_ASSETS(indicators::psar)
}  // namespace orvik::indicators::simd_indicators::by_asset::psar
