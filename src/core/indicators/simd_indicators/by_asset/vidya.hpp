#pragma once
// Variable index dynamic average of 2, 4, 8 or 16 assets under one option
// set, the assets advanced together in lanes. Every asset's length is checked
// before the options. Every asset's outputs and state are bit for bit those
// of the one-series calculation over that asset.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/vidya.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vidya {
ORVIK_DECLARE_BY_ASSETS(indicators::vidya)
}  // namespace orvik::indicators::simd_indicators::by_asset::vidya
