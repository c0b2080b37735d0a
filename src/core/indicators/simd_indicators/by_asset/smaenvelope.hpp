#pragma once
// SMA envelope of 2, 4, 8 or 16 assets under one option set, the assets
// advanced together in lanes. Every asset's length is checked before the
// options; each asset's bands and state are bit for bit those of the
// one-series calculation.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/smaenvelope.hpp"

namespace orvik::indicators::simd_indicators::by_asset::smaenvelope {
ORVIK_DECLARE_BY_ASSETS(indicators::smaenvelope)
}  // namespace orvik::indicators::simd_indicators::by_asset::smaenvelope
