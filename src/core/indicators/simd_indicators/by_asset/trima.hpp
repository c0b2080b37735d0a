#pragma once
// Triangular moving average of 2, 4, 8 or 16 assets under one period, the
// assets advanced together in lanes. Every asset's outputs and state are bit
// for bit those of the one-series calculation over that asset.
//
// The lengths are checked before the period, unlike the one-series call: an
// asset shorter than the period is NotEnoughData even when the period is
// below 1 too. A NaN period is InvalidOptions.
#include "indicators/simd_indicators/batch.hpp"
#include "indicators/trima.hpp"

namespace orvik::indicators::simd_indicators::by_asset::trima {
ORVIK_DECLARE_BY_ASSETS(indicators::trima)
}  // namespace orvik::indicators::simd_indicators::by_asset::trima
