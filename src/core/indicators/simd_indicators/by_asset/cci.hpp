#pragma once
// Commodity channel index of 2, 4, 8 or 16 assets under one period: every
// asset's lengths, then the period; each asset seeded on the one-series path,
// then all advanced in lanes.
#include "indicators/cci.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::cci {

ORVIK_DECLARE_BY_ASSETS(indicators::cci)

}  // namespace orvik::indicators::simd_indicators::by_asset::cci
