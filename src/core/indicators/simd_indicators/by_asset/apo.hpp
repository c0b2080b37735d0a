#pragma once
// Absolute price oscillator of 2, 4, 8 or 16 assets under one option set, the assets advanced
// together in lanes. Every asset's lines and state are bit for bit those of
// the one-series calculation over that asset.
//
// Lines [apo, short_ema, long_ema]; flag 0 selects short_ema, flag 1
// long_ema. Every asset's length is checked before the options; a NaN
// period, whose count 0 passes any length, is InvalidOptions there.
#include "indicators/apo.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::apo {
ORVIK_DECLARE_BY_ASSETS(indicators::apo)
}  // namespace orvik::indicators::simd_indicators::by_asset::apo
