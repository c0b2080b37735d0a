#pragma once
// Relative strength index of 2, 4, 8 or 16 assets under one period, the
// assets seeded together and advanced together in lanes. Every asset's output
// and state are bit for bit those of the one-series calculation over it.
//
// Every asset's length (p + 1) is checked before the period: an empty asset
// with a period below 1 (or NaN) is NotEnoughData, otherwise such a period is
// InvalidOptions.
#include "indicators/rsi.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::rsi {
ORVIK_DECLARE_BY_ASSETS(indicators::rsi)
}  // namespace orvik::indicators::simd_indicators::by_asset::rsi
