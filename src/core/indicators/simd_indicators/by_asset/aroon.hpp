#pragma once
// Aroon of 2, 4, 8 or 16 assets under one period, the assets advanced
// together in lanes. On data without NaN every asset's outputs and state are
// those of the one-series calculation over that asset, bit for bit. Every
// asset's lengths (in the caller's order) come before the period.
#include "indicators/aroon.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::aroon {
ORVIK_DECLARE_BY_ASSETS(indicators::aroon)
}  // namespace orvik::indicators::simd_indicators::by_asset::aroon
