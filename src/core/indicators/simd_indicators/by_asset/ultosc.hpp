#pragma once
// Ultimate oscillator of 2, 4, 8 or 16 assets under one option set: every
// asset's lengths, then the options; each asset seeded on the one-series
// path, then all advanced in lanes.
#include "indicators/ultosc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::ultosc {

ORVIK_DECLARE_BY_ASSETS(indicators::ultosc)

}  // namespace orvik::indicators::simd_indicators::by_asset::ultosc
