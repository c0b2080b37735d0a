#pragma once
// Momentum of 2, 4, 8 or 16 assets under one period: the one-series calculation
// once per asset, in the caller's order. The first failing asset decides the
// error, with the core's checks in the core's order, and no partial result
// is returned.
#include "indicators/mom.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::mom {
ORVIK_DECLARE_BY_ASSETS(indicators::mom)
}  // namespace orvik::indicators::simd_indicators::by_asset::mom
