#pragma once
// Stochastic RSI of 2, 4, 8 or 16 assets under one period: each asset seeded
// on the one-series path, then advanced together in lanes. Without NaN in
// the RSI windows every asset's outputs and state are bit for bit those of
// the one-series calculation over it. Every asset's length (2p + 1) is
// checked before the period: an empty asset with a period below 1 (or NaN)
// is NotEnoughData, otherwise such a period is InvalidOptions. Flag 0
// selects the `rsi` line of every asset.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stochrsi.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stochrsi {
ORVIK_DECLARE_BY_ASSETS(indicators::stochrsi)
}  // namespace orvik::indicators::simd_indicators::by_asset::stochrsi
