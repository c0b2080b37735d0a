#pragma once
// Vortex indicator of 2, 4, 8 or 16 assets under one period: every length,
// then the period; each asset seeded on the one-series path, then all
// advanced in lanes, each lane's outputs and state equal to the one-series
// call bit for bit.
#include "indicators/vortex.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::vortex {

ORVIK_DECLARE_BY_ASSETS(indicators::vortex)

}  // namespace orvik::indicators::simd_indicators::by_asset::vortex
