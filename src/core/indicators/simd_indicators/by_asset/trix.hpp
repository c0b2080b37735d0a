#pragma once
// TRIX of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. Every asset's lines and state are bit
// for bit those of the one-series calculation over that asset.
//
// Lines [trix, tema, dema, ema], flag k selecting optional line k. A NaN
// period is InvalidOptions; a period below 1 is NotEnoughData, its count of
// 0 failing the length rule 3p − 1.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trix.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trix {
ORVIK_DECLARE_BY_ASSETS(indicators::trix)
}  // namespace orvik::indicators::simd_indicators::by_asset::trix
