#pragma once
// Commodity channel index of 2, 4, 8 or 16 assets under one period: every
// asset's lengths, then the period, then the one-series calculation per asset
// in the caller's order.
#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cci {

ORVIK_DECLARE_ONE_SERIES_BY_ASSETS(indicators::cci)

}  // namespace orvik::indicators::simd_indicators::by_asset::cci
