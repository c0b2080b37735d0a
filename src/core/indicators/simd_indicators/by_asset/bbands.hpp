#pragma once
// Bollinger Bands of 2, 4, 8 or 16 assets under one option pair, the assets
// advanced together in lanes. The seeds add rounded squares as the
// one-series calculation does (all assets in one pass), so every asset's
// bands and state are bit for bit those of that calculation, but for the sign
// of a sum seeded from negative zeros only.
//
// Every asset's length is checked before the options: an asset of no more
// values than the period is NotEnoughData even under invalid options.
#include "indicators/bbands.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::bbands {
ORVIK_DECLARE_BY_ASSETS(indicators::bbands)
}  // namespace orvik::indicators::simd_indicators::by_asset::bbands
