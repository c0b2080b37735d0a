#pragma once
// Rate of change of 2, 4, 8 or 16 assets under one period, the assets
// advanced together in lanes. Every asset's outputs and state are bit for
// bit those of the one-series calculation over that asset.
//
// Every asset's length is checked before the period, unlike the one-series
// call: an asset too short is NotEnoughData even under a period below 1.
#include "indicators/roc.hpp"
#include "indicators/simd_indicators/batch.hpp"

namespace orvik::indicators::simd_indicators::by_asset::roc {
ORVIK_DECLARE_BY_ASSETS(indicators::roc)
}  // namespace orvik::indicators::simd_indicators::by_asset::roc
