#pragma once
// The stochastic oscillator of 2, 4, 8 or 16 assets under one set of
// periods, each asset seeded on the one-series warm-up, then advanced
// together in lanes. On data without NaN every asset's outputs and state are
// those of the one-series calculation over that asset, bit for bit. Every
// asset's lengths (in the caller's order) come before the options.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/stoch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::stoch {
ORVIK_DECLARE_BY_ASSETS(indicators::stoch)
}  // namespace orvik::indicators::simd_indicators::by_asset::stoch
