#pragma once
// Ultimate oscillator of 2, 4, 8 or 16 assets under one option set: every
// asset's lengths, then the options, then the one-series calculation per
// asset in the caller's order.
#include "indicators/ultosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ultosc {

ORVIK_DECLARE_ONE_SERIES_BY_ASSETS(indicators::ultosc)

}  // namespace orvik::indicators::simd_indicators::by_asset::ultosc
