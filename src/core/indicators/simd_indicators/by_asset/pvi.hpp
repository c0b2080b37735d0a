#pragma once
// Positive volume index of 2, 4, 8 or 16 assets, advanced together in
// lanes. Every asset's outputs and state are bit for bit those of the
// one-series calculation over that asset, whatever lane it runs in.
#include "indicators/pvi.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::pvi {
ORVIK_DECLARE_BY_ASSETS(indicators::pvi)
}  // namespace orvik::indicators::simd_indicators::by_asset::pvi
