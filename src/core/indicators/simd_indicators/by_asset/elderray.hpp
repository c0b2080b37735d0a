#pragma once
// Elder-ray of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. Every asset's lines and state are bit for bit those of
// the one-series calculation over that asset.
//
// Each asset [high, low, close] in turn: its high against p + 1
// (NotEnoughData), then its other lengths (InvalidInputs); only then a
// period below 1 or NaN is InvalidOptions. Lines [bull, bear, ema].
#include "indicators/elderray.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::elderray {
ORVIK_DECLARE_BY_ASSETS(indicators::elderray)
}  // namespace orvik::indicators::simd_indicators::by_asset::elderray
