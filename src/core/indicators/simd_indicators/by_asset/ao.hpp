#pragma once
// Awesome oscillator of 2, 4, 8 or 16 assets: every asset's lengths, then
// the one-series calculation per asset in the caller's order.
#include "indicators/ao.hpp"
#include "indicators/simd_indicators/one_series_declarations.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ao {

ORVIK_DECLARE_ONE_SERIES_BY_ASSETS(indicators::ao)

}  // namespace orvik::indicators::simd_indicators::by_asset::ao
