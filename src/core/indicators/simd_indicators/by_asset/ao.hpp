#pragma once
// Awesome oscillator of 2, 4, 8 or 16 assets: every asset's lengths checked
// in the caller's order, each asset seeded on the one-series path, then all
// advanced together in lanes by the batch engine.
#include "indicators/ao.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ao {
ORVIK_DECLARE_BY_ASSETS(indicators::ao)
}  // namespace orvik::indicators::simd_indicators::by_asset::ao
