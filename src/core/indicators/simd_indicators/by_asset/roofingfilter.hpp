#pragma once
// Roofing filter of 2, 4, 8 or 16 assets under one option set, the assets
// advanced together in lanes. Every asset's length is checked before the
// options, unlike the one-series call (an empty asset with a period below 1 is
// NotEnoughData). The length needed is that of the larger period, a NaN one
// ignored. Each asset's outputs and state are bit for bit those of the one-
// series calculation.
#include "indicators/roofingfilter.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::roofingfilter {
ORVIK_DECLARE_BY_ASSETS(indicators::roofingfilter)
}  // namespace orvik::indicators::simd_indicators::by_asset::roofingfilter
